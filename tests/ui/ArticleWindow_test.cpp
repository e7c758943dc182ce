// The article window: the page of filtered articles, and every link on it
// followed through the page's own link event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "FrameFixture.h"
#include "HtmlPage.h"
#include "TestFrame.h"
#include "htmlFrame.h"

namespace {

// The literal is split after \x9C because a hex escape takes as many hex digits as follow, and the
// b and e of "ber" are hex digits too. The bytes C3 9C are the UTF-8 form of a capital U with
// umlaut.
const char kUmlautTitle[] = "(prl) \xC3\x9C" "ber quantum spin";

std::string Line(const std::string& link, const std::string& title,
                 const std::string& state = "enabled", const std::string& description = "d",
                 const std::string& creator = "c") {
    return link + "|" + title + "|" + description + "|" + creator + "|" + state + "\n";
}

class ArticleWindow : public FrameFixture {
protected:
    // Starts the program on this archive with a recorder in place of the
    // desktop's browser.
    void Start(const std::string& master) {
        window = StartOnArchive(master);
        Pump(50);
    }
    PageView* Html() { return window->pageView; }
    // ASSERT_TRUE leaves just this helper when the link is missing; the calling test goes on to
    // its next line with the failure recorded.
    void Click(const wxString& href) { ASSERT_TRUE(ClickLink(Html(), href)) << href; }
    wxString Text() { return PageText(Html()); }
    // Looks the record up in the archive in memory, not in the file, so it shows a change before
    // it is saved. A link that Find doesn't know gives "(absent)" instead of an index below zero
    // being used.
    std::string State(const std::string& link) {
        const int i = frame->archive.Find(link);
        return i < 0 ? "(absent)" : std::string(frame->archive[i].state);
    }
    // The article links on the page, from the "[more]" links.
    std::vector<wxString> Rows() {
        // The "disable:" target is used because a row has it even where its title isn't clickable,
        // as with an article whose link is "exit". Cutting its eight characters leaves the link as
        // archived, and the page's order is kept, so comparisons with Rows check the order too.
        std::vector<wxString> rows;
        for (const wxString& href : PageLinks(Html()))
            if (href.StartsWith(wxT("disable:"))) rows.push_back(href.Mid(8));
        return rows;
    }
    void ShowWindow() {
        window->Show(true);
        ASSERT_TRUE(PumpUntil([&] { return window->IsShown(); }));
    }

    // Null until a test calls Start or sets it itself; Html and the helpers built on it need it
    // set first.
    htmlFrame* window = nullptr;
};

TEST_F(ArticleWindow, EmptyArchiveShowsHeaderCommandsAndNoRows) {
    Start("");
    EXPECT_TRUE(Text().StartsWith(wxT("0 Filtered Articles (0 Archived) [quit] [configure] "
                                      "[fetch] [recall]")))
        << Text();
    // The header offers no "undo" here, since nothing has been disabled yet.
    EXPECT_EQ(PageLinks(Html()),
              (std::vector<wxString>{"exit", "configure", "fetch", "recall"}));
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(window->GetTitle(), wxT("Filtered Article List"));
}

// Of the five records, a/2 drops out by its state, a/3 because its title holds "updated", and a/4
// because it matches no search word. That leaves two rows, while the archived count stays at five.
TEST_F(ArticleWindow, ShowsOnlyEnabledMatchesWithTheirLinks) {
    Start(Line("http://a/1", "(prl) Quantum dots") +
          Line("http://a/2", "(prl) Quantum but disabled", "disabled") +
          Line("http://a/3", "(prl) Quantum, updated") + Line("http://a/4", "(prl) Unrelated") +
          Line("http://a/5", kUmlautTitle));
    EXPECT_TRUE(Text().StartsWith(wxT("2 Filtered Articles (5 Archived)"))) << Text();
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/5"}));
    // The comparison is on the whole target, so the "disable:" and "mailto:" links that contain
    // this address don't add to the count.
    EXPECT_EQ(CountLinks(Html(), wxT("http://a/1")), 1);
    // Subject and body are percent-encoded: a space becomes %20, a colon %3A and a slash %2F,
    // while parentheses stay as they are.
    EXPECT_EQ(CountLinks(Html(), wxT("mailto:you@example.org?subject=(prl)%20Quantum%20dots"
                                     "&body=http%3A%2F%2Fa%2F1")),
              1);
    EXPECT_TRUE(Text().Contains(wxString::FromUTF8(kUmlautTitle))) << Text();
}

TEST_F(ArticleWindow, FilterStringFoldsLettersBeyondAscii) {
    Start("");
    // Text and expression differ in the case of a non-ASCII letter, so folding ASCII alone would
    // give no match.
    EXPECT_EQ(frame->FilterString(wxT("|\u00FCber alles"), wxT("\u00DCber")), 1);
    // The result counts the alternatives found: "quantum" and "spin" both occur, which makes 2.
    EXPECT_EQ(frame->FilterString(wxT("|quantum spin liquids"), wxT("quantum|spin")), 2);
    // An expression of blanks matches nothing, whereas the empty one on the next line counts as a
    // match even for empty text.
    EXPECT_EQ(frame->FilterString(wxT("|anything"), wxT("   ")), 0);
    EXPECT_EQ(frame->FilterString(wxEmptyString, wxEmptyString), 1);
}

TEST_F(ArticleWindow, ControlsDecideWhatTheFilterShows) {
    // The second article has "Quantum" in its creator field alone, so it stays listed just as long
    // as that field is searched.
    Start(Line("http://a/1", "(prl) Quantum dots", "enabled", "d", "Alice") +
          Line("http://a/2", "(prl) Plain", "enabled", "d", "Quantum Q. Author"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/2"}));

    // Unticking a field box refilters at once.
    frame->checkBoxCreator->SetValue(false);
    // SetValue changes the box without sending an event, so the click a user would cause is built
    // and sent by hand.
    wxCommandEvent click(wxEVT_CHECKBOX, frame->checkBoxCreator->GetId());
    click.SetEventObject(frame->checkBoxCreator);
    frame->checkBoxCreator->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1"}));

    // Typing alone does not refilter; Enter does.
    frame->editFilter->ChangeValue(wxT("plain"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1"}));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, frame->editFilter->GetId());
    enter.SetEventObject(frame->editFilter);
    frame->editFilter->GetEventHandler()->ProcessEvent(enter);
    // "plain" finds the title "(prl) Plain" whatever the case; the first article has no such word
    // in its title or description.
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2"}));

    // No field searched: only the empty include expression shows anything,
    // and "updated" rejects nothing.
    frame->checkBoxTitle->SetValue(false);
    frame->checkBoxDescription->SetValue(false);
    frame->FilterAndShow();
    EXPECT_TRUE(Rows().empty());
    frame->editFilter->ChangeValue(wxEmptyString);
    frame->FilterAndShow();
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ArticleWindow, ArchiveLimitTrimsTheOldestAtTheNextRefilter) {
    std::string master;
    for (int i = 0; i < 150; ++i) master += Line("http://a/" + std::to_string(i), "quantum");
    Start(master);
    EXPECT_TRUE(Text().StartsWith(wxT("150 Filtered Articles (150 Archived)"))) << Text();
    // Setting the two controls from code sends no click, so the trimming happens at FilterAndShow
    // and the handler of a real click isn't involved.
    frame->spinLimit->SetValue(100);
    frame->checkBoxLimit->SetValue(true);
    frame->FilterAndShow();
    EXPECT_TRUE(Text().StartsWith(wxT("100 Filtered Articles (100 Archived)"))) << Text();
    EXPECT_EQ(Rows().front(), wxT("http://a/50"));
}

TEST_F(ArticleWindow, TitleMarkupFromAFeedCannotAddLinksOrBreakTheTable) {
    Start(Line("http://a/1", "quantum x < y & <i>it</i> <a href='exit'>boom</a> "
                             "<img src='recall'> </td></table><b>open") +
          Line("http://a/2", "quantum second"));
    // Only the header's own command links exist.
    EXPECT_EQ(CountLinks(Html(), wxT("exit")), 1);
    // The img tag in the title names "recall" as its source; the single link counted is the
    // header's own.
    EXPECT_EQ(CountLinks(Html(), wxT("recall")), 1);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/2"}));
    // The i and b tags turn into formatting and vanish from the text, while the anchor, the image
    // and the closing table tags are shown letter by letter. The lone "<" between blanks stays
    // too.
    EXPECT_TRUE(Text().Contains(wxT("quantum x < y & it <a href='exit'>boom</a> <img "
                                    "src='recall'> </td></table>open")))
        << Text();
    // The first title leaves its b tag open and contains a closing table tag, so the next row
    // shows whether that damage is kept inside its own row.
    EXPECT_TRUE(Text().Contains(wxT("quantum second"))) << Text();
}

TEST_F(ArticleWindow, LinksWithQuotesMarkupAndNonAsciiComeBackExactly) {
    // The link holds both kinds of quotes, an "&amp;" that must not be decoded to "&", a tag, a
    // non-ASCII letter, and an ending that would open a second "exit" link if it were put into the
    // page unescaped.
    const std::string tricky = "http://a/it's?q=\"x\"&amp;<b>\xC3\xBC" "ber'><a href='exit";
    Start(Line(tricky, "quantum tricky") + Line("http://a/2", "quantum plain"));
    const wxString link = wxString::FromUTF8(tricky);
    EXPECT_EQ(Rows(), (std::vector<wxString>{link, "http://a/2"}));
    EXPECT_EQ(CountLinks(Html(), wxT("exit")), 1);

    Click(link);
    EXPECT_EQ(opened, (std::vector<wxString>{link}));

    // Disabling looks the record up by its link, so a single character altered on the way through
    // the page would leave the state at "enabled".
    Click(wxT("disable:") + link);
    EXPECT_EQ(State(tricky), "disabled");
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2"}));
}

TEST_F(ArticleWindow, ArticleAndMailLinksGoToTheDesktop) {
    // The second link already contains %20. Its percent sign is encoded again in the mail body,
    // giving %2520, so that decoding the mail once returns the original address.
    Start(Line("https://a/1?x=1&y=2", "(prl) Spin & quantum") + Line("http://a/%20b", "quantum"));
    // The two blanks after the address don't appear in the mail link expected below.
    frame->editEmail->ChangeValue(wxT("me@example.org  "));
    frame->FilterAndShow();
    Click(wxT("https://a/1?x=1&y=2"));
    Click(wxT("mailto:me@example.org?subject=(prl)%20Spin%20%26%20quantum"
              "&body=https%3A%2F%2Fa%2F1%3Fx%3D1%26y%3D2"));
    // An empty address leaves the subject right after "mailto:".
    frame->editEmail->ChangeValue(wxEmptyString);
    frame->FilterAndShow();
    Click(wxT("mailto:?subject=quantum&body=http%3A%2F%2Fa%2F%2520b"));
    EXPECT_EQ(opened, (std::vector<wxString>{
                          "https://a/1?x=1&y=2",
                          "mailto:me@example.org?subject=(prl)%20Spin%20%26%20quantum"
                          "&body=https%3A%2F%2Fa%2F1%3Fx%3D1%26y%3D2",
                          "mailto:?subject=quantum&body=http%3A%2F%2Fa%2F%2520b"}));
}

TEST_F(ArticleWindow, UnsafeTargetsFromFeedsAreRefusedWithALogLinePerClickEvenWithoutDebug) {
    const std::vector<std::string> unsafe = {"javascript:alert(1)", "file:///etc/passwd",
                                             "data:text/html,x", "articles/1.html",
                                             "/usr/bin/xterm"};
    std::string master;
    for (const std::string& link : unsafe) master += Line(link, "quantum");
    Start(master);
    // With both debug boxes off, the log lines checked below can't depend on debug output.
    ASSERT_FALSE(frame->checkBoxDebug->IsChecked() || frame->checkBoxUberdebug->IsChecked());
    for (const std::string& link : unsafe) {
        Click(wxString::FromUTF8(link));
        // The second click on the same link must be logged again, which is why two lines are
        // expected per link.
        Click(wxString::FromUTF8(link));
    }
    EXPECT_TRUE(opened.empty());
    const wxString log = frame->memoLog->GetValue();
    for (const std::string& link : unsafe) {
        const wxString line = wxT("Not opening '") + wxString::FromUTF8(link) +
                              wxT("': only http, https, ftp and mailto links are handed to the "
                                  "browser.\n");
        size_t count = 0;
        // Searching on from one character past the last hit keeps the loop from finding the same
        // line again.
        for (size_t at = log.find(line); at != wxString::npos; at = log.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 2u) << link << " in " << log;
    }
    // Refusing to open a link leaves its record in the archive.
    EXPECT_EQ(frame->archive.GetCount(), 5);
}

TEST_F(ArticleWindow, LinksArchivedWithBlanksAroundThemOpenWithoutThem) {
    // As an earlier version archived an indented <link>.
    Start(Line("  \t\thttp://a/pretty  ", "quantum pretty"));
    // The blanks before the address are kept in the archive and those after it are gone. The
    // "disable:" target must carry this stored form to find the record, while the desktop gets the
    // address without blanks.
    const wxString stored = wxT("  \t\thttp://a/pretty");
    Click(stored);
    EXPECT_EQ(opened, (std::vector<wxString>{"http://a/pretty"}));
    Click(wxT("disable:") + stored);
    EXPECT_EQ(State("  \t\thttp://a/pretty"), "disabled");
}

// A title of 20,000 nested inline tags, 60 KB, as a hostile feed sent it.
std::string NestedTitle(int depth) {
    std::string title = "quantum ";
    for (int i = 0; i < depth; ++i) title += "<i>";
    title += "deep";
    for (int i = 0; i < depth; ++i) title += "</i>";
    return title;
}

TEST_F(ArticleWindow, ATitleOfTwentyThousandNestedTagsShowsAsTextAtEveryStart) {
    const std::string master = Line("http://a/deep", NestedTitle(20000)) +
                               Line("http://a/long", "quantum " + std::string(60000, 'x')) +
                               Line("http://a/after", "quantum after");
    // The second round repeats the start, so the same archive has to load, show and save correctly
    // twice.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Start(master);
        ShowWindow();
        Pump(100);
        EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/deep", "http://a/long", "http://a/after"}));
        const wxString text = Text();
        // Sixteen levels format the text; from there on the tags are text.
        EXPECT_TRUE(text.Contains(wxT("quantum <i><i><i>"))) << text.Left(200);
        EXPECT_TRUE(text.Contains(wxT("quantum after")));
        // Each title is shown up to 2000 bytes and ends in an ellipsis.
        EXPECT_TRUE(text.Contains(wxString(wxT('x'), 1992) + wxString::FromUTF8("\xE2\x80\xA6")));
        // The limit of 2000 bytes includes the word before the run: "quantum " takes 8, which
        // leaves 1992 for the letter x. One more x in a row would mean that the title was cut too
        // late.
        EXPECT_FALSE(text.Contains(wxString(wxT('x'), 1993)));
        QuitFrame();
        // Shortening and formatting concern the page alone; after quitting, the file still holds
        // the long titles byte for byte.
        EXPECT_EQ(ReadFile("User/master.txt"), master);
    }
}

// A command must match in case and stand at the very start of the target: "Exit" is not "exit",
// and "disable:" after other words is part of a link.
TEST_F(ArticleWindow, TargetsThatOnlyResembleCommandsAreNotCommands) {
    Start(Line("Exit", "quantum one") + Line("x disable:http://a/2", "quantum two") +
          Line("http://a/2", "quantum three") + Line("HTTP://a/Exit", "quantum four") +
          Line("https://a/?q= disable:http://a/2", "quantum five"));
    // Neither quits nor disables; they are not web addresses either.
    Click(wxT("Exit"));
    Click(wxT("x disable:http://a/2"));
    EXPECT_TRUE(opened.empty());
    // With a web scheme the same words go to the desktop unchanged.
    Click(wxT("HTTP://a/Exit"));
    Click(wxT("https://a/?q= disable:http://a/2"));
    EXPECT_EQ(opened, (std::vector<wxString>{"HTTP://a/Exit", "https://a/?q= disable:http://a/2"}));
    EXPECT_EQ(State("http://a/2"), "enabled");
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_TRUE(wxTopLevelWindows.Find(frame));
    // A disable carried out by mistake would have left its link on this stack.
    EXPECT_TRUE(frame->undoStack.empty());
}

TEST_F(ArticleWindow, LinksThatReadAsCommandsCannotBeClickedButCanBeDisabled) {
    Start(Line("exit", "quantum one") + Line("recall", "quantum two"));
    // The single "exit" link is the header's. The article with that link shows its title as plain
    // text, since a click on it would otherwise quit the program.
    EXPECT_EQ(CountLinks(Html(), wxT("exit")), 1);
    EXPECT_EQ(CountLinks(Html(), wxT("recall")), 1);
    EXPECT_TRUE(Text().Contains(wxT("quantum one [more] [email]"))) << Text();
    // With the prefix in front the target can no longer be taken for the command, so such an
    // article can still be removed from the page.
    Click(wxT("disable:exit"));
    EXPECT_EQ(State("exit"), "disabled");
    EXPECT_EQ(Rows(), (std::vector<wxString>{"recall"}));
}

TEST_F(ArticleWindow, QuitLinkQuitsLikeTheQuitButton) {
    Start(Line("http://a/1", "quantum"));
    // The change is made directly in memory, so the file can show "disabled" later only if
    // quitting saves the archive.
    frame->archive.Disable("http://a/1");
    // Kept for comparing addresses in the window list. The pointer must not be followed once the
    // window is gone.
    TestFrame* configuration = frame;
    Click(wxT("exit"));
    // The click ends the frame's life, so the fixture's pointer is cleared before anything else
    // can use it.
    frame = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(configuration); }));
    EXPECT_EQ(ReadFile("User/master.txt"), Line("http://a/1", "quantum", "disabled"));
    EXPECT_TRUE(FileExists("User/config.txt"));
}

TEST_F(ArticleWindow, ConfigureLinkShowsTheConfigurationWindow) {
    Start(Line("http://a/1", "quantum"));
    ShowWindow();
    const wxString before = Text();
    Click(wxT("configure"));
    EXPECT_TRUE(PumpUntil([&] { return frame->IsShown(); }));
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(Text(), before);
}

// The first wait shows that an update is asked for. Settling and comparing again shows that no
// second request follows it.
TEST_F(ArticleWindow, FetchLinkQueuesOneUpdate) {
    Start("");
    const int before = updateRequests;
    Click(wxT("fetch"));
    EXPECT_TRUE(PumpUntil([&] { return updateRequests == before + 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(updateRequests, before + 1);
}

TEST_F(ArticleWindow, DisableRemovesTheRowAndOffersUndoWithoutSaving) {
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "quantum two"));
    ShowWindow();
    // The file as it was before the click, compared at the end to show that a disable which leaves
    // other rows doesn't write the archive.
    const std::string saved = ReadFile("User/master.txt");
    EXPECT_EQ(CountLinks(Html(), wxT("undo")), 0);
    Click(wxT("disable:http://a/1"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2"}));
    EXPECT_EQ(CountLinks(Html(), wxT("undo")), 1);
    EXPECT_TRUE(Text().StartsWith(wxT("1 Filtered Articles (2 Archived)"))) << Text();
    EXPECT_EQ(State("http://a/1"), "disabled");
    EXPECT_EQ(frame->undoStack, wxArrayString(1, wxT("http://a/1")));
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(ReadFile("User/master.txt"), saved);
}

TEST_F(ArticleWindow, DisablingTheLastRowHidesTheWindowAndSavesTheArchive) {
    // The second record doesn't match the filter, so disabling the first empties the page although
    // two records stay archived.
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "unrelated"));
    ShowWindow();
    Click(wxT("disable:http://a/1"));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Text().StartsWith(wxT("0 Filtered Articles (2 Archived)"))) << Text();
    EXPECT_TRUE(PumpUntil([&] { return !window->IsShown(); }));
    EXPECT_EQ(ReadFile("User/master.txt"),
              Line("http://a/1", "quantum one", "disabled") + Line("http://a/2", "unrelated"));
}

TEST_F(ArticleWindow, UndoRestoresDisabledArticlesInReverseOrder) {
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "quantum two") +
          Line("http://a/3", "quantum three"));
    Click(wxT("disable:http://a/1"));
    Click(wxT("disable:http://a/3"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2"}));

    // The last article disabled comes back first: a/3 returns while a/1 stays disabled, and the
    // undo link remains because one entry is left.
    Click(wxT("undo"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2", "http://a/3"}));
    EXPECT_EQ(State("http://a/1"), "disabled");
    EXPECT_EQ(CountLinks(Html(), wxT("undo")), 1);

    Click(wxT("undo"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/2", "http://a/3"}));
    EXPECT_EQ(CountLinks(Html(), wxT("undo")), 0);
    EXPECT_TRUE(frame->undoStack.empty());
}

TEST_F(ArticleWindow, UndoOfAnArticleThatLeftTheArchiveStillPops) {
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "quantum two"));
    Click(wxT("disable:http://a/1"));
    // Puts a link the archive doesn't hold on top of the stack. One undo takes off that entry
    // alone, so a/1 is still waiting below it and still disabled.
    frame->undoStack.Add(wxT("http://gone/ "));
    Click(wxT("undo"));
    EXPECT_EQ(frame->undoStack, wxArrayString(1, wxT("http://a/1")));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2"}));
}

TEST_F(ArticleWindow, RecallBringsBackEveryDisabledArticle) {
    // The second article is disabled in the file already and so was never on the undo stack;
    // recall has to restore it along with a/3, disabled by a click.
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "quantum two", "disabled") +
          Line("http://a/3", "quantum three"));
    Click(wxT("disable:http://a/3"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1"}));
    Click(wxT("recall"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/2", "http://a/3"}));
    // Recall also empties the undo stack, so the header drops its undo link.
    EXPECT_EQ(CountLinks(Html(), wxT("undo")), 0);
    EXPECT_TRUE(frame->undoStack.empty());
}

TEST_F(ArticleWindow, ClosingHidesTheWindowAndSavesTheArchive) {
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "quantum two"));
    ShowWindow();
    Click(wxT("disable:http://a/1"));
    // Close hides the window instead of destroying it, which is why the same pointer can still be
    // used below.
    window->Close();
    EXPECT_TRUE(PumpUntil([&] { return !window->IsShown(); }));
    EXPECT_EQ(ReadFile("User/master.txt"),
              Line("http://a/1", "quantum one", "disabled") + Line("http://a/2", "quantum two"));
    // The window stays, ready to be shown again.
    EXPECT_TRUE(wxTopLevelWindows.Find(window));
    EXPECT_EQ(frame->articleWindow, window);
}

TEST_F(ArticleWindow, GettingTheFocusRefilters) {
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "magnet spin"));
    EXPECT_EQ(Rows().size(), 2u);
    // The frame's own focus event, and the HTML view's, which is the one GTK sends.
    frame->editFilter->ChangeValue(wxT("magnet"));
    // The focus events are sent straight to the handlers, so the test doesn't depend on the window
    // manager. The text was changed without an event, which leaves the focus as the cause of the
    // new rows.
    wxFocusEvent frameFocus(wxEVT_SET_FOCUS, window->GetId());
    frameFocus.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(frameFocus);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2"}));

    frame->editFilter->ChangeValue(wxT("one"));
    wxFocusEvent viewFocus(wxEVT_SET_FOCUS, Html()->GetId());
    viewFocus.SetEventObject(Html());
    Html()->GetEventHandler()->ProcessEvent(viewFocus);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1"}));
}

TEST_F(ArticleWindow, StartUpShowsTheLoadingPageThenTheArticlesOnce) {
    WriteUserFile("master.txt", Line("http://a/1", "quantum one"));
    // Returns while the archive is still being read, so the loading page can be examined before
    // the event loop goes on.
    StartFrameLoading();
    window = frame->articleWindow;
    EXPECT_EQ(frame->pageChanges, 1);
    EXPECT_NE(Text().Find(wxT("Loading the archive\u2026")), wxNOT_FOUND) << Text();
    EXPECT_TRUE(Rows().empty());
    ASSERT_TRUE(PumpUntil([&] { return !frame->archiveLoad; }));
    // Keeps the loop running a little longer, so that a surplus redraw after the load would show
    // up in the count.
    Pump(100);
    EXPECT_EQ(frame->pageChanges, 2);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1"}));
    EXPECT_EQ(Text().Find(wxT("Loading")), wxNOT_FOUND) << Text();
}

TEST_F(ArticleWindow, AFocusChangeWithNothingChangedKeepsThePage) {
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "quantum two"));
    ShowWindow();
    // Lets the events caused by showing the window pass before the page count is taken as the
    // starting point.
    Pump(100);
    const int changes = frame->pageChanges;
    const wxString before = Text();
    auto focus = [&] {
        wxFocusEvent viewFocus(wxEVT_SET_FOCUS, Html()->GetId());
        viewFocus.SetEventObject(Html());
        Html()->GetEventHandler()->ProcessEvent(viewFocus);
    };
    focus();
    focus();
    EXPECT_EQ(frame->pageChanges, changes);
    EXPECT_EQ(Text(), before);

    // The first click into the window: the focus, then the click, one page.
    focus();
    Click(wxT("disable:http://a/1"));
    // The focus before the click adds no page because nothing had changed; the disable accounts
    // for the one redraw.
    EXPECT_EQ(frame->pageChanges, changes + 1);
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/2"}));

    // A new mail address is a change: the next focus shows it.
    frame->editEmail->ChangeValue(wxT("other@example.org"));
    focus();
    EXPECT_EQ(frame->pageChanges, changes + 2);
    EXPECT_EQ(CountLinks(Html(), wxT("mailto:other@example.org?subject=quantum%20two"
                                     "&body=http%3A%2F%2Fa%2F2")),
              1);
}

TEST_F(ArticleWindow, UndoPutsTheArticleBackAtItsArchivePlace) {
    Start(Line("http://a/1", "quantum one") + Line("http://a/2", "unrelated") +
          Line("http://a/3", "quantum three") + Line("http://a/4", "quantum four", "disabled") +
          Line("http://a/5", "quantum five"));
    // Disabled in the order a/3, a/1, the articles come back as a/1, a/3. The second undo has to
    // put a/3 between the two rows shown, not at the end.
    Click(wxT("disable:http://a/3"));
    Click(wxT("disable:http://a/1"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/5"}));
    Click(wxT("undo"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/5"}));
    Click(wxT("undo"));
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/3", "http://a/5"}));
    // The fourth article was disabled in the file, so undo doesn't touch it: three rows out of
    // five records.
    EXPECT_TRUE(Text().StartsWith(wxT("3 Filtered Articles (5 Archived)"))) << Text();

    // Undone under an expression it does not satisfy, an article is enabled
    // but stays off the page.
    Click(wxT("disable:http://a/3"));
    frame->editFilter->ChangeValue(wxT("one|five"));
    // The title "quantum three" contains neither "one" nor "five", so the undo changes the state
    // without adding a row.
    Click(wxT("undo"));
    EXPECT_EQ(State("http://a/3"), "enabled");
    EXPECT_EQ(Rows(), (std::vector<wxString>{"http://a/1", "http://a/5"}));
}

TEST_F(ArticleWindow, RedrawingKeepsTheReadersPlace) {
    std::string master;
    for (int i = 0; i < 80; ++i) master += Line("http://a/" + std::to_string(i), "quantum");
    Start(master);
    ShowWindow();
    Html()->ScrollToRow(40);
    const size_t first = Html()->GetVisibleRowsBegin();
    // If the view were still at row 0, the comparison at the end would pass even after a jump to
    // the top.
    ASSERT_GT(first, 0u);
    // The page is rebuilt after every disable; the view must not jump to the top.
    Click(wxT("disable:http://a/60"));
    Pump(100);
    EXPECT_EQ(Html()->GetVisibleRowsBegin(), first);
}

// The real mouse and keyboard, through the X server: the page draws only
// the rows in view, so these find and reach them as a user does.
TEST_F(ArticleWindow, MouseAndKeysReachTheRowsInView) {
    std::string master;
    for (int i = 0; i < 80; ++i) master += Line("http://a/" + std::to_string(i), "quantum");
    Start(master);
    ShowWindow();
    Pump(300);
    // Takes screen coordinates and an X button number: 1 is the left button, 5 a notch of the
    // wheel downwards.
    auto click = [](const wxPoint& at, int button) {
        Shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
              " click " + std::to_string(button));
    };
    wxPoint at;
    ASSERT_TRUE(LinkOnScreen(Html(), wxT("http://a/1"), at));
    click(at, 1);
    EXPECT_TRUE(PumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened, (std::vector<wxString>{"http://a/1"}));
    // The position is looked up anew for each link, and it also stays in use for the wheel further
    // down.
    ASSERT_TRUE(LinkOnScreen(Html(), wxT("disable:http://a/2"), at));
    click(at, 1);
    EXPECT_TRUE(PumpUntil([&] { return State("http://a/2") == "disabled"; }));
    EXPECT_EQ(Rows().size(), 79u);

    // The wheel and Page Down move the page; Home brings back its top. A
    // notch moves a few lines, which may still be in the header.
    ASSERT_EQ(Html()->GetVisibleRowsBegin(), 0u);
    // Row 0 lying exactly at the top edge is the starting point: a small scroll may leave it the
    // first visible row and show only as a negative y.
    ASSERT_EQ(Html()->GetItemRect(0).y, 0);
    click(at, 5);
    EXPECT_TRUE(PumpUntil([&] { return Html()->GetVisibleRowsBegin() > 0 || Html()->GetItemRect(0).y < 0; }));
    // Goes back to the top so that the Page Down check starts from a known place; the focus is
    // needed because key presses go to the focused window.
    Html()->ScrollToRow(0);
    Html()->SetFocus();
    Pump(100);
    // Next is the X name of the Page Down key. Passing row 5 tells a page's move from the few
    // lines of a wheel notch.
    Shell("xdotool key Next");
    EXPECT_TRUE(PumpUntil([&] { return Html()->GetVisibleRowsBegin() > 5; }));
    Shell("xdotool key Home");
    EXPECT_TRUE(PumpUntil([&] { return Html()->GetVisibleRowsBegin() == 0; }));
}

}  // namespace
