// The settings file through the window's controls, adding and removing feeds,
// exporting and importing them as OPML,
// the archive-limit switch with answered and cancelled prompts, and how the
// window reports failed saves and unreadable list files.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "FrameFixture.h"
#include "QuillaneFrame.h"
#include "UserPrompts.h"
#include "ids.h"

namespace {

namespace fs = std::filesystem;

const char kCareful[] =
    "Be careful! This option will automatically erase old articles from the (unfiltered) "
    "archives and cannot be undone, so you will never be able to search the archives "
    "again.\n\nEver.\n\nPlease double-check your limit value is sensible, and then NO "
    "COMPLAINING after you push 'yes'. Do you still want to enable this feature?";
const char kBackedUp[] =
    "I backed up the master archive 'User/master.txt' to 'User/master_backup.txt' anyway.";

// Answers the prompts from queues and records every question.
class FakePrompts : public UserPrompts {
public:
    struct Question {
        std::string message;
        std::string caption;
        long style;
        bool operator==(const Question& o) const {
            return message == o.message && caption == o.caption && style == o.style;
        }
    };
    wxString AskText(const wxString& message, const wxString& caption) override {
        asked.push_back({std::string(message.utf8_str()), std::string(caption.utf8_str()), 0});
        if (texts.empty()) {
            ADD_FAILURE() << "unexpected text prompt " << caption;
            return wxString();
        }
        const wxString answer = wxString::FromUTF8(texts.front());
        texts.pop_front();
        return answer;
    }
    int ShowMessage(const wxString& message, const wxString& caption, long style) override {
        asked.push_back({std::string(message.utf8_str()), std::string(caption.utf8_str()), style});
        if (buttons.empty()) {
            ADD_FAILURE() << "unexpected message box " << caption;
            return wxCANCEL;
        }
        const int answer = buttons.front();
        buttons.pop_front();
        return answer;
    }
    wxString AskFile(const wxString& message, const wxString&, bool save,
                     const wxString&) override {
        asked.push_back({std::string(message.utf8_str()), save ? "save" : "open", 0});
        if (files.empty()) {
            ADD_FAILURE() << "unexpected file chooser " << message;
            return wxString();
        }
        const wxString answer = wxString::FromUTF8(files.front());
        files.pop_front();
        return answer;
    }
    std::deque<std::string> texts;
    std::deque<int> buttons;
    std::deque<std::string> files;
    std::vector<Question> asked;
};

void PrintTo(const FakePrompts::Question& q, std::ostream* os) {
    *os << "{" << q.caption << ": " << q.message << ", style " << q.style << "}";
}

class Settings : public FrameFixture {
protected:
    QuillaneFrame* Start() {
        StartFrame();
        auto fake = std::make_unique<FakePrompts>();
        prompts = fake.get();
        frame->prompts = std::move(fake);
        return frame;
    }
    void Click(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // A choice from the feed list's context menu.
    void Menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    void SetLimitBox(bool checked) { ClickLimitBox(frame, checked); }
    std::vector<std::string> Rows() { return FeedListRows(frame); }
    std::string LogText() { return std::string(frame->memoLog->GetValue().utf8_str()); }
    static std::string Archive(int records) {
        std::string bytes;
        for (int i = 0; i < records; ++i)
            bytes += "http://127.0.0.1/" + std::to_string(i) + "|t|d|c|enabled\n";
        return bytes;
    }

    FakePrompts* prompts = nullptr;
};

// ---- The settings file --------------------------------------------------------

TEST_F(Settings, ClosingTheWindowWritesTheControlsAndTheNextStartReadsThem) {
    Start();
    frame->editFilter->ChangeValue(wxString::FromUTF8("50% \xC3\xBC" "ber|spin+x"));
    frame->editReject->ChangeValue(wxT(""));
    frame->editEmail->ChangeValue(wxT("me@127.0.0.1"));
    frame->checkBoxTitle->SetValue(false);
    frame->checkBoxCreator->SetValue(false);
    frame->checkBoxLimit->SetValue(true);
    frame->spinLimit->SetValue(2500);
    frame->Close();
    EXPECT_FALSE(frame->IsShown());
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
    WriteUserFile("config.txt", "a\nb\nc");
    Start();
    EXPECT_EQ(frame->editReject->GetValue(), wxT("b"));
    EXPECT_FALSE(frame->checkBoxTitle->IsChecked() || frame->checkBoxDescription->IsChecked() ||
                 frame->checkBoxCreator->IsChecked() || frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->spinLimit->GetValue(), 10000);
}

// ---- Adding and removing feeds ------------------------------------------------------

struct AddCase {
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
    EXPECT_EQ(prompts->asked,
              std::vector<FakePrompts::Question>(questions.begin(), questions.begin() + c.questions));
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(ReadFile("User/feeds.txt"), c.file);
    EXPECT_EQ(frame->feeds.GetCount(), static_cast<int>(c.rows.size()));
}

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
        AddCase{"answers_taken_as_typed", {" http://127.0.0.1:9/b.xml", " b "}, 2,
                {"first", " b "},
                "http://127.0.0.1:9/a.xml|first\n http://127.0.0.1:9/b.xml| b \n"},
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
    EXPECT_EQ(frame->listBoxFeeds->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a.xml|a\nhttp://127.0.0.1:9/c.xml|c\n");
    EXPECT_TRUE(prompts->asked.empty());
}

TEST_F(Settings, RemovingWithoutASelectionOnlyLogsAtDebugLevel) {
    WriteUserFile("feeds.txt", kThreeFeeds);
    Start();
    frame->checkBoxDebug->SetValue(true);
    Click(ID_BUTTONREMOVEFEED);
    EXPECT_NE(LogText().find(": Can't remove: No feed selected!\n"), std::string::npos);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b", "c"}));
    // Rewritten unchanged, now with the writer's line ends.
    EXPECT_EQ(ReadFile("User/feeds.txt"),
              "http://127.0.0.1:9/a.xml|a\nhttp://127.0.0.1:9/b.xml|b\nhttp://127.0.0.1:9/c.xml|c\n");
}

TEST_F(Settings, FirstStartWritesTheExampleFeedList) {
    Start();
    const std::string feeds = ReadFile("User/feeds.txt");
    EXPECT_NE(feeds.find("|cond-mat\n"), std::string::npos);
    EXPECT_NE(feeds.find("|prl\n"), std::string::npos);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"cond-mat", "prl"}));
    struct stat st;
    ASSERT_EQ(stat("User/feeds.txt", &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// ---- OPML export and import ----------------------------------------------------

TEST_F(Settings, ExportedFeedsImportIntoAnEmptyListAsTheyWere) {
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

    WriteUserFile("feeds.txt", "");
    Start();
    prompts->files = {opml};
    prompts->buttons = {wxOK};
    Menu(ID_MENUIMPORTOPML);
    EXPECT_EQ(ReadFile("User/feeds.txt"), list);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha & <Beta>", "\xC3\x9C" "bersicht", "odd"}));
    const std::string report = "Imported 3 feeds from '" + opml +
                               "'; skipped 0 that were already listed or had no address.";
    EXPECT_EQ(prompts->asked.back(),
              (FakePrompts::Question{report, "Import", wxOK | wxICON_INFORMATION}));
    EXPECT_EQ(prompts->asked.front(), (FakePrompts::Question{"Import feeds from OPML", "open", 0}));
}

TEST_F(Settings, ImportAddsOnlyFeedsNotListedYet) {
    WriteUserFile("feeds.txt", "http://127.0.0.1:9/a|a\n");
    Start();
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
    prompts->files = {"", ""};
    Menu(ID_MENUEXPORTOPML);
    Menu(ID_MENUIMPORTOPML);
    EXPECT_EQ(prompts->asked.size(), 2u);  // the two choosers, no message
    EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a|a\n");
}

// ---- The archive limit switch ---------------------------------------------------------

struct LimitCase {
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
    WriteUserFile("master_backup.txt", "an older backup\n");
    Start();
    frame->spinLimit->SetValue(100);
    if (!c.masterOnDisk) fs::remove("User/master.txt");
    prompts->buttons = c.buttons;
    SetLimitBox(true);

    std::vector<FakePrompts::Question> expected = {{kCareful, "Careful!", wxYES_NO | wxCENTRE}};
    if (c.backup) expected.push_back({kBackedUp, "YOU delete it.", wxOK | wxCENTRE});
    EXPECT_EQ(prompts->asked, expected);
    EXPECT_EQ(frame->checkBoxLimit->IsChecked(), c.checked);
    EXPECT_EQ(ReadFile("User/master_backup.txt"), c.backup ? Archive(150) : "an older backup\n");
    EXPECT_EQ(frame->archive.GetCount(), c.articles);
}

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
    for (int i = 0; i < 500; ++i)
        frame->archive.Append("http://127.0.0.1/new" + std::to_string(i), "t", "d", "c", "enabled");
    frame->editFilter->ChangeValue(wxString(wxT('x'), 5000));

    // A file-size limit stands in for a full disk; SIGXFSZ would end the test.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    frame->SaveArchive();
    frame->Close();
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
    EXPECT_EQ(Rows(), (std::vector<std::string>{"first", "second"}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("User")) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"config.txt", "feeds.txt", "master.txt"}));
}

// The names a file was moved aside to.
std::vector<std::string> AsideCopies(const std::string& tag) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("User")) {
        const std::string name = e.path().filename();
        if (name.rfind("master-" + tag + "-", 0) == 0) found.push_back("User/" + name);
    }
    return found;
}

TEST_F(Settings, UnreadableArchiveIsMovedAsideBeforeAnySave) {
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
    EXPECT_TRUE(fs::is_regular_file("User/master.txt"));
}

TEST_F(Settings, DamagedArchiveKeepsItsGoodLinesAndTheOriginalBytes) {
    using namespace std::string_literals;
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
    ASSERT_EQ(seteuid(65534), 0);
    Start();
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(frame->archive.GetCount(), 2);
    EXPECT_NE(LogText().find("'User/master.txt' will not be saved"), std::string::npos) << LogText();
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
