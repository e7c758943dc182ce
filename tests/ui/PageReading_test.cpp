// Reading on the page: rows opened and closed with the real mouse and keys,
// the selection, the reader's place, several rows open while the page
// changes, the highlights as drawn, and a description whose pictures,
// frames and styles point at a server on 127.0.0.1 that never hears of them
// and at files never opened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

#include <wx/textctrl.h>

#include "FeedServer.h"
#include "FrameFixture.h"
#include "HtmlPage.h"
#include "TestFrame.h"
#include "htmlFrame.h"

namespace {

std::string Line(const std::string& link, const std::string& title, const std::string& description,
                 const std::string& creator, const std::string& state = "enabled") {
    return link + "|" + title + "|" + description + "|" + creator + "|" + state + "\n";
}

// Rows "quantum <i>" with the abstract "Abstract <i>" by "Author <i>".
std::string Rows(int count) {
    std::string master;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        master += Line("http://a/" + n, "quantum " + n, "Abstract " + n, "Author " + n);
    }
    return master;
}

const wxString kClosedMark = wxString::FromUTF8("\xE2\x96\xB8");
const wxString kOpenMark = wxString::FromUTF8("\xE2\x96\xBE");

class PageReading : public FrameFixture {
protected:
    void Start(const std::string& master) {
        window = StartOnArchive(master);
        Page()->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        });
        window->Show(true);
        ASSERT_TRUE(PumpUntil([&] { return window->IsShown() && paints > 0; }));
        ASSERT_TRUE(Settle());
    }
    PageView* Page() { return window->pageView; }
    wxString Text() { return PageText(Page()); }

    // Clicks the first button at the middle of word in item, as a user does.
    void ClickWord(size_t item, const wxString& word) {
        wxRect at;
        ASSERT_TRUE(WordOnScreen(Page(), item, word, at)) << word << " in item " << item;
        Shell("xdotool mousemove " + std::to_string(at.x + at.width / 2) + " " +
              std::to_string(at.y + at.height / 2) + " click 1");
    }
    // Presses keys as the X server sends them to the focused window.
    void Keys(const std::string& keys) { Shell("xdotool key " + keys); }
    // Waits for the page to be painted after now.
    bool PaintedAfter(int before) { return PumpUntil([&] { return paints > before; }) && Settle(); }
    void Focus() {
        Page()->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return Page()->HasFocus(); }));
    }
    // Whether row r shows it is open, by the mark before its title (which
    // the "New since" line may stand above).
    bool IsOpen(size_t r) {
        const wxString text = ItemText(Page(), r + 1);
        const size_t mark = text.find_first_of(kClosedMark + kOpenMark);
        return mark != wxString::npos && text.compare(mark, kOpenMark.size() + 1, kOpenMark + wxT(" ")) == 0;
    }
    // The rows open, by their number on the page.
    std::vector<size_t> OpenRows() {
        std::vector<size_t> open;
        for (size_t r = 0; r + 1 < Page()->GetItemCount(); ++r)
            if (IsOpen(r)) open.push_back(r);
        return open;
    }

    htmlFrame* window = nullptr;
    int paints = 0;
};

TEST_F(PageReading, AClickOnTheTitleTextOpensTheRowAndAnotherClosesIt) {
    Start(Rows(5));
    EXPECT_FALSE(Text().Contains(wxT("Abstract"))) << Text();
    EXPECT_TRUE(Text().Contains(kClosedMark + wxT(" quantum 1 [more] [email]"))) << Text();

    ClickWord(2, wxT("quantum"));
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(1); }));
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{1}));
    EXPECT_TRUE(Text().Contains(kOpenMark + wxT(" quantum 1 [more] [email]\nAuthor 1\nAbstract 1"))) << Text();
    EXPECT_FALSE(Text().Contains(wxT("Abstract 0")));
    EXPECT_EQ(Page()->GetSelection(), 2);

    // A click in the abstract opens and closes nothing.
    ClickWord(2, wxT("Abstract"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{1}));

    // The mark is the title line's too.
    ClickWord(2, kOpenMark);
    ASSERT_TRUE(PumpUntil([&] { return !IsOpen(1); }));
    EXPECT_FALSE(Text().Contains(wxT("Abstract"))) << Text();
    EXPECT_TRUE(opened.empty());
}

TEST_F(PageReading, LinksAndTheHeaderOpenNoRow) {
    Start(Rows(3));
    wxPoint at;
    ASSERT_TRUE(LinkOnScreen(Page(), wxT("http://a/0"), at));
    Shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return opened.size() == 1; }));
    ClickWord(0, wxT("Filtered"));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(OpenRows().empty());
    EXPECT_EQ(opened, (std::vector<wxString>{"http://a/0"}));
    ASSERT_TRUE(LinkOnScreen(Page(), wxT("disable:http://a/1"), at));
    Shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return frame->filtered.GetCount() == 2; }));
    EXPECT_TRUE(OpenRows().empty());
}

TEST_F(PageReading, AnAbstractsLinksGoToTheDesktopAndOnlyWebAndMailOnes) {
    Start(Line("http://a/0", "quantum", "<p>See <a href='http://x/paper'>the paper</a>, <a href='javascript:x()'>"
                                        "this</a> and <a href='mailto:me@x'>me</a>.</p>", "c"));
    Page()->ToggleRow(0);
    EXPECT_EQ(PageLinks(Page()), (std::vector<wxString>{"exit", "configure", "fetch", "recall", "disable:http://a/0",
                                                        "http://a/0", "mailto:you@example.org?subject=quantum&body="
                                                                      "http%3A%2F%2Fa%2F0",
                                                        "http://x/paper", "mailto:me@x"}));
    EXPECT_TRUE(Text().Contains(wxT("See the paper, this and me."))) << Text();
    ASSERT_TRUE(ClickLink(Page(), wxT("http://x/paper")));
    EXPECT_EQ(opened, (std::vector<wxString>{"http://x/paper"}));
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{0}));
}

TEST_F(PageReading, ArrowsMoveAVisibleSelectionAndEnterOrSpaceOpenTheRow) {
    Start(Rows(80));
    Focus();
    EXPECT_EQ(Page()->GetSelection(), wxNOT_FOUND);
    int before = paints;
    Keys("Down");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() == 1; }));
    ASSERT_TRUE(PaintedAfter(before));
    // The selection is drawn around its row.
    const wxRect row = Page()->GetItemRect(1);
    const wxImage shot = ScreenPixels(wxRect(Page()->ClientToScreen(row.GetTopLeft()), row.GetSize()));
    EXPECT_GT(PixelsNear(shot, 0x35, 0x84, 0xE4), row.width);
    Keys("Down");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() == 2; }));
    Keys("Return");
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(1); }));
    EXPECT_TRUE(Text().Contains(wxT("Abstract 1")));
    Keys("space");
    ASSERT_TRUE(PumpUntil([&] { return !IsOpen(1); }));
    Keys("KP_Enter");
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(1); }));
    Keys("Up Up Up");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Page()->GetSelection(), 1);
    EXPECT_EQ(Page()->GetVisibleRowsBegin(), 0u);

    // Down to a row below the window: the page follows the selection.
    for (int i = 0; i < 30; ++i) Keys("Down");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() == 31; }));
    EXPECT_TRUE(Page()->IsVisible(31));
    EXPECT_GT(Page()->GetVisibleRowsBegin(), 0u);
    EXPECT_LE(Page()->GetItemRect(31).GetBottom(), Page()->GetClientSize().y);

    // Page Down and End scroll and leave the selection; the next arrow
    // starts from the rows in view.
    Keys("Next Next");
    ASSERT_TRUE(PumpUntil([&] { return !Page()->IsVisible(31); }));
    EXPECT_EQ(Page()->GetSelection(), 31);
    Keys("Down");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() != 31; }));
    EXPECT_EQ(Page()->GetSelection(), static_cast<int>(Page()->GetVisibleRowsBegin()));
    Keys("End");
    ASSERT_TRUE(PumpUntil([&] { return Page()->IsVisible(80); }));
    Keys("Home");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetVisibleRowsBegin() == 0; }));
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{1}));
}

TEST_F(PageReading, OpeningAndClosingKeepTheRowsAboveWhereTheyAre) {
    Start(Rows(80));
    Page()->ScrollToRow(40);
    ASSERT_TRUE(Settle());
    const size_t first = Page()->GetVisibleRowsBegin();
    const size_t item = first + 3;
    std::vector<wxRect> before;
    for (size_t i = first; i <= item + 1; ++i) before.push_back(Page()->GetItemRect(i));

    int painted = paints;
    ClickWord(item, wxT("quantum"));
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(item - 1); }));
    ASSERT_TRUE(PaintedAfter(painted));
    EXPECT_EQ(Page()->GetVisibleRowsBegin(), first);
    for (size_t i = first; i < item; ++i) EXPECT_EQ(Page()->GetItemRect(i), before[i - first]) << i;
    const wxRect grown = Page()->GetItemRect(item);
    EXPECT_EQ(grown.GetTop(), before[item - first].GetTop());
    const int growth = grown.height - before[item - first].height;
    EXPECT_GT(growth, 0);
    EXPECT_EQ(Page()->GetItemRect(item + 1).GetTop(), before.back().GetTop() + growth);

    painted = paints;
    ClickWord(item, wxT("quantum"));
    ASSERT_TRUE(PumpUntil([&] { return !IsOpen(item - 1); }));
    ASSERT_TRUE(PaintedAfter(painted));
    EXPECT_EQ(Page()->GetVisibleRowsBegin(), first);
    for (size_t i = first; i <= item + 1; ++i) EXPECT_EQ(Page()->GetItemRect(i), before[i - first]) << i;
}

TEST_F(PageReading, SeveralRowsStayOpenWhileThePageChangesAroundThem) {
    Start(Rows(6));
    for (size_t item : {1, 3, 5}) {
        ClickWord(item, wxT("quantum"));
        ASSERT_TRUE(PumpUntil([&] { return IsOpen(item - 1); }));
    }
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{0, 2, 4}));
    for (const wxChar* shown : {wxT("Abstract 0"), wxT("Abstract 2"), wxT("Abstract 4")})
        EXPECT_TRUE(Text().Contains(shown)) << shown;

    // Disabling a row above moves them up the page; they stay open.
    ASSERT_TRUE(ClickLink(Page(), wxT("disable:http://a/1")));
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{0, 1, 3}));
    EXPECT_FALSE(Text().Contains(wxT("Abstract 1")));
    // Undone, it comes back closed between them.
    ASSERT_TRUE(ClickLink(Page(), wxT("undo")));
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{0, 2, 4}));
    // A new search that keeps them on the page keeps them open.
    frame->editFilter->ChangeValue(wxT("quantum|nothing"));
    frame->FilterAndShow();
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{0, 2, 4}));
    for (const wxChar* shown : {wxT("Abstract 0"), wxT("Abstract 2"), wxT("Abstract 4")})
        EXPECT_TRUE(Text().Contains(shown)) << shown;
    EXPECT_FALSE(Text().Contains(wxT("Abstract 3")));
}

// The highlight's colour, as the page draws it.
int MarkedPixels(PageView* page, size_t item, const wxString& word) {
    wxRect at;
    if (!WordOnScreen(page, item, word, at)) return -1;
    return PixelsNear(ScreenPixels(at), 0xFF, 0xE0, 0x66);
}

TEST_F(PageReading, HighlightsAreDrawnForTheSearchTheRowsWereFilteredWith) {
    Start(Line("http://a/0", "quantum spin", "spin quantum", "c") + Line("http://a/1", "spin other", "d", "c"));
    EXPECT_GT(MarkedPixels(Page(), 1, wxT("quantum")), 20);
    EXPECT_EQ(MarkedPixels(Page(), 1, wxT("spin")), 0);

    // Typed but not entered, the new expression has not filtered the rows:
    // a page made again (for a new mail address) still highlights what they
    // were filtered with.
    frame->editFilter->ChangeValue(wxT("spin"));
    int painted = paints;
    ClickWord(1, wxT("quantum"));
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(0); }));
    ASSERT_TRUE(PaintedAfter(painted));
    const int changes = frame->pageChanges;
    frame->editEmail->ChangeValue(wxT("other@example.org"));
    painted = paints;
    frame->ShowFiltered();
    ASSERT_TRUE(PaintedAfter(painted));
    ASSERT_EQ(frame->pageChanges, changes + 1);
    EXPECT_TRUE(IsOpen(0));
    EXPECT_GT(MarkedPixels(Page(), 1, wxT("quantum")), 20);
    EXPECT_EQ(MarkedPixels(Page(), 1, wxT("spin")), 0);
    EXPECT_EQ(frame->filtered.GetCount(), 1);

    painted = paints;
    frame->FilterAndShow();
    ASSERT_TRUE(PaintedAfter(painted));
    EXPECT_EQ(frame->filtered.GetCount(), 2);
    EXPECT_EQ(MarkedPixels(Page(), 1, wxT("quantum")), 0);
    EXPECT_GT(MarkedPixels(Page(), 1, wxT("spin")), 20);
    EXPECT_GT(MarkedPixels(Page(), 2, wxT("spin")), 20);
}

// A page whose second row (item 2) opens taller than the window: a long
// list of authors and an abstract of a list, which ends in the word
// "Finale" and a link; short rows around it.
std::string TallRowArchive() {
    std::string authors;
    for (int i = 0; i < 24; ++i) authors += (i ? ", " : "") + std::string("A. Writer") + std::to_string(i);
    std::string abstract = "<p>Opening words.</p><ul>";
    for (int i = 1; i <= 36; ++i) abstract += "<li>Point " + std::to_string(i) + " of a long list</li>";
    abstract += "</ul><p>Finale <a href='http://x/deep'>deep link</a></p>";
    std::string master = Line("http://a/0", "quantum 0", "Abstract 0", "Author 0");
    master += Line("http://a/1", "quantum tall", abstract, authors);
    for (int i = 2; i < 10; ++i) {
        const std::string n = std::to_string(i);
        master += Line("http://a/" + n, "quantum " + n, "Abstract " + n, "Author " + n);
    }
    return master;
}

constexpr size_t kTall = 2;

class TallRow : public PageReading {
protected:
    // Starts on the page of TallRowArchive with the tall row opened by a
    // click on its title, which selects it too.
    void OpenTall() {
        Start(TallRowArchive());
        ClickWord(kTall, wxT("quantum"));
        ASSERT_TRUE(PumpUntil([&] { return IsOpen(kTall - 1); }));
        ASSERT_TRUE(Settle());
        ASSERT_GT(Page()->GetItemRect(kTall).height, Page()->GetClientSize().y);
        ASSERT_FALSE(Shown(kTall, wxT("Finale")));
        ASSERT_EQ(Page()->GetSelection(), static_cast<int>(kTall));
    }
    // The window's part that shows the page, on the screen.
    wxRect View() { return wxRect(Page()->ClientToScreen(wxPoint(0, 0)), Page()->GetClientSize()); }
    // Whether word of item lies wholly in the part of the page in view, by
    // the page's cells.
    bool Shown(size_t item, const wxString& word, wxRect* where = nullptr) {
        wxRect at;
        if (!WordOnScreen(Page(), item, word, at) || !View().Contains(at)) return false;
        if (where) *where = at;
        return true;
    }
    // Whether the screen shows text where the page has word, by its pixels.
    bool Drawn(size_t item, const wxString& word) {
        wxRect at;
        if (!Shown(item, word, &at)) return false;
        const wxImage image = ScreenPixels(at);
        int dark = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                dark += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 300;
        return dark > 10;
    }
    // Where item's top is in the window; false when it is out of view.
    bool TopOf(size_t item, int& y) {
        if (!Page()->IsVisible(item)) return false;
        y = Page()->GetItemRect(item).y;
        return true;
    }
    // Turns the wheel one notch over the page (4 up, 5 down) and waits for
    // the page to be drawn anew.
    void Wheel(int button) {
        const wxRect view = View();
        const int before = paints;
        Shell("xdotool mousemove " + std::to_string(view.x + view.width / 2) + " " +
              std::to_string(view.y + view.height / 2) + " click " + std::to_string(button));
        ASSERT_TRUE(PaintedAfter(before)) << "the wheel moved nothing";
    }
    // Presses key and waits for the page to be drawn anew.
    void Press(const std::string& key) {
        const int before = paints;
        Keys(key);
        ASSERT_TRUE(PaintedAfter(before)) << key << " moved nothing";
    }
    // How far the page moved when step ran, by where the tall row's top is
    // (it must be in view before and after).
    int Moved(const std::function<void()>& step) {
        int before = 0, after = 0;
        EXPECT_TRUE(TopOf(kTall, before));
        step();
        EXPECT_TRUE(TopOf(kTall, after));
        return before - after;
    }
};

TEST_F(TallRow, TheWheelReadsARowTallerThanTheWindowToItsEndAndBack) {
    OpenTall();
    const int height = Page()->GetClientSize().y;
    // A notch moves the page a few lines, through the row and not past it.
    for (int i = 0; i < 100 && !Shown(kTall, wxT("Finale")); ++i) {
        const int moved = Moved([&] { Wheel(5); });
        ASSERT_GT(moved, 0);
        ASSERT_LT(moved, height / 3);
    }
    ASSERT_TRUE(Shown(kTall, wxT("Finale")));
    EXPECT_TRUE(Drawn(kTall, wxT("Finale")));
    // Its title is long gone above the window: the row is partly out of view.
    int top = 0;
    ASSERT_TRUE(TopOf(kTall, top));
    EXPECT_LT(top, 0);
    EXPECT_FALSE(Shown(kTall, wxT("tall")));

    // Back up through the row to its title, then to the page's header.
    for (int i = 0; i < 100 && !Shown(kTall, wxT("tall")); ++i) {
        const int moved = Moved([&] { Wheel(4); });
        ASSERT_LT(moved, 0);
        ASSERT_GT(moved, -height / 3);
    }
    EXPECT_TRUE(Drawn(kTall, wxT("tall")));
    for (int i = 0; i < 10 && !Shown(0, wxT("Filtered")); ++i) ASSERT_NO_FATAL_FAILURE(Wheel(4));
    EXPECT_TRUE(Drawn(0, wxT("Filtered")));
    EXPECT_EQ(Page()->GetItemRect(0).y, 0);
    EXPECT_EQ(Page()->GetSelection(), static_cast<int>(kTall));
}

TEST_F(TallRow, DownReadsThroughATallSelectedRowBeforeMovingOnAndUpReadsBack) {
    OpenTall();
    Focus();
    const int height = Page()->GetClientSize().y;
    // Down scrolls within the selected row while its end is below the window.
    for (int i = 0; i < 100 && !Shown(kTall, wxT("Finale")); ++i) {
        const int moved = Moved([&] { Press("Down"); });
        ASSERT_GT(moved, 0);
        ASSERT_LT(moved, height / 3);
        ASSERT_EQ(Page()->GetSelection(), static_cast<int>(kTall));
    }
    ASSERT_TRUE(Shown(kTall, wxT("Finale")));
    EXPECT_TRUE(Drawn(kTall, wxT("Finale")));
    // Then on to the next row, wholly in view.
    Keys("Down");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() == static_cast<int>(kTall + 1); }));
    ASSERT_TRUE(Settle());
    const wxRect next = Page()->GetItemRect(kTall + 1);
    EXPECT_GE(next.y, 0);
    EXPECT_LE(next.GetBottom(), height);
    // Up comes back to the tall row at its end, and reads up to its title.
    Keys("Up");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() == static_cast<int>(kTall); }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Shown(kTall, wxT("Finale")));
    for (int i = 0; i < 100 && !Shown(kTall, wxT("tall")); ++i) {
        const int moved = Moved([&] { Press("Up"); });
        ASSERT_LT(moved, 0);
        ASSERT_GT(moved, -height / 3);
        ASSERT_EQ(Page()->GetSelection(), static_cast<int>(kTall));
    }
    EXPECT_TRUE(Drawn(kTall, wxT("tall")));
    Keys("Up");
    ASSERT_TRUE(PumpUntil([&] { return Page()->GetSelection() == static_cast<int>(kTall - 1); }));
    EXPECT_TRUE(IsOpen(kTall - 1));
}

TEST_F(TallRow, PageDownAndUpShowEveryPartOfATallRowAndEndAndHomeTheEnds) {
    OpenTall();
    Focus();
    const int height = Page()->GetClientSize().y;
    // Each page moves less than the window's height: what was at its bottom
    // stays in view at its top.
    int pages = 0;
    for (; pages < 20 && !Shown(kTall, wxT("Finale")); ++pages) {
        const int moved = Moved([&] { Press("Next"); });
        ASSERT_GT(moved, 0);
        ASSERT_LT(moved, height);
    }
    ASSERT_TRUE(Shown(kTall, wxT("Finale")));
    EXPECT_TRUE(Drawn(kTall, wxT("Finale")));
    EXPECT_GE(pages, 2);
    for (int i = 0; i < 20 && !Shown(kTall, wxT("tall")); ++i) {
        const int moved = Moved([&] { Press("Prior"); });
        ASSERT_LT(moved, 0);
        ASSERT_GT(moved, -height);
    }
    EXPECT_TRUE(Drawn(kTall, wxT("tall")));

    // End shows the last row at the window's bottom, Home the header at its top.
    const size_t last = Page()->GetItemCount() - 1;
    Press("End");
    ASSERT_TRUE(Page()->IsVisible(last));
    EXPECT_EQ(Page()->GetItemRect(last).GetBottom() + 1, height);
    EXPECT_TRUE(Drawn(last, wxT("quantum")));
    Press("Home");
    EXPECT_EQ(Page()->GetVisibleRowsBegin(), 0u);
    EXPECT_EQ(Page()->GetItemRect(0).y, 0);
    EXPECT_TRUE(Drawn(0, wxT("Filtered")));
}

// The scroll bar, as the toolkit draws it at the window's right edge: the
// rows of pixels its slider covers, darker than its trough.
std::pair<int, int> Slider(const wxImage& column) {
    int first = -1, last = -1;
    for (int y = 0; y < column.GetHeight(); ++y) {
        const int grey = column.GetRed(0, y) + column.GetGreen(0, y) + column.GetBlue(0, y);
        if (grey < 3 * 0xB0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return {first, last};
}

TEST_F(TallRow, DraggingTheScrollBarReachesTheEndOfATallRow) {
    OpenTall();
    const wxRect view = View();
    const wxRect window = Page()->GetScreenRect();
    ASSERT_GT(window.GetRight(), view.GetRight()) << "no scroll bar";
    const int x = (view.GetRight() + 1 + window.GetRight()) / 2;
    auto slider = [&] { return Slider(ScreenPixels(wxRect(x, window.y, 1, window.height))); };
    // Overlaid on the page, the slider shows once the pointer is over it.
    Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(window.y + window.height / 2));
    std::pair<int, int> drawn;
    ASSERT_TRUE(PumpUntil([&] { return (drawn = slider()).first >= 0; })) << "no slider drawn";
    const auto [first, last] = drawn;
    int y = window.y + (first + last) / 2;
    Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    // A pixel at a time: the page follows the slider through the tall row,
    // which stays in view.
    for (int i = 0; i < window.height && !Shown(kTall, wxT("Finale")); ++i) {
        const int before = Page()->GetScrollPos(wxVERTICAL);
        Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(++y));
        ASSERT_TRUE(PumpUntil([&] { return Page()->GetScrollPos(wxVERTICAL) != before; }))
            << "the slider did not follow the pointer";
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(Page()->IsVisible(kTall)) << "the slider went past the row";
    }
    Shell("xdotool mouseup 1");
    ASSERT_TRUE(Shown(kTall, wxT("Finale")));
    EXPECT_TRUE(Drawn(kTall, wxT("Finale")));
}

TEST_F(TallRow, ClicksHitWhatIsDrawnWhileATallRowIsScrolledPartWay) {
    OpenTall();
    for (int i = 0; i < 100 && !Shown(kTall, wxT("Finale")); ++i) ASSERT_NO_FATAL_FAILURE(Wheel(5));
    ASSERT_TRUE(Shown(kTall, wxT("Finale")));
    int top = 0;
    ASSERT_TRUE(TopOf(kTall, top));
    ASSERT_LT(top, 0);
    // The link at the tall row's end, and the next row's title.
    wxPoint at;
    ASSERT_TRUE(LinkOnScreen(Page(), wxT("http://x/deep"), at));
    Shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened, (std::vector<wxString>{"http://x/deep"}));
    wxRect title;
    ASSERT_TRUE(WordOnScreen(Page(), kTall + 1, wxT("quantum"), title));
    const int painted = paints;
    ClickWord(kTall + 1, wxT("quantum"));
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(kTall); }));
    ASSERT_TRUE(PaintedAfter(painted));
    EXPECT_EQ(OpenRows(), (std::vector<size_t>{kTall - 1, kTall}));
    EXPECT_EQ(Page()->GetSelection(), static_cast<int>(kTall + 1));
    // Neither the row opened nor anything above it moved.
    int now = 0;
    ASSERT_TRUE(TopOf(kTall, now));
    EXPECT_EQ(now, top);
    wxRect after;
    ASSERT_TRUE(WordOnScreen(Page(), kTall + 1, wxT("quantum"), after));
    EXPECT_EQ(after, title);
    EXPECT_TRUE(Drawn(kTall, wxT("Finale")));
}

// A feed on 127.0.0.1 whose descriptions point pictures, frames, style
// sheets and backgrounds at the same server, each at a path of its own, and
// pictures at files of a folder watched for any opening, as markup and as
// escaped markup.
TEST_F(PageReading, AnOpenedDescriptionLoadsNothingFromTheNetworkOrTheDisk) {
    const std::string root = MakeTempDir();
    FeedServer server(root);
    ASSERT_TRUE(server.Ok());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/file/";
    const std::string spies = MakeTempDir();
    for (const char* name : {"spy.gif", "spy-e.gif", "spy.png", "spy-e.png"})
        WriteBytes(spies + "/" + name, ReadFile(QUILLANE_SOURCE_DIR "/Images/x.gif"));
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, spies.c_str(), IN_OPEN | IN_ACCESS), 0);
    const std::vector<std::string> paths = {"pixel.gif", "frame.html", "sheet.css", "import.css",
                                            "background.png", "inline.png", "body.png", "table.png",
                                            "script.js", "object.swf", "video.mp4"};
    auto description = [&](const std::string& tag) {
        std::string d;
        d += "<p>Quantum <img src=\"" + base + tag + "pixel.gif\" alt=\"the pixel\"></p>";
        d += "<iframe src=\"" + base + tag + "frame.html\"></iframe>";
        d += "<link rel=\"stylesheet\" href=\"" + base + tag + "sheet.css\">";
        d += "<style>@import url(" + base + tag + "import.css); p { background: url(" + base + tag +
             "background.png) }</style>";
        d += "<p style=\"background-image: url('" + base + tag + "inline.png')\">styled</p>";
        d += "<body background=\"" + base + tag + "body.png\"><table background=\"" + base + tag +
             "table.png\"><tr><td>cell</td></tr></table>";
        d += "<script src=\"" + base + tag + "script.js\"></script>";
        d += "<object data=\"" + base + tag + "object.swf\"></object><video src=\"" + base + tag +
             "video.mp4\"></video>";
        d += "<img src=\"file://" + spies + "/spy" + (tag.empty() ? "" : "-e") + ".gif\">";
        d += "<table background=\"" + spies + "/spy" + (tag.empty() ? "" : "-e") + ".png\"><tr><td>x</td></tr></table>";
        return d;
    };
    auto escaped = [](std::string text) {
        std::string out;
        for (char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
        return out;
    };
    // As XML: in CDATA, and escaped twice (once for XML, once as HTML).
    WriteBytes(root + "/feed.xml",
               "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title>"
               "<item><title>Quantum markup</title><link>http://127.0.0.1/1</link><description><![CDATA[" +
                   description("") + "]]></description></item>"
                   "<item><title>Quantum escaped</title><link>http://127.0.0.1/2</link><description>" +
                   escaped(escaped(description("e-"))) + "</description></item></channel></rss>");
    WriteUserFile("feeds.txt", server.Url("file/feed.xml") + "|local\n");
    allowUpdates = true;
    Start("");
    ASSERT_TRUE(PumpUntil([&] { return frame->filtered.GetCount() == 2 && frame->busy == 0; }, 30000));
    // The second is stored as escaped markup, as such feeds arrive.
    ASSERT_NE(frame->archive[1].description.find("&lt;img src="), std::string_view::npos);

    ClickWord(1, wxT("Quantum"));
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(0); }));
    const int painted = paints;
    ClickWord(2, wxT("Quantum"));
    ASSERT_TRUE(PumpUntil([&] { return IsOpen(1); }));
    // Both drawn, so both laid out.
    ASSERT_TRUE(PaintedAfter(painted));
    ASSERT_TRUE(Page()->IsVisible(2));
    // Both rows show their abstracts as text, the picture as its alt text.
    const wxString text = Text();
    size_t pictures = 0;
    for (size_t at = text.find(wxT("Quantum [the pixel]")); at != wxString::npos;
         at = text.find(wxT("Quantum [the pixel]"), at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 2u) << text;
    EXPECT_EQ(text.Freq(wxT('|')), 0) << text;
    for (const wxChar* shown : {wxT("styled"), wxT("cell")}) EXPECT_TRUE(text.Contains(shown)) << text;
    EXPECT_FALSE(text.Contains(wxT("url("))) << text;

    // The server counted the feed: it counts every request it gets.
    EXPECT_GE(server.Stats("/file/feed.xml").requests, 1);
    for (const std::string tag : {"", "e-"})
        for (const std::string& path : paths)
            EXPECT_EQ(server.Stats("/file/" + tag + path).requests, 0) << tag + path;
    // Nor was a file of the folder opened; opening one is seen.
    char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0);
    ReadFile(spies + "/spy.gif");
    EXPECT_GT(read(watch, events, sizeof events), 0);
    close(watch);
    RemoveTree(spies);
    RemoveTree(root);
}

}  // namespace
