// The page in the article window, under a display: the configuration
// window's own FilterAndShow (filter, page, SetPage) for 100, 1,000 and
// 10,000 matching rows, against the 100-row time scaled to the row count
// (a ratio above 1 is growth faster than linear); and the same work without
// the window, against the window's time, to show where that time goes. Rows are for information; they are saved to a file that the
// main benchmark program adds to its table.
//
// Usage (under an X server): quillane_window_bench --bench_rows_to=FILE
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include "ArchiveGenerator.h"
#include "ArticleFilter.h"
#include "PageBuilder.h"
#include "standalones.h"
#include "BenchSupport.h"
#include "QuillaneFrame.h"
#include "TableReporter.h"
#include "htmlFrame.h"

namespace fs = std::filesystem;

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Update requests would reach the example feeds on the network: swallowed.
class NoUpdates : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_BUTTON && event.GetId() == 1026) return Event_Processed;
        return Event_Skip;
    }
};

QuillaneFrame* frame = nullptr;
std::map<int64_t, double> fastestShow;  // rows -> seconds

void PumpPending() {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

// n records, every one enabled and matched by the empty include expression.
void FillArchive(int64_t n) {
    frame->archive.Clear();
    for (int64_t i = 0; i < n; ++i) {
        Article a = bench::MakeArticle(static_cast<uint64_t>(i));
        frame->archive.Append(std::move(a.link), std::move(a.title), std::move(a.description),
                              std::move(a.creator), "enabled");
    }
    frame->checkBoxLimit->SetValue(false);
    frame->editFilter->SetValue(wxEmptyString);
    frame->editReject->SetValue(wxEmptyString);
}

void ShowAndPaint() {
    frame->FilterAndShow();
    frame->articleWindow->htmlWindow->Update();
}

void PageWindow(benchmark::State& state) {
    const int64_t rows = state.range(0);
    FillArchive(rows);
    double fastest = 1e9;
    for (auto _ : state) {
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

// The same work without the window (filter, page, conversion), to show what
// share of PageWindow the window's own parsing and layout of the page takes.
void PageCore(benchmark::State& state) {
    const int64_t rows = state.range(0);
    FillArchive(rows);
    FilterSettings settings;  // all fields, empty expressions: every row matches
    ArticleList shown;
    double fastest = 1e9;
    size_t length = 0;
    for (auto _ : state) {
        const double start = bench::Now(bench::Clock::Wall);
        FilterArticles(frame->archive, settings, shown);
        length = ToWx(BuildPage(shown, frame->archive.GetCount(), false, "")).length();
        const double took = bench::Now(bench::Clock::Wall) - start;
        state.SetIterationTime(took);
        fastest = std::min(fastest, took);
    }
    if (shown.GetCount() != rows || length == 0) throw std::runtime_error("page has the wrong rows");
    const double window = fastestShow.count(rows) ? fastestShow[rows] : 0;
    // Against the whole of PageWindow: the ratio is the core's share of it.
    bench::ReportRow(state, fastest, window, 0, "s");
}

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

    frame = new QuillaneFrame(nullptr);
    wxTheApp->SetTopWindow(frame);
    frame->articleWindow->Show();
    PumpPending();

    for (int64_t rows : {100, 1000, 10000}) {
        benchmark::RegisterBenchmark("PageWindow", PageWindow)
            ->Arg(rows)->Iterations(rows >= 10000 ? 3 : 7)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (int64_t rows : {100, 1000, 10000}) {
        benchmark::RegisterBenchmark("PageCore", PageCore)
            ->Arg(rows)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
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
