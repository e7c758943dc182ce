// The page in the article window, under a display. PageWindow: the
// configuration window's own FilterAndShow (filter, rows, repaint) for 100,
// 1,000 and 10,000 matching rows, against the 100-row time scaled to the row
// count (a ratio above 1 is growth faster than linear); for information.
// Open, Disable and Scroll: what the user waits for with 10,000 and 100,000
// matching rows, from the action to the repainted page, each held to 100 ms;
// ShowPage: the page's own share of the first two. PassNewMarks: the end of
// an update pass that brings new matches, to the open page repainted with
// them marked, with 1,000,000 archived articles and 10,000 and 100,000
// matching rows, held to 100 ms. OpenRow, CloseRow and ScrollOpen: a row's
// abstract opened and closed, and Page Down with rows open, among 1,000,000
// archived articles, held to 100 ms; HighlightTitles and HighlightAbstracts:
// rows laid out with their matched terms highlighted against the same rows
// without.
// Rows are saved to a file that the main benchmark program adds to its table.
//
// Usage (under an X server): quillane_window_bench --bench_rows_to=FILE
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <stdexcept>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/html/htmlcell.h>
#include <wx/init.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "ArchiveGenerator.h"
#include "FeedItems.h"
#include "FeedServer.h"
#include "BenchSupport.h"
#include "PageView.h"
#include "TestFrame.h"
#include "TableReporter.h"
#include "htmlFrame.h"

namespace fs = std::filesystem;

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Update requests would reach the example feeds on the network: swallowed.
bool updatesAllowed = false;  // only the pass rows fetch, from 127.0.0.1

class NoUpdates : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_BUTTON && event.GetId() == 1026 && !updatesAllowed)
            return Event_Processed;
        return Event_Skip;
    }
};

TestFrame* frame = nullptr;
std::map<int64_t, double> fastestShow;  // rows -> seconds

void PumpPending() {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

// (total, matching) of the archive FillArchiveMatching made last, if it is
// still there.
std::pair<int64_t, int64_t> filledWith;

// n records, every one enabled and matched by the empty include expression.
void FillArchive(int64_t n) {
    filledWith = {};
    frame->archive.Clear();
    for (int64_t i = 0; i < n; ++i) {
        const bench::SyntheticArticle a = bench::MakeArticle(static_cast<uint64_t>(i));
        frame->archive.Append(a.link, a.title, a.description, a.creator, "enabled");
    }
    frame->checkBoxLimit->SetValue(false);
    frame->editFilter->SetValue(wxEmptyString);
    frame->editReject->SetValue(wxEmptyString);
    // The archive changed behind the frame's back.
    frame->filtered.Invalidate();
}

// total records of which `matching`, spread evenly, carry a word that no
// generated text holds and that the include expression asks for.
void FillArchiveMatching(int64_t total, int64_t matching) {
    filledWith = {total, matching};
    FillArchive(0);
    frame->archive.Reserve(static_cast<size_t>(total));
    const int64_t every = total / matching;
    for (int64_t i = 0; i < total; ++i) {
        bench::SyntheticArticle a = bench::MakeArticle(static_cast<uint64_t>(i));
        std::string title(a.title);
        if (i % every == every - 1) title += " zebrafish";
        frame->archive.Append(std::string(a.link), std::move(title), std::string(a.description),
                              std::string(a.creator), "enabled");
    }
    frame->editFilter->SetValue(wxT("zebrafish"));
    frame->filtered.Invalidate();
}

// The same, filled only when the archive holds other records.
void EnsureArchiveMatching(int64_t total, int64_t matching) {
    if (filledWith != std::pair{total, matching} || frame->archive.GetCount() != total)
        FillArchiveMatching(total, matching);
}

// The longest wait the user should notice, from an action to the page drawn.
constexpr double kResponseLimit = 0.1;

PageView* Page() { return frame->articleWindow->pageView; }

int paints = 0;  // paint events the page has handled

// Runs the event loop until the page has been painted since paints was
// before; false after five seconds without. GTK draws on its frame clock,
// from the loop: Update() alone does not paint.
bool WaitForPaint(int before) {
    const double end = bench::Now(bench::Clock::Wall) + 5;
    while (paints == before) {
        if (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        if (bench::Now(bench::Clock::Wall) > end) return false;
    }
    return true;
}

// Draws what is pending, so that no earlier change's paint is timed.
void Settle() {
    Page()->Update();
    PumpPending();
}

// Times action, from its start to the page repainted.
double TimeToPaint(const std::function<void()>& action) {
    Settle();
    const int before = paints;
    const double start = bench::Now(bench::Clock::Wall);
    action();
    if (!WaitForPaint(before)) throw std::runtime_error("the page was never repainted");
    return bench::Now(bench::Clock::Wall) - start;
}

// Runs the event loop until a search on a thread of its own has landed, as
// a large archive's does; false after a minute without.
bool WaitForSearch() {
    const double end = bench::Now(bench::Clock::Wall) + 60;
    while (frame->filtered.Searching()) {
        PumpPending();
        if (bench::Now(bench::Clock::Wall) > end) return false;
    }
    return true;
}

void ShowAndPaint() {
    frame->FilterAndShow();
    frame->articleWindow->pageView->Update();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PageWindow(benchmark::State& state) {
    const int64_t rows = state.range(0);
    FillArchive(rows);
    double fastest = 1e9;
    for (auto _ : state) {
        frame->filtered.Invalidate();  // filter again each time: nothing changed
        PumpPending();
        const double start = bench::Now(bench::Clock::Wall);
        ShowAndPaint();
        const double took = bench::Now(bench::Clock::Wall) - start;
        state.SetIterationTime(took);
        fastest = std::min(fastest, took);
    }
    if (frame->filtered.GetCount() != rows) throw std::runtime_error("page has the wrong rows");
    fastestShow[rows] = fastest;
    const double base = fastestShow.count(100) ? fastestShow[100] * static_cast<double>(rows) / 100 : 0;
    bench::ReportRow(state, fastest, base, 0, "s");
}

// The latency rows report the median: the target is about the usual wait.
void ReportLatency(benchmark::State& state, const std::vector<double>& times) {
    bench::ReportLimit(state, Median(times), kResponseLimit, "s");
}

// Opening the window from the tray: filter, show, first paint of the page.
void Open(benchmark::State& state) {
    const int64_t rows = state.range(0);
    FillArchive(rows);
    std::vector<double> times;
    for (auto _ : state) {
        frame->articleWindow->Hide();
        Settle();
        const double took = TimeToPaint([] { frame->ShowArticles(); });
        state.SetIterationTime(took);
        times.push_back(took);
    }
    if (frame->filtered.GetCount() != rows) throw std::runtime_error("page has the wrong rows");
    ReportLatency(state, times);
}

// The window open on rows matching rows, scrolled to the middle of the list.
void ShowFromTheMiddle(int64_t rows) {
    FillArchive(rows);
    frame->ShowArticles();
    Page()->ScrollToRow(static_cast<size_t>(rows / 2));
    Settle();
}

// The page's own share of Open and Disable: the rows handed over again
// (ShowFiltered, the list unchanged) and the page repainted, from the middle
// of the list.
void ShowPage(benchmark::State& state) {
    const int64_t rows = state.range(0);
    ShowFromTheMiddle(rows);
    std::vector<double> times;
    for (auto _ : state) {
        const double took = TimeToPaint([] { frame->ShowFiltered(); });
        state.SetIterationTime(took);
        times.push_back(took);
    }
    ReportLatency(state, times);
}

// The point of the window where item (0: the header) has its first link
// whose target starts with prefix.
wxPoint LinkOfItem(size_t item, const wxString& prefix) {
    const wxRect rect = Page()->GetItemRect(item);
    const wxHtmlContainerCell* cells = Page()->ItemCell(item);
    for (wxHtmlTerminalCellsInterator cell(cells->GetFirstTerminal(), cells->GetLastTerminal());
         cell; ++cell) {
        const wxHtmlLinkInfo* link = cell->GetLink();
        if (link && link->GetHref().StartsWith(prefix))
            return rect.GetTopLeft() + cell->GetAbsPos() + wxPoint(1, 1);
    }
    throw std::runtime_error("no link " + prefix.ToStdString() + " in view");
}

// The point of the window where the first row in view has its disable link.
wxPoint DisableLinkOfFirstRowInView() {
    return LinkOfItem(std::max<size_t>(Page()->GetVisibleRowsBegin(), 1), wxT("disable:"));
}

// Where the page is: its first item in view, and where that item's top is.
std::pair<size_t, int> PagePlace() {
    const size_t first = Page()->GetVisibleRowsBegin();
    return {first, -Page()->GetItemRect(first).y};
}

// Page Down, as the page receives it.
void PressPageDown() {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_PAGEDOWN;
    key.SetEventObject(Page());
    Page()->GetEventHandler()->ProcessEvent(key);
}

// A click of the left button at a point of the page, as the page receives it.
void ClickAt(const wxPoint& at) {
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(at);
    up.SetEventObject(Page());
    Page()->GetEventHandler()->ProcessEvent(up);
}

// A click on a row's disable link, from the mouse button's release to the
// page repainted without the row, halfway down the list.
void Disable(benchmark::State& state) {
    const int64_t rows = state.range(0);
    ShowFromTheMiddle(rows);
    std::vector<double> times;
    for (auto _ : state) {
        const wxPoint at = DisableLinkOfFirstRowInView();
        const double took = TimeToPaint([&] { ClickAt(at); });
        state.SetIterationTime(took);
        times.push_back(took);
    }
    if (frame->filtered.GetCount() != rows - static_cast<int64_t>(times.size()))
        throw std::runtime_error("the clicks did not disable one row each");
    ReportLatency(state, times);
}

// Page Down, from the key to the next page of rows drawn, from the middle of
// the list on: every page is rows not laid out before.
void Scroll(benchmark::State& state) {
    const int64_t rows = state.range(0);
    ShowFromTheMiddle(rows);
    std::vector<double> times;
    for (auto _ : state) {
        const auto before = PagePlace();
        const double took = TimeToPaint(PressPageDown);
        if (PagePlace() <= before) throw std::runtime_error("the page did not move");
        state.SetIterationTime(took);
        times.push_back(took);
    }
    ReportLatency(state, times);
}

// A click costs the change, not the archive: 1,000 matching rows of an
// archive of state.range(0) records. Each iteration clicks the first row's
// disable link, then the header's undo link; both times are taken from the
// click to the page repainted. Rows "ClickDisable" and "ClickUndo" hold each
// size's median against the limit; the largest size is also set against the
// 2,000-record archive ("...Scale": no slower, with 1.2x for noise).
std::map<int64_t, std::pair<double, double>> clickMedians;
bool passing = false;
std::map<bool, double> passTotals;  // archive limit on -> the last pass's time  // records -> disable, undo

void Clicks(benchmark::State& state) {
    const int64_t total = state.range(0);
    FillArchiveMatching(total, 1000);
    frame->ShowArticles();
    if (!WaitForSearch()) throw std::runtime_error("the search never landed");
    Page()->ScrollToRow(0);
    Settle();
    if (frame->filtered.GetCount() != 1000) throw std::runtime_error("not 1,000 matching rows");
    std::vector<double> disables, undos;
    for (auto _ : state) {
        const wxPoint disable = LinkOfItem(1, wxT("disable:"));
        disables.push_back(TimeToPaint([&] { ClickAt(disable); }));
        if (frame->filtered.GetCount() != 999) throw std::runtime_error("the click disabled nothing");
        Settle();
        const wxPoint undo = LinkOfItem(0, wxT("undo"));
        undos.push_back(TimeToPaint([&] { ClickAt(undo); }));
        if (frame->filtered.GetCount() != 1000) throw std::runtime_error("the undo restored nothing");
        state.SetIterationTime(disables.back() + undos.back());
    }
    clickMedians[total] = {Median(disables), Median(undos)};
    bench::ReportLimit(state, Median(disables) + Median(undos), 2 * kResponseLimit, "s");
}

void ClickRow(benchmark::State& state, bool undo, bool scale) {
    const int64_t total = state.range(0);
    for (auto _ : state) state.SetIterationTime(0);
    if (!clickMedians.count(total) || !clickMedians.count(2000))
        throw std::runtime_error("run Clicks first");
    const auto pick = [undo](const std::pair<double, double>& m) { return undo ? m.second : m.first; };
    if (scale)
        bench::ReportRow(state, pick(clickMedians[total]), pick(clickMedians[2000]), 1.2, "s");
    else
        bench::ReportLimit(state, pick(clickMedians[total]), kResponseLimit, "s");
}

// The end of an update pass that brought 50 new matching articles, with the
// page open at its end, where they arrive: from the last merge (as a feed's
// items are merged) to the page repainted, through the pass's own end
// (filter, page with the new marks, tray, notification), on 1,000,000
// archived articles of which state.range(0) match. The new rows stay new,
// as the page is not put away.
void PassNewMarks(benchmark::State& state) {
    constexpr int kNewItems = 50;
    const int64_t rows = state.range(0);
    FillArchiveMatching(1000000, rows);
    frame->LoadWhatIsNew();  // no file here: every record is old
    frame->ShowArticles();
    if (!WaitForSearch()) throw std::runtime_error("the search never landed");
    Settle();
    uint64_t next = 1000000;
    std::vector<double> times;
    for (auto _ : state) {
        FeedItems found;
        for (int i = 0; i < kNewItems; ++i) {
            const bench::SyntheticArticle a = bench::MakeArticle(next++);
            found.items.push_back({std::string(a.link), std::string(a.title) + " zebrafish",
                                   std::string(a.description), std::string(a.creator), {}});
        }
        Page()->ScrollToRow(Page()->GetItemCount());
        Settle();
        frame->busy = 1;
        if (frame->MergeFetchedItems(found) != kNewItems)
            throw std::runtime_error("the items were not merged");
        const double took = TimeToPaint([] { frame->FinishPass(false); });
        const int marked = frame->filtered.GetCount() - frame->FirstNewRow();
        if (marked != kNewItems * static_cast<int>(times.size() + 1))
            throw std::runtime_error("the new rows are not marked new");
        state.SetIterationTime(took);
        times.push_back(took);
    }
    ReportLatency(state, times);
}

void ClickDisable(benchmark::State& state) { ClickRow(state, false, false); }
void ClickUndo(benchmark::State& state) { ClickRow(state, true, false); }
void ClickDisableScale(benchmark::State& state) { ClickRow(state, false, true); }
void ClickUndoScale(benchmark::State& state) { ClickRow(state, true, true); }

// Reading on the page: rows of 1,000,000 archived articles, state.range(0)
// of them matching, shown from the middle of the list.
constexpr int64_t kReadingArchive = 1000000;

void ShowMatchingFromTheMiddle(int64_t rows) {
    EnsureArchiveMatching(kReadingArchive, rows);
    frame->ShowArticles();
    // A search of so large an archive runs on a thread of its own.
    if (!WaitForSearch()) throw std::runtime_error("the search never landed");
    Page()->ScrollToRow(static_cast<size_t>(rows / 2));
    Settle();
    if (frame->filtered.GetCount() != rows) throw std::runtime_error("the page has the wrong rows");
}

// The point of the window where item's title line starts: its first word
// outside a link, the mark that tells whether the row is open.
wxPoint TitleOfItem(size_t item) {
    const wxRect rect = Page()->GetItemRect(item);
    const wxHtmlContainerCell* cells = Page()->ItemCell(item);
    for (wxHtmlTerminalCellsInterator cell(cells->GetFirstTerminal(), cells->GetLastTerminal()); cell;
         ++cell)
        if (!cell->GetLink() && dynamic_cast<const wxHtmlWordCell*>(*cell))
            return rect.GetTopLeft() + cell->GetAbsPos() + wxPoint(1, 1);
    throw std::runtime_error("no title in view");
}

// A click on the title line of a row in view opens it, a second click closes
// it, each from the button's release to the page repainted; a row never
// opened before each time. The row "OpenClose" holds the sum of the
// medians, "OpenRow" and "CloseRow" each one against the limit.
std::map<int64_t, std::pair<double, double>> openMedians;  // rows -> open, close

void OpenClose(benchmark::State& state) {
    const int64_t rows = state.range(0);
    ShowMatchingFromTheMiddle(rows);
    const size_t first = Page()->GetVisibleRowsBegin();
    size_t item = first;
    std::vector<double> opens, closes;
    for (auto _ : state) {
        if (!Page()->IsVisible(item + 1)) item = first;
        const wxPoint at = TitleOfItem(item);
        const int closed = Page()->GetItemRect(item).height;
        opens.push_back(TimeToPaint([&] { ClickAt(at); }));
        if (Page()->GetItemRect(item).height <= closed) throw std::runtime_error("the click opened nothing");
        closes.push_back(TimeToPaint([&] { ClickAt(at); }));
        if (Page()->GetItemRect(item).height != closed) throw std::runtime_error("the click closed nothing");
        state.SetIterationTime(opens.back() + closes.back());
        ++item;
    }
    openMedians[rows] = {Median(opens), Median(closes)};
    bench::ReportLimit(state, Median(opens) + Median(closes), 2 * kResponseLimit, "s");
}

void OpenOrCloseRow(benchmark::State& state, bool close) {
    for (auto _ : state) state.SetIterationTime(0);
    if (!openMedians.count(state.range(0))) throw std::runtime_error("run OpenClose first");
    const auto& m = openMedians[state.range(0)];
    bench::ReportLimit(state, close ? m.second : m.first, kResponseLimit, "s");
}

void OpenRow(benchmark::State& state) { OpenOrCloseRow(state, false); }
void CloseRow(benchmark::State& state) { OpenOrCloseRow(state, true); }

// Page Down from the middle of the list with the 400 rows from there on
// open: every page shows rows and abstracts never laid out before.
void ScrollOpen(benchmark::State& state) {
    const int64_t rows = state.range(0);
    ShowMatchingFromTheMiddle(rows);
    const size_t from = Page()->GetVisibleRowsBegin() - 1;
    const int closed = Page()->GetItemRect(from + 1).height;
    for (size_t r = from; r < from + 400; ++r) Page()->ToggleRow(r);
    Settle();
    std::vector<double> times;
    for (auto _ : state) {
        const auto before = PagePlace();
        if (Page()->GetItemRect(before.first).height <= closed)
            throw std::runtime_error("the rows in view are not open");
        const double took = TimeToPaint(PressPageDown);
        if (PagePlace() <= before) throw std::runtime_error("the page did not move");
        state.SetIterationTime(took);
        times.push_back(took);
    }
    for (size_t r = from; r < from + 400; ++r) Page()->ToggleRow(r);
    ReportLatency(state, times);
}

// Rows laid out with their matched terms highlighted, against the same rows
// laid out without: 60 rows never laid out before on each side in each
// iteration (a page and more), of the default search over 20,000 archived
// articles, closed or open. Thread CPU time: only the layout is timed.
void HighlightLayout(benchmark::State& state, bool open) {
    FillArchive(20000);
    frame->editFilter->SetValue(wxT("quantum|magnet+spin"));
    frame->FilterAndShow();
    const size_t count = static_cast<size_t>(frame->filtered.GetCount());
    // The window keeps each item's layout by its markup: rows that hold no
    // matched term would be the same item on both sides, laid out once. A
    // mail address of its own for each side (of the same length) makes
    // every row's markup differ and costs both the same.
    auto page = [count](bool highlighted) {
        FilteredPage made(
            count, [](size_t i) -> const Article& { return frame->filtered[static_cast<int>(i)]; },
            frame->archive.GetCount(), false, highlighted ? "h@example.org" : "p@example.org");
        if (highlighted) made.HighlightMatches(frame->filtered.Settings());
        return made;
    };
    constexpr size_t kRows = 60;
    // Past the rows in view, which the window lays out as it shows a page.
    constexpr size_t kFirst = 50;
    const size_t needed = kRows * static_cast<size_t>(state.max_iterations);
    if (count < 2 * (kFirst + needed)) throw std::runtime_error("too few matching rows");
    auto toggle = [&] {
        for (size_t r = kFirst - 1; r < kFirst - 1 + needed; ++r) Page()->ToggleRow(r);
    };
    if (open) toggle();
    bench::PairTimer timer(state, bench::Clock::ThreadCpu);
    size_t next = kFirst;
    for (auto _ : state) {
        auto layOut = [&](bool highlighted) {
            Page()->ShowPage(page(highlighted));
            PumpPending();
            auto run = [&] {
                for (size_t item = next; item < next + kRows; ++item) Page()->ItemCell(item);
            };
            if (highlighted) timer.Operation(run);
            else timer.Baseline(run);
        };
        const bool plainFirst = timer.BaselineFirst();
        layOut(!plainFirst);
        layOut(plainFirst);
        next += kRows;
    }
    if (open) toggle();
    // The frame's own page again.
    frame->filtered.Invalidate();
    frame->FilterAndShow();
    timer.Report(1.1);
}

void HighlightTitles(benchmark::State& state) { HighlightLayout(state, false); }
void HighlightAbstracts(benchmark::State& state) { HighlightLayout(state, true); }

// An update pass on a 1,000,000-article archive loaded as at start-up: 20
// feeds of 50 new items each from a feed server on 127.0.0.1. A 5 ms timer
// records the longest time the event loop went without turning (parsing,
// merging, saving) until the pass and every write it started have ended.
// With the archive limit on, every merge trims and the archive is written
// whole after each feed; with an unsaved disable, the first save is whole.
class GapTimer : public wxTimer {
public:
    void Notify() override {
        const double now = bench::Now(bench::Clock::Wall);
        if (last > 0) longest = std::max(longest, now - last);
        last = now;
    }
    double last = 0;
    double longest = 0;
};

constexpr int64_t kPassArchive = 1000000;
constexpr int kPassFeeds = 20;
constexpr int kPassItems = 50;
std::unique_ptr<FeedServer> passServer;
std::string passFeeds;  // the served folder
uint64_t nextPassItem = kPassArchive;

// The archive read on its thread and handed to the frame, as its event loop
// would.
void AwaitArchive() {
    while (frame->archiveLoad && !frame->archiveLoad->Wait(1000)) {
    }
    frame->ArchiveLoaded();
}

// The archive file and the feed list, made once for both rows.
void PreparePass() {
    if (passServer) return;
    bench::WriteArchive("User/master.txt", kPassArchive);
    passFeeds = MakeTempDir();
    passServer = std::make_unique<FeedServer>(passFeeds);
    if (!passServer->Ok()) throw std::runtime_error("the feed server did not start");
    std::ofstream list("User/feeds.txt", std::ios::trunc);
    for (int f = 0; f < kPassFeeds; ++f)
        list << passServer->Url("file/f" + std::to_string(f) + ".xml") << "|f" << f << "\n";
}

void ServeNewItems() {
    for (int f = 0; f < kPassFeeds; ++f) {
        std::vector<uint64_t> items(kPassItems);
        for (uint64_t& i : items) i = nextPassItem++;
        WriteBytes(passFeeds + "/f" + std::to_string(f) + ".xml", bench::MakeFeedDocument(items));
    }
}

void PassHold(benchmark::State& state, bool atLimit) {
    PreparePass();
    frame->LoadArchive();
    AwaitArchive();
    frame->LoadFeeds();
    frame->editFilter->SetValue(wxT("zebrafish"));
    frame->checkBoxLimit->SetValue(atLimit);
    frame->spinLimit->SetValue(static_cast<int>(kPassArchive));
    frame->FilterAndShow();
    if (!WaitForSearch()) throw std::runtime_error("the search never landed");
    double longest = 0;
    double total = 0;
    updatesAllowed = true;
    for (auto _ : state) {
        ServeNewItems();
        if (!atLimit) frame->archive.Disable(frame->archive[static_cast<int>(nextPassItem % 1000)].link);
        PumpPending();
        GapTimer gaps;
        gaps.Start(5);
        const double start = bench::Now(bench::Clock::Wall);
        passing = true;
        frame->Fetch();
        // The pass runs inside the handler of the event Fetch posts, turning
        // the loop itself between its steps; then the writes it left.
        while (passing || frame->busy || frame->archiveWriter.Busy()) {
            passing = false;
            if (wxTheApp->Pending()) wxTheApp->Dispatch();
            wxTheApp->ProcessPendingEvents();
        }
        total = bench::Now(bench::Clock::Wall) - start;
        gaps.Stop();
        if (frame->archive.Find(bench::MakeArticle(nextPassItem - 1).link) < 0)
            throw std::runtime_error("the pass did not merge the last feed (is there a tray?)");
        longest = std::max(longest, gaps.longest);
        state.SetIterationTime(total);
    }
    updatesAllowed = false;
    passTotals[atLimit] = total;
    bench::ReportLimit(state, longest, kResponseLimit, "s");
}

void PassHoldAtLimit(benchmark::State& state) { PassHold(state, true); }
void PassHoldAfterDisable(benchmark::State& state) { PassHold(state, false); }

void PassTime(benchmark::State& state, bool atLimit) {
    for (auto _ : state) state.SetIterationTime(0);
    if (!passTotals.count(atLimit)) throw std::runtime_error("run PassHold first");
    bench::ReportLimit(state, passTotals[atLimit], 0, "s");
}

void PassTimeAtLimit(benchmark::State& state) { PassTime(state, true); }
void PassTimeAfterDisable(benchmark::State& state) { PassTime(state, false); }

}  // namespace

int main(int argc, char** argv) {
    std::string rowsTo;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bench_rows_to=", 16) == 0) rowsTo = argv[i] + 16;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    wxApp::SetInstance(new BenchApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit: is DISPLAY set?\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    // Pending() and Dispatch() act on the active loop: without one the
    // window would never be drawn.
    wxEventLoop loop;
    wxEventLoopActivator activeLoop(&loop);
    NoUpdates guard;
    wxEvtHandler::AddFilter(&guard);

    // A private working folder: the pictures, and an empty feed list so that
    // no update pass has anything to fetch.
    char pattern[] = "/tmp/quillane-window-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path work = pattern;
    const fs::path old = fs::current_path();
    fs::copy(fs::path(QUILLANE_SOURCE_DIR) / "Images", work / "Images");
    fs::create_directories(work / "User");
    std::ofstream(work / "User" / "feeds.txt").close();
    fs::current_path(work);

    frame = new TestFrame(nullptr);
    wxTheApp->SetTopWindow(frame);
    AwaitArchive();
    Page()->Bind(wxEVT_PAINT, [](wxPaintEvent& event) {
        ++paints;
        event.Skip();  // the page still draws itself
    });
    frame->articleWindow->Show();
    PumpPending();

    for (int64_t rows : {100, 1000, 10000}) {
        benchmark::RegisterBenchmark("PageWindow", PageWindow)
            ->Arg(rows)->Iterations(rows >= 10000 ? 3 : 7)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (auto [name, fn, iterations] :
         {std::tuple{"Open", &Open, 5}, {"Disable", &Disable, 15}, {"Scroll", &Scroll, 15},
          {"ShowPage", &ShowPage, 15}}) {
        for (int64_t rows : {10000, 100000}) {
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(rows)->Iterations(iterations)->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (int64_t rows : {10000, 100000}) {
        benchmark::RegisterBenchmark("PassNewMarks", PassNewMarks)
            ->Arg(rows)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (int64_t total : {2000, 1000000}) {
        benchmark::RegisterBenchmark("Clicks", Clicks)
            ->Arg(total)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (auto [name, fn] : {std::pair{"ClickDisable", &ClickDisable}, {"ClickUndo", &ClickUndo}}) {
        for (int64_t total : {2000, 1000000})
            benchmark::RegisterBenchmark(name, fn)->Arg(total)->Iterations(1)->UseManualTime();
    }
    for (int64_t rows : {10000, 100000}) {
        benchmark::RegisterBenchmark("OpenClose", OpenClose)
            ->Arg(rows)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ScrollOpen", ScrollOpen)
            ->Arg(rows)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (auto [name, fn] : {std::pair{"OpenRow", &OpenRow}, {"CloseRow", &CloseRow}})
        for (int64_t rows : {10000, 100000})
            benchmark::RegisterBenchmark(name, fn)->Arg(rows)->Iterations(1)->UseManualTime();
    for (auto [name, fn] : {std::pair{"HighlightTitles", &HighlightTitles},
                            {"HighlightAbstracts", &HighlightAbstracts}})
        benchmark::RegisterBenchmark(name, fn)->Arg(20000)->Iterations(15)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PassHoldAtLimit", PassHoldAtLimit)
        ->Arg(kPassArchive)->Iterations(2)->UseManualTime();
    benchmark::RegisterBenchmark("PassHoldAfterDisable", PassHoldAfterDisable)
        ->Arg(kPassArchive)->Iterations(2)->UseManualTime();
    for (auto [name, fn] : {std::pair{"PassTimeAtLimit", &PassTimeAtLimit},
                            {"PassTimeAfterDisable", &PassTimeAfterDisable}})
        benchmark::RegisterBenchmark(name, fn)->Arg(kPassArchive)->Iterations(1)->UseManualTime();
    benchmark::RegisterBenchmark("ClickDisableScale", ClickDisableScale)
        ->Arg(1000000)->Iterations(1)->UseManualTime();
    benchmark::RegisterBenchmark("ClickUndoScale", ClickUndoScale)
        ->Arg(1000000)->Iterations(1)->UseManualTime();
    bench::TableReporter reporter;
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window benchmark failed: %s\n", e.what());
        status = 1;
    }
    if (!rowsTo.empty()) reporter.SaveRows((old / rowsTo).string());
    benchmark::Shutdown();

    // Nothing is saved: the archive lives only in this run's folder.
    frame->Quit();
    for (int i = 0; i < 50 && wxTopLevelWindows.GetCount() > 0; ++i) PumpPending();
    fs::current_path(old);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    wxEntryCleanup();
    return status;
}
