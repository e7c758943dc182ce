// The settings file through the window's controls, adding and removing feeds,
// exporting and importing them as OPML,
// the archive-limit switch with answered and cancelled prompts, and how the
// window reports failed saves and unreadable list files.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "FakePrompts.h"
#include "FrameFixture.h"
#include "TestFrame.h"
#include "ids.h"

namespace {

namespace fs = std::filesystem;

// The full text of the question asked before the archive limit is switched on. It is compared
// whole, together with title and buttons, so a change of a single character in the window's
// wording has to be made here too.
const char kCareful[] =
    "Be careful! This option will automatically erase old articles from the (unfiltered) "
    "archives and cannot be undone, so you will never be able to search the archives "
    "again.\n\nEver.\n\nPlease double-check your limit value is sensible, and then NO "
    "COMPLAINING after you push 'yes'. Do you still want to enable this feature?";
// The message expected after a "yes" when there was an archive file to copy. Without that file the
// backup step is passed over, and this message must not appear.
const char kBackedUp[] =
    "I backed up the master archive 'User/master.txt' to 'User/master_backup.txt' anyway.";

// Base of the tests below, parameterised ones included. A test first writes the files the window
// is to find under "User", then calls Start, since the window reads them while starting. What it
// does with the controls afterwards is checked against both the frame and the files on disk.
class Settings : public FrameFixture {
protected:
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards and the
    // frame owns the fake from then on. The fake goes in after StartFrame has returned, so it
    // records the questions a test provokes and none from the start itself.
    TestFrame* Start() {
        StartFrame();
        auto fake = std::make_unique<FakePrompts>();
        prompts = fake.get();
        frame->prompts = std::move(fake);
        return frame;
    }
    // ProcessEvent runs the handler before it returns, so a test can look at rows, files and
    // recorded questions on the very next line. The window need not be shown for this.
    void Click(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // A choice from the feed list's context menu.
    void Menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // Goes through the click helper and not through the control's SetValue, which in wxWidgets
    // sends no event and so would change the box without asking anything.
    void SetLimitBox(bool checked) { ClickLimitBox(frame, checked); }
    std::vector<std::string> Rows() { return FeedListRows(frame); }
    std::string LogText() { return std::string(frame->memoLog->GetValue().utf8_str()); }
    // Builds the text of an archive file with five fields a line, numbered from 0: Archive(2)
    // holds the addresses ending in /0 and /1, and Archive(0) is empty. Addresses differ within
    // one call, but joining two results repeats them from /0 on.
    static std::string Archive(int records) {
        std::string bytes;
        for (int i = 0; i < records; ++i)
            bytes += "http://127.0.0.1/" + std::to_string(i) + "|t|d|c|enabled\n";
        return bytes;
    }

    // Not owned: the frame holds the object. After QuitFrame a test has to call Start again before
    // it uses this pointer, which then points to a new fake with nothing recorded.
    FakePrompts* prompts = nullptr;
};

// ---- The settings file --------------------------------------------------------

TEST_F(Settings, ClosingTheWindowWritesTheControlsAndTheNextStartReadsThem) {
    Start();
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the "b" and "e" of "ber" are hex digits. The percent sign, the "|" and the "+" must come
    // back unchanged as well.
    frame->editFilter->ChangeValue(wxString::FromUTF8("50% \xC3\xBC" "ber|spin+x"));
    frame->editReject->ChangeValue(wxT(""));
    frame->editEmail->ChangeValue(wxT("me@127.0.0.1"));
    frame->checkBoxTitle->SetValue(false);
    frame->checkBoxCreator->SetValue(false);
    // SetValue sends no checkbox event, so the limit is switched on here without the warning
    // question and without an answer being prepared for it.
    frame->checkBoxLimit->SetValue(true);
    frame->spinLimit->SetValue(2500);
    frame->Close();
    // Closing hides the window and writes the settings, but the frame object stays usable until
    // QuitFrame. That is why the file can already be checked here.
    EXPECT_FALSE(frame->IsShown());
    // The format is one value a line: filter, reject, e-mail, then title, description, creator and
    // limit as 0 or 1, then the limit value, with no line end after it. The empty reject text
    // keeps its empty line, as dropping it would move every later value up by one.
    EXPECT_EQ(ReadFile("User/config.txt"),
              "50% \xC3\xBC" "ber|spin+x\n\nme@127.0.0.1\n0\n1\n0\n1\n2500");

    QuitFrame();
    Start();
    EXPECT_EQ(frame->editFilter->GetValue(), wxString::FromUTF8("50% \xC3\xBC" "ber|spin+x"));
    EXPECT_EQ(frame->editReject->GetValue(), wxT(""));
    EXPECT_EQ(frame->editEmail->GetValue(), wxT("me@127.0.0.1"));
    EXPECT_FALSE(frame->checkBoxTitle->IsChecked());
    EXPECT_TRUE(frame->checkBoxDescription->IsChecked());
    EXPECT_FALSE(frame->checkBoxCreator->IsChecked());
    EXPECT_TRUE(frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->spinLimit->GetValue(), 2500);
}

TEST_F(Settings, MalformedLinesUncheckAndLeaveTheLimitAlone) {
    // Blanks after a value are accepted, so "1 \t" checks the title box. A blank in front is not,
    // so " 1" leaves the description unchecked, and "yes" and the empty line uncheck creator and
    // limit. "abc" is no number, so the limit stays at 10000. The "\r" of each line end must not
    // end up in the texts.
    WriteUserFile("config.txt", "inc\r\nrej\r\nmail\r\n1 \t\r\n 1\r\nyes\r\n\r\nabc");
    Start();
    EXPECT_EQ(frame->editFilter->GetValue(), wxT("inc"));
    EXPECT_EQ(frame->editEmail->GetValue(), wxT("mail"));
    EXPECT_TRUE(frame->checkBoxTitle->IsChecked());
    EXPECT_FALSE(frame->checkBoxDescription->IsChecked());
    EXPECT_FALSE(frame->checkBoxCreator->IsChecked());
    EXPECT_FALSE(frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->spinLimit->GetValue(), 10000);
}

TEST_F(Settings, ThreeLineFileSetsTheTextsAndUnchecksEveryBox) {
    // Missing switch lines count as off. That differs from having no file at all, where title,
    // description and creator start checked and only the limit is off. The limit value keeps its
    // 10000 in both cases.
    WriteUserFile("config.txt", "a\nb\nc");
    Start();
    EXPECT_EQ(frame->editReject->GetValue(), wxT("b"));
    EXPECT_FALSE(frame->checkBoxTitle->IsChecked() || frame->checkBoxDescription->IsChecked() ||
                 frame->checkBoxCreator->IsChecked() || frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->spinLimit->GetValue(), 10000);
}

// Each line of "User/config.txt", as the file holds it.
std::vector<std::string> ConfigLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile("User/config.txt"));
    // getline yields a last line that has no line end, and adds no empty line when the file does
    // end in one. The count therefore matches the number of values: eight for a complete settings
    // file.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Settings, PastedLineBreaksNeverReachTheSettingsFile) {
    Start();
    // Focus and paste go through the real controls and the system clipboard, so the window has to
    // be on screen before the first paste.
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShown(); }));
    // Pasted the way a user does it: the text on the clipboard, then the
    // field's own paste.
    const std::vector<std::pair<wxTextCtrl*, std::string>> pastes = {
        {frame->editEmail, "me@example.org\n"}, {frame->editFilter, "a\nb"},
        {frame->editReject, "x\r\ny"}};
    for (const auto& [field, text] : pastes) {
        ASSERT_TRUE(wxTheClipboard->Open());
        // SetData takes ownership of the data object, so it must not be deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        wxTheClipboard->Close();
        field->SetFocus();
        // Selecting everything makes the paste replace the text the field started with. Without it
        // the exact comparisons below would also see the old text.
        field->SelectAll();
        field->Paste();
        // Lets pending events be handled before the next round puts other text on the clipboard.
        Pump(100);
    }
    // A line break turns into one blank, and "\r\n" counts as one break: "x\r\ny" gives "x y" with
    // a single blank. The break at the end of the address also leaves its blank, which is then
    // saved as part of the value.
    EXPECT_EQ(frame->editEmail->GetValue(), wxT("me@example.org "));
    EXPECT_EQ(frame->editFilter->GetValue(), wxT("a b"));
    EXPECT_EQ(frame->editReject->GetValue(), wxT("x y"));
    frame->Close();
    EXPECT_EQ(ConfigLines(), (std::vector<std::string>{"a b", "x y", "me@example.org ", "1", "1",
                                                       "1", "0", "10000"}));
}

TEST_F(Settings, ASettingsFileShiftedByALineBreakNeitherSwitchesTheLimitOnNorTrims) {
    // What an earlier version wrote after "me@example.org\n" was pasted into
    // E-mail: every later setting one line down, the limit switch reading
    // the creator's 1 and the limit the switch's 0.
    WriteUserFile("config.txt", "quantum\nupdated\nme@example.org\n\n1\n1\n1\n0\n10000");
    WriteUserFile("master.txt", Archive(1000));
    Start();
    EXPECT_FALSE(frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->archive.GetCount(), 1000);
    const std::string log = LogText();
    EXPECT_NE(log.find("'User/config.txt' is not as Quillane writes it: line 4 (\"\") is neither "
                       "0 nor 1, ignored; line 8 (\"0\") is outside 100 to 1000000, taken as 100; "
                       "line 9 (\"10000\") is one line too many, ignored; line 7 (\"1\") ignored, "
                       "so the archive limit stays off and nothing is trimmed."),
              std::string::npos)
        << log;
    QuitFrame();
    // The file is read after QuitFrame, because the archive is saved on the way out. A trim that
    // had happened in memory would show up on disk only now.
    EXPECT_EQ(ReadFile("User/master.txt"), Archive(1000));
    // The surplus ninth line is gone after the save, so the next start finds a file of the regular
    // length.
    EXPECT_EQ(ConfigLines().size(), 8u);
}

// One unusable value for the eighth settings line. "line" is the text as it stands in the file,
// which also appears quoted in the log, and "spin" is the nearest allowed value, 100 or 1000000.
struct OutOfRangeCase {
    const char* name;
    const char* line;
    int spin;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OutOfRangeCase. Failures then show the case's name in place of its raw bytes.
void PrintTo(const OutOfRangeCase& c, std::ostream* os) { *os << c.name; }

class OutOfRangeLimit : public Settings, public testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(OutOfRangeLimit, IsClampedLoggedAndTrimsNothing) {
    const OutOfRangeCase& c = GetParam();
    // The seventh line is 1, so the file asks for the limit to be on. The value in the eighth line
    // alone is what makes the window leave it off.
    WriteUserFile("config.txt", std::string("q\nr\nm\n1\n1\n1\n1\n") + c.line);
    WriteUserFile("master.txt", Archive(1000));
    Start();
    EXPECT_EQ(frame->spinLimit->GetValue(), c.spin);
    EXPECT_FALSE(frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->archive.GetCount(), 1000);
    EXPECT_NE(LogText().find(std::string("line 8 (\"") + c.line + "\") is outside 100 to 1000000, "
                             "taken as " + std::to_string(c.spin)),
              std::string::npos)
        << LogText();
    // Filtering again shows that the trim was not merely put off from the start to the next run.
    frame->FilterAndShow();
    EXPECT_EQ(frame->archive.GetCount(), 1000);
}

// 2147483648 is 2^31, one more than a 32-bit int holds. 4294967396 is 2^32 + 100, so cutting it to
// 32 bits would give 100, a value in range that would pass unnoticed and trim the archive. The
// last number does not fit into 64 bits either, so the conversion itself overflows and must still
// end at the upper bound.
INSTANTIATE_TEST_SUITE_P(
    Lines, OutOfRangeLimit,
    testing::Values(OutOfRangeCase{"past_the_largest_int", "2147483648", 1000000},
                    OutOfRangeCase{"wraps_to_100_as_an_int", "4294967396", 1000000},
                    OutOfRangeCase{"negative", "-1", 100},
                    OutOfRangeCase{"too_long_for_any_integer", "99999999999999999999999", 1000000}),
    [](const testing::TestParamInfo<OutOfRangeCase>& info) { return info.param.name; });

// ---- Adding and removing feeds ------------------------------------------------------

struct AddCase {
    // One run of the "new feed" button. "answers" are handed out in order and an empty one stands
    // for a cancelled prompt. "questions" says how many prompts must have been shown; it may be at
    // most 2, as the test takes that many from a list of two.
    const char* name;
    std::deque<std::string> answers;
    size_t questions;
    std::vector<std::string> rows;
    std::string file;
};

class AddFeed : public Settings, public testing::WithParamInterface<AddCase> {};

// "\r\n" in the starting file shows whether the handler rewrote it.
const char kOneFeed[] = "http://127.0.0.1:9/a.xml|first\r\n";

TEST_P(AddFeed, KeepsListBoxAndFeedFileInStep) {
    const AddCase& c = GetParam();
    WriteUserFile("feeds.txt", kOneFeed);
    Start();
    prompts->texts = c.answers;
    Click(ID_BUTTONNEWFEED);
    const std::vector<FakePrompts::Question> questions = {
        {"Enter the feed's URL:", "Feed URL", 0},
        {"Enter a short name describing this feed:", "Feed Name", 0}};
    // Comparing the whole list also catches a prompt too many, for example a name asked for after
    // the address was cancelled.
    EXPECT_EQ(prompts->asked,
              std::vector<FakePrompts::Question>(questions.begin(), questions.begin() + c.questions));
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(ReadFile("User/feeds.txt"), c.file);
    // Rows and feeds correspond one to one. Removing works by row number, so a feed without a row
    // would make a later removal hit the wrong one.
    EXPECT_EQ(frame->feeds.GetCount(), static_cast<int>(c.rows.size()));
}

// The cases that add nothing expect the starting file byte for byte, "\r\n" included; the others
// expect all lines rewritten with "\n". The over-long address has 19 + 8192 = 8211 bytes and is
// refused before a name is asked for, hence one question. A "|" separates address and name in the
// file, so it becomes %7C in an address and a blank in a name: "x|y" is shown and saved as "x y".
INSTANTIATE_TEST_SUITE_P(
    Answers, AddFeed,
    testing::Values(
        AddCase{"cancelled_url_asks_nothing_more", {""}, 1, {"first"}, kOneFeed},
        AddCase{"empty_name_drops_the_url", {"http://127.0.0.1:9/b.xml", ""}, 2, {"first"}, kOneFeed},
        AddCase{"feed_goes_to_the_end", {"http://127.0.0.1:9/b.xml", "second"}, 2,
                {"first", "second"},
                "http://127.0.0.1:9/a.xml|first\nhttp://127.0.0.1:9/b.xml|second\n"},
        AddCase{"same_url_twice_gives_two_rows", {"http://127.0.0.1:9/a.xml", "again"}, 2,
                {"first", "again"},
                "http://127.0.0.1:9/a.xml|first\nhttp://127.0.0.1:9/a.xml|again\n"},
        // The address in the form its line keeps: blanks and "|" percent-encoded.
        AddCase{"answers_taken_as_typed", {" http://127.0.0.1:9/b c|d.xml", " b "}, 2,
                {"first", " b "},
                "http://127.0.0.1:9/a.xml|first\n%20http://127.0.0.1:9/b%20c%7Cd.xml| b \n"},
        AddCase{"an_address_longer_than_8_KiB_is_refused",
                {"http://127.0.0.1:9/" + std::string(8192, 'a'), "long"}, 1, {"first"}, kOneFeed},
        AddCase{"bar_in_name_shown_as_saved", {"http://127.0.0.1:9/b.xml", "x|y"}, 2,
                {"first", "x y"},
                "http://127.0.0.1:9/a.xml|first\nhttp://127.0.0.1:9/b.xml|x y\n"}),
    [](const testing::TestParamInfo<AddCase>& info) { return info.param.name; });

const char kThreeFeeds[] =
    "http://127.0.0.1:9/a.xml|a\r\nhttp://127.0.0.1:9/b.xml|b\r\nhttp://127.0.0.1:9/c.xml|c\r\n";

TEST_F(Settings, RemovingTheSelectedRowKeepsTheOthersInOrder) {
    WriteUserFile("feeds.txt", kThreeFeeds);
    Start();
    frame->listBoxFeeds->SetSelection(1);
    Click(ID_BUTTONREMOVEFEED);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "c"}));
    // No row is selected after a removal, so a second click on the button does not take away the
    // neighbour as well.
    EXPECT_EQ(frame->listBoxFeeds->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a.xml|a\nhttp://127.0.0.1:9/c.xml|c\n");
    EXPECT_TRUE(prompts->asked.empty());
}

TEST_F(Settings, RemovingWithoutASelectionOnlyLogsAtDebugLevelAndWritesNothing) {
    WriteUserFile("feeds.txt", kThreeFeeds);
    Start();
    // The message is logged at debug level, so the box has to be checked before the click.
    frame->checkBoxDebug->SetValue(true);
    Click(ID_BUTTONREMOVEFEED);
    EXPECT_NE(LogText().find(": Can't remove: No feed selected!\n"), std::string::npos);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "c"}));
    // Not even rewritten: the "\r\n" line ends are still there.
    EXPECT_EQ(ReadFile("User/feeds.txt"), kThreeFeeds);
}

// A feed list edited by hand: a comment, a URL without a name, a line with
// two "|", an empty line, in the old 8-bit encoding here and there.
const char kHandEdited[] =
    "# physics\r\n"
    "http://127.0.0.1:9/a.xml|a\r\n"
    "http://127.0.0.1:9/nameless.xml\r\n"
    "http://127.0.0.1:9/b.xml|b\r\n"
    "\r\n"
    "http://127.0.0.1:9/c.xml|c|extra\r\n"
    "# \xDC" "bersicht\r\n"
    "http://127.0.0.1:9/d.xml|d\r\n";

TEST_F(Settings, FeedLinesTheListDoesNotShowSurviveAddingAndRemoving) {
    WriteUserFile("feeds.txt", kHandEdited);
    Start();
    // Of the eight lines, 2, 4 and 8 are feeds. The nameless address, the line with two "|", the
    // empty line and both comments get no row but have to be carried along in their places.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "d"}));
    const std::string skipped = "'User/feeds.txt': lines 1, 3, 5, 6, 7 are no feeds";
    EXPECT_NE(LogText().find(skipped), std::string::npos) << LogText();

    // Remove with nothing selected writes nothing at all.
    Click(ID_BUTTONREMOVEFEED);
    EXPECT_EQ(ReadFile("User/feeds.txt"), kHandEdited);

    prompts->texts = {"http://127.0.0.1:9/e.xml", "e"};
    Click(ID_BUTTONNEWFEED);
    // The new feed goes after the last line, and the rewrite unifies the encoding: the single byte
    // DC becomes the UTF-8 pair C3 9C, while the lines themselves keep their order.
    EXPECT_EQ(ReadFile("User/feeds.txt"),
              "# physics\n"
              "http://127.0.0.1:9/a.xml|a\n"
              "http://127.0.0.1:9/nameless.xml\n"
              "http://127.0.0.1:9/b.xml|b\n"
              "\n"
              "http://127.0.0.1:9/c.xml|c|extra\n"
              "# \xC3\x9C" "bersicht\n"
              "http://127.0.0.1:9/d.xml|d\n"
              "http://127.0.0.1:9/e.xml|e\n");

    // Removing "b" keeps the lines that stood before it, before the next feed.
    frame->listBoxFeeds->SetSelection(1);
    // After "b" is gone the rows are "a", "d", "e", so row 0 in the next step is "a". It has to be
    // selected anew because the removal cleared the selection.
    Click(ID_BUTTONREMOVEFEED);
    frame->listBoxFeeds->SetSelection(0);
    Click(ID_BUTTONREMOVEFEED);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(ReadFile("User/feeds.txt"),
              "# physics\n"
              "http://127.0.0.1:9/nameless.xml\n"
              "\n"
              "http://127.0.0.1:9/c.xml|c|extra\n"
              "# \xC3\x9C" "bersicht\n"
              "http://127.0.0.1:9/d.xml|d\n"
              "http://127.0.0.1:9/e.xml|e\n");

    // Said once, at start-up only.
    const std::string log = LogText();
    // The first and last position are equal only when the text occurs once, given that the check
    // after the start has already found it.
    EXPECT_EQ(log.find(skipped), log.rfind(skipped));
    QuitFrame();
    Start();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"d", "e"}));
}

TEST_F(Settings, FirstStartWritesTheExampleFeedList) {
    Start();
    const std::string feeds = ReadFile("User/feeds.txt");
    EXPECT_NE(feeds.find("|cond-mat\n"), std::string::npos);
    EXPECT_NE(feeds.find("|prl\n"), std::string::npos);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"cond-mat", "prl"}));
    struct stat st;
    ASSERT_EQ(stat("User/feeds.txt", &st), 0);
    // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the expected mode is 0644; a file created with tighter rights than an ordinary new file
    // would fail here.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// ---- OPML export and import ----------------------------------------------------

TEST_F(Settings, ExportedFeedsImportIntoAnEmptyListAsTheyWere) {
    // The lines cover what the XML has to escape ("&" and "<" in address and name), a name outside
    // ASCII, and an entry that is exported but must be turned down on import.
    const std::string list = "http://127.0.0.1:9/a.xml?x=1&y=2|Alpha & <Beta>\n"
                             "https://127.0.0.1:9/b|\xC3\x9C" "bersicht\n"
                             "feeds/local.xml|odd\n";
    WriteUserFile("feeds.txt", list);
    Start();
    const std::string opml = workDir + "/out/feeds.opml";
    fs::create_directories(workDir + "/out");
    prompts->files = {opml};
    Menu(ID_MENUEXPORTOPML);
    EXPECT_NE(ReadFile(opml).find("<opml version=\"2.0\">"), std::string::npos);
    EXPECT_NE(LogText().find("Exported 3 feeds to '" + opml + "'."), std::string::npos);
    QuitFrame();

    // An empty file is not a missing one: with none at all the window would write its two example
    // feeds, and the rows below would include them.
    WriteUserFile("feeds.txt", "");
    Start();
    prompts->files = {opml};
    prompts->buttons = {wxOK};
    Menu(ID_MENUIMPORTOPML);
    // A path is no address a feed list takes from another program.
    EXPECT_EQ(ReadFile("User/feeds.txt"), list.substr(0, list.find("feeds/local.xml")));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha & <Beta>", "\xC3\x9C" "bersicht"}));
    const std::string report = "Imported 2 feeds from '" + opml +
                               "'; skipped 0 that were already listed or had no address. Not "
                               "imported, as only http, https and ftp addresses of at most 8192 "
                               "bytes are fetched (1): feeds/local.xml.";
    EXPECT_EQ(prompts->asked.back(),
              (FakePrompts::Question{report, "Import", wxOK | wxICON_INFORMATION}));
    // The fake records file choosers among the questions too, so the chooser is the first entry
    // and the report the last.
    EXPECT_EQ(prompts->asked.front(), (FakePrompts::Question{"Import feeds from OPML", "open", 0}));
}

TEST_F(Settings, ImportAddsOnlyFeedsNotListedYet) {
    WriteUserFile("feeds.txt", "http://127.0.0.1:9/a|a\n");
    Start();
    // The first outline is skipped because of its address alone, although its name differs; typing
    // a listed address by hand does add a second row. The second outline has both attributes, and
    // title wins over text. Its "|" becomes a blank between two others, giving three in "New
    // one".
    WriteFile("in.opml",
              "<opml version=\"1.0\"><body><outline text=\"A again\" xmlUrl=\"http://127.0.0.1:9/a\"/>"
              "<outline title=\"New | one\" text=\"ignored\" xmlUrl=\"http://127.0.0.1:9/n\"/>"
              "</body></opml>");
    prompts->files = {workDir + "/in.opml"};
    prompts->buttons = {wxOK};
    Menu(ID_MENUIMPORTOPML);
    EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a|a\nhttp://127.0.0.1:9/n|New   one\n");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "New   one"}));
    EXPECT_NE(prompts->asked.back().message.find("Imported 1 feeds from"), std::string::npos);
    EXPECT_NE(prompts->asked.back().message.find("skipped 1 that"), std::string::npos);
}

TEST_F(Settings, AnImportOfMoreThanThreeHundredFeedsAsksFirst) {
    WriteUserFile("feeds.txt", "http://127.0.0.1:9/a|a\n");
    Start();
    std::string outlines;
    // The addresses f0 to f300 differ from each other and from the listed one, so all 301 count as
    // new, one more than is imported without asking.
    for (int i = 0; i < 301; ++i)
        outlines += "<outline text=\"f" + std::to_string(i) + "\" xmlUrl=\"http://127.0.0.1:9/f" +
                    std::to_string(i) + "\"/>";
    WriteFile("many.opml", "<opml version=\"2.0\"><body>" + outlines + "</body></opml>");
    const std::string question = "'" + workDir + "/many.opml' lists 301 feeds that are not in "
                                 "the feed list yet. Add them all?";
    // wxNO_DEFAULT preselects "No", so pressing Enter does not add hundreds of feeds.
    const long style = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION;

    prompts->files = {workDir + "/many.opml"};
    prompts->buttons = {wxNO};
    Menu(ID_MENUIMPORTOPML);
    // The question is the last entry, so a refusal brings up no further message; the log alone
    // tells that nothing was added.
    EXPECT_EQ(prompts->asked.back(), (FakePrompts::Question{question, "Import", style}));
    EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a|a\n");
    EXPECT_EQ(Rows(), std::vector<std::string>{"a"});
    EXPECT_NE(LogText().find("the 301 new feeds it lists were not added."), std::string::npos);

    prompts->files = {workDir + "/many.opml"};
    // Two answers this time: the first for the question, the second for the report that follows
    // the import. The row count then is the 1 feed from before plus 301.
    prompts->buttons = {wxYES, wxOK};
    Menu(ID_MENUIMPORTOPML);
    EXPECT_EQ(Rows().size(), 302u);
    EXPECT_NE(prompts->asked.back().message.find("Imported 301 feeds from"), std::string::npos);
}

TEST_F(Settings, AMalformedOrMissingFileIsRefusedAndTheFeedListStaysAsItWas) {
    const std::string list = "http://127.0.0.1:9/a|a\n# kept as it is\n";
    WriteUserFile("feeds.txt", list);
    Start();
    WriteFile("bad.opml", "<opml><body>\n<outline xmlUrl=\"http://127.0.0.1:9/n\" text=\"n\">\n</body></opml>");
    const struct {
        std::string file;
        std::string why;
    } cases[] = {{workDir + "/bad.opml", "mismatched tag at line 3"},
                 {workDir + "/missing.opml", "No such file or directory"}};
    for (const auto& c : cases) {
        prompts->files = {c.file};
        prompts->buttons = {wxOK};
        Menu(ID_MENUIMPORTOPML);
        EXPECT_EQ(prompts->asked.back(),
                  (FakePrompts::Question{"Could not import feeds from '" + c.file + "': " + c.why +
                                             ". The feed list was not changed.",
                                         "Import failed", wxOK | wxICON_ERROR}));
    }
    EXPECT_EQ(ReadFile("User/feeds.txt"), list);
    EXPECT_EQ(Rows(), std::vector<std::string>{"a"});
}

TEST_F(Settings, CancellingTheFileChooserDoesNothing) {
    WriteUserFile("feeds.txt", "http://127.0.0.1:9/a|a\n");
    Start();
    // One empty answer for each chooser; an empty path means that it was cancelled.
    prompts->files = {"", ""};
    Menu(ID_MENUEXPORTOPML);
    Menu(ID_MENUIMPORTOPML);
    EXPECT_EQ(prompts->asked.size(), 2u);  // the two choosers, no message
    EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a|a\n");
}

// ---- The archive limit switch ---------------------------------------------------------

struct LimitCase {
    // One answer to the warning. "masterOnDisk" says whether the archive file still exists when
    // the box is checked, "checked" how the box ends up, and "backup" whether the copy is made and
    // announced.
    const char* name;
    std::deque<int> buttons;
    bool masterOnDisk;
    bool checked;
    bool backup;
    int articles;  // in the archive afterwards (150 loaded, limit 100)
};

class LimitSwitch : public Settings, public testing::WithParamInterface<LimitCase> {};

TEST_P(LimitSwitch, AsksBacksUpAndTrimsOnlyOnYes) {
    const LimitCase& c = GetParam();
    WriteUserFile("master.txt", Archive(150));
    // An older backup lies there beforehand, so the test can tell a replaced one from one left
    // alone.
    WriteUserFile("master_backup.txt", "an older backup\n");
    Start();
    // The limit is set before the box is checked, because a "yes" trims at once to the value
    // standing there: 150 records become 100.
    frame->spinLimit->SetValue(100);
    // Deleted only after the start, so the 150 records are in memory but there is nothing to copy.
    if (!c.masterOnDisk) fs::remove("User/master.txt");
    prompts->buttons = c.buttons;
    SetLimitBox(true);

    std::vector<FakePrompts::Question> expected = {{kCareful, "Careful!", wxYES_NO | wxCENTRE}};
    if (c.backup) expected.push_back({kBackedUp, "YOU delete it.", wxOK | wxCENTRE});
    EXPECT_EQ(prompts->asked, expected);
    EXPECT_EQ(frame->checkBoxLimit->IsChecked(), c.checked);
    // The backup holds all 150 records although only 100 remain in memory, so it must be taken
    // from the file before a save can shorten it.
    EXPECT_EQ(ReadFile("User/master_backup.txt"), c.backup ? Archive(150) : "an older backup\n");
    EXPECT_EQ(frame->archive.GetCount(), c.articles);
}

// Any answer other than wxYES here leaves box, archive and old backup as they were. In the last
// case a missing file prevents the copy but not the trim, and the message about the backup stays
// away.
INSTANTIATE_TEST_SUITE_P(
    Answers, LimitSwitch,
    testing::Values(LimitCase{"no_unchecks_and_keeps_everything", {wxNO}, true, false, false, 150},
                    LimitCase{"closed_box_counts_as_no", {wxCANCEL}, true, false, false, 150},
                    LimitCase{"yes_backs_up_then_trims", {wxYES, wxOK}, true, true, true, 100},
                    LimitCase{"yes_without_archive_file_still_trims", {wxYES}, false, true, false, 100}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST_F(Settings, UncheckingTheLimitAsksNothingAndBringsNothingBack) {
    WriteUserFile("master.txt", Archive(150));
    WriteUserFile("config.txt", "a\nb\nc\n1\n1\n1\n1\n100");
    Start();
    // The limit from the settings file is applied during the start, cutting 150 records to 100.
    // This has to hold first, or the count after unchecking would prove nothing.
    ASSERT_EQ(frame->archive.GetCount(), 100);
    SetLimitBox(false);
    EXPECT_TRUE(prompts->asked.empty());
    EXPECT_FALSE(frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->archive.GetCount(), 100);
}

// ---- Failures --------------------------------------------------------------------

TEST_F(Settings, FailedSavesKeepEveryFileAndSayWhichInTheLog) {
    WriteUserFile("master.txt", Archive(3));
    WriteUserFile("feeds.txt", kOneFeed);
    WriteUserFile("config.txt", "a\nb\nc\n1\n1\n1\n0\n500");
    Start();
    // The extra records and the 5000-character filter make archive and settings far larger than
    // the 64 bytes allowed below, so each of these saves runs into the limit.
    for (int i = 0; i < 500; ++i)
        frame->archive.Append("http://127.0.0.1/new" + std::to_string(i), "t", "d", "c", "enabled");
    frame->editFilter->ChangeValue(wxString(wxT('x'), 5000));

    // A file-size limit stands in for a full disk; SIGXFSZ would end the test.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With the signal ignored, a write past the limit fails with an error the window can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. The limit holds for the whole process, so no ASSERT stands between here and its
    // reset: an early return would leave it in force for later tests.
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    frame->SaveArchive();
    frame->Close();
    // The new line alone has 58 + 7 = 65 bytes before its line end, so the feed list cannot fit
    // into 64 bytes either.
    prompts->texts = {"http://127.0.0.1:9/a-rather-long-address-of-a-new-feed.xml", "second"};
    Click(ID_BUTTONNEWFEED);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadFile("User/master.txt"), Archive(3));
    EXPECT_EQ(ReadFile("User/feeds.txt"), kOneFeed);
    EXPECT_EQ(ReadFile("User/config.txt"), "a\nb\nc\n1\n1\n1\n0\n500");
    const std::string log = LogText();
    for (const char* name : {"User/master.txt", "User/config.txt", "User/feeds.txt"})
        EXPECT_NE(log.find(std::string(": Could not write '") + name + "'"), std::string::npos)
            << name << " in " << log;
    // The new feed stays in the list although it could not be saved; the failure concerns the file
    // and not what is in memory.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"first", "second"}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("User")) left.push_back(e.path().filename());
    // Directory order is unspecified, hence the sorting. The exact list also shows that the failed
    // saves left no half-written files behind.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"config.txt", "feeds.txt", "master.txt"}));
}

// The names a file was moved aside to.
std::vector<std::string> AsideCopies(const std::string& tag) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("User")) {
        const std::string name = e.path().filename();
        // rfind with position 0 tests only the start of the name. What follows the tag is not
        // fixed, so callers get the full names, and "master_backup.txt" does not match because of
        // its underscore.
        if (name.rfind("master-" + tag + "-", 0) == 0) found.push_back("User/" + name);
    }
    return found;
}

TEST_F(Settings, UnreadableArchiveIsMovedAsideBeforeAnySave) {
    // A directory in the archive's place cannot be read as a file, not even by root, for whom
    // missing read permission would be no obstacle. It can still be renamed like a file.
    fs::create_directories("User/master.txt");
    WriteFile("User/master.txt/inside", "the user's bytes");
    Start();
    const std::vector<std::string> aside = AsideCopies("unreadable");
    ASSERT_EQ(aside.size(), 1u);
    const std::string log = LogText();
    EXPECT_NE(log.find(": Could not read 'User/master.txt' ("), std::string::npos) << log;
    EXPECT_NE(log.find("kept as '" + aside[0] + "'"), std::string::npos) << log;
    EXPECT_EQ(frame->archive.GetCount(), 0);
    QuitFrame();
    EXPECT_EQ(ReadFile(aside[0] + "/inside"), "the user's bytes");
    // The save on quitting created a new archive under the freed name and did not touch the one
    // moved aside.
    EXPECT_TRUE(fs::is_regular_file("User/master.txt"));
}

TEST_F(Settings, DamagedArchiveKeepsItsGoodLinesAndTheOriginalBytes) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; as a plain literal the text would end at the first one.
    // Two good lines, the damaged one and one more good line leave 3 records, although the last
    // repeats the address of the first.
    const std::string original = Archive(2) + "http://127.0.0.1/x|t|\0\0\0\0\0\n"s + Archive(1);
    WriteUserFile("master.txt", original);
    Start();
    EXPECT_EQ(frame->archive.GetCount(), 3);
    const std::vector<std::string> aside = AsideCopies("damaged");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), original);
    EXPECT_NE(LogText().find(": 'User/master.txt' has 1 damaged line (bytes that are no text), left out of the archive."), std::string::npos);
    QuitFrame();
    EXPECT_EQ(ReadFile("User/master.txt"), Archive(2) + Archive(1));
}

TEST_F(Settings, ArchiveLinkIntoAMissingDriveIsKeptAndNeverReplaced) {
    // "User/master.txt" is a link onto a drive that is not mounted.
    const std::string drive = workDir + "/drive";
    fs::create_directories("User");
    fs::create_symlink(drive + "/master.txt", "User/master.txt");
    Start();
    EXPECT_EQ(frame->archive.GetCount(), 0);
    const std::vector<std::string> aside = AsideCopies("unreadable");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(LogText().find(": Could not read 'User/master.txt' (it is a symbolic link to '" +
                             drive + "/master.txt', which does not exist); the archive starts "
                             "empty. The original file was kept as '" + aside[0] + "'."),
              std::string::npos)
        << LogText();
    // Gives the save something to write, so that it has to show where the archive goes now that
    // the link has been moved.
    frame->archive.Append("http://127.0.0.1/new", "t", "d", "c", "enabled");
    QuitFrame();
    // The link is still a link to the same place, and nothing was written there.
    EXPECT_TRUE(fs::is_symlink(aside[0]));
    // read_symlink looks at the link itself, while fs::exists follows links. Together the checks
    // show an unchanged target and that no save created the missing directory.
    EXPECT_EQ(fs::read_symlink(aside[0]), drive + "/master.txt");
    EXPECT_FALSE(fs::exists(drive));
    EXPECT_EQ(ReadFile("User/master.txt"), "http://127.0.0.1/new|t|d|c|enabled\n");
    // When the drive is back, the archive is there behind the kept link.
    fs::create_directories(drive);
    WriteFile(drive + "/master.txt", Archive(3));
    EXPECT_EQ(ReadFile(aside[0]), Archive(3));
}

TEST_F(Settings, SavesGoThroughALinkToItsTarget) {
    const std::string drive = workDir + "/drive";
    fs::create_directories(drive);
    WriteFile(drive + "/master.txt", Archive(2));
    fs::create_directories("User");
    fs::create_symlink(drive + "/master.txt", "User/master.txt");
    Start();
    EXPECT_EQ(frame->archive.GetCount(), 2);
    // Changes one record so that the save on quitting leaves a visible trace in the target.
    // Renaming a new file over the link would lose the link, and the archive on the drive would
    // stay old.
    frame->archive.Disable("http://127.0.0.1/0");
    QuitFrame();
    EXPECT_TRUE(fs::is_symlink("User/master.txt"));
    EXPECT_EQ(ReadFile(drive + "/master.txt"),
              "http://127.0.0.1/0|t|d|c|disabled\nhttp://127.0.0.1/1|t|d|c|enabled\n");
}

TEST_F(Settings, ArchiveThatCannotBeMovedAsideIsNeverOverwritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start the window as another user";
    using namespace std::string_literals;
    const std::string original = Archive(2) + "\0\0\0\0\n"s;
    WriteUserFile("master.txt", original);
    WriteUserFile("feeds.txt", kOneFeed);
    // Started as a user who may read "User" but not rename in it; the saves
    // then run with full rights, which must not be used on that file.
    fs::permissions(workDir, fs::perms(0755));
    fs::permissions("User", fs::perms(0755));
    // Only the effective user changes, so the process can return to root after the start. The
    // directories were opened with 0755 just before: others may enter and read them, but renaming
    // needs write permission.
    ASSERT_EQ(seteuid(65534), 0);
    Start();
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(frame->archive.GetCount(), 2);
    EXPECT_NE(LogText().find("'User/master.txt' will not be saved"), std::string::npos) << LogText();
    // Saved twice, because the refusal is to be logged once and not at each attempt. Quitting then
    // saves again, and the file must still hold its original bytes, zeros included.
    frame->SaveArchive();
    frame->SaveArchive();
    const std::string log = LogText();
    const std::string refusal = ": Not saving 'User/master.txt'";
    ASSERT_NE(log.find(refusal), std::string::npos);
    EXPECT_EQ(log.find(refusal), log.rfind(refusal)) << "logged more than once";
    QuitFrame();
    EXPECT_EQ(ReadFile("User/master.txt"), original);
}

}  // namespace
