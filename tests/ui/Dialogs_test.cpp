// The real dialogs behind the prompts, driven with xdotool as a person would:
// they must carry the captions and messages the handlers ask for, and their
// answers (typed text, Return, Escape) must reach the handlers. Also the feed
// list's context menu, opened with the right mouse button.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "FrameFixture.h"
#include "TestFrame.h"
#include "ids.h"

extern char** environ;

namespace {

// An xdotool script run beside the test. The modal dialogs block the test's
// thread, so the script is started before the handler opens them; timeout
// bounds it, and the destructor waits for it (and ends it, by its pid, if it
// still runs).
class XdoScript {
public:
    explicit XdoScript(const std::string& body, int seconds = 20) {
        const std::string script = "timeout " + std::to_string(seconds) + " sh -c '" + body + "'";
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
    }
    ~XdoScript() { Wait(); }
    // Exit status of the script: 0 when every step ran.
    int Wait() {
        if (pid <= 0) return status;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid = -1;
        return status;
    }

private:
    pid_t pid = -1;
    int status = -1;
};

// Waits for the window with exactly this title, focuses it and sends keys.
// Polled rather than "search --sync": a window mapped and unmapped while
// xdotool looks at it ends that xdotool with an X error (BadWindow).
std::string Answer(const std::string& title, const std::string& keys) {
    return "id=; for _ in $(seq 1 200); do id=$(xdotool search --onlyvisible --name \"^" + title +
           "$\" 2>/dev/null | head -1); [ -n \"$id\" ] && xdotool windowfocus --sync $id "
           "2>/dev/null && break; id=; sleep 0.1; done; [ -n \"$id\" ] && sleep 0.3 && " +
           keys + "; ";
}
std::string Type(const std::string& text) {
    return "xdotool type --delay 15 \"" + text + "\" && xdotool key Return";
}

class RealDialogs : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        WatchDialogs();
    }
    void TearDown() override {
        watch.Stop();
        rescue.reset();
        FrameFixture::TearDown();
    }

    // Records the title and texts of the toolkit's own dialogs while they are
    // open (the timer runs inside their modal loops). Every 20 seconds any of
    // this program's dialogs still open is cancelled, so that a fault fails
    // the test instead of hanging it.
    void WatchDialogs() {
        watch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<wxDialog*>(w);
                if (!dialog || !dialog->IsModal()) continue;
                std::string seen = std::string(dialog->GetTitle().utf8_str());
                for (wxWindow* c : dialog->GetChildren())
                    if (auto* text = dynamic_cast<wxStaticText*>(c))
                        seen += "|" + std::string(text->GetLabel().utf8_str());
                dialogs.insert(seen);
            }
            if (++ticks % 200 == 0) {
                ADD_FAILURE() << "a dialog was still open after 20 seconds";
                // The message boxes are native windows: only X can close them.
                rescue = std::make_unique<XdoScript>(
                    "for t in \"Feed URL\" \"Feed Name\" \"Careful!\" \"YOU delete it.\" "
                    "\"Export the feed list as OPML\" \"Import feeds from OPML\" \"Import\"; do "
                    "for id in $(xdotool search --onlyvisible --name \"^$t$\"); do "
                    "xdotool windowfocus --sync $id key Escape; done; done");
            }
        });
        watch.Start(100);
    }

    void Click(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    void TickLimit() { ClickLimitBox(frame, true); }
    std::vector<std::string> Rows() { return FeedListRows(frame); }
    void WriteArchive(int records) {
        std::string bytes;
        for (int i = 0; i < records; ++i)
            bytes += "http://127.0.0.1/" + std::to_string(i) + "|t|d|c|enabled\n";
        WriteUserFile("master.txt", bytes);
    }

    wxTimer watch;
    std::unique_ptr<XdoScript> rescue;
    std::set<std::string> dialogs;
    int ticks = 0;
};

TEST_F(RealDialogs, AddingAFeedTypesTheUrlThenTheName) {
    WriteUserFile("feeds.txt", "http://127.0.0.1:9/a.xml|first\n");
    StartFrame();
    XdoScript xdo(Answer("Feed URL", Type("http://127.0.0.1:9/b.xml")) +
                  Answer("Feed Name", Type("loop")));
    Click(ID_BUTTONNEWFEED);
    EXPECT_EQ(xdo.Wait(), 0);
    EXPECT_EQ(dialogs, (std::set<std::string>{"Feed URL|Enter the feed's URL:",
                                              "Feed Name|Enter a short name describing this feed:"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"first", "loop"}));
    EXPECT_EQ(ReadFile("User/feeds.txt"),
              "http://127.0.0.1:9/a.xml|first\nhttp://127.0.0.1:9/b.xml|loop\n");
}

TEST_F(RealDialogs, EscapeOnTheUrlPromptAsksNothingMore) {
    WriteUserFile("feeds.txt", "http://127.0.0.1:9/a.xml|first\n");
    StartFrame();
    XdoScript xdo(Answer("Feed URL", "xdotool type x && xdotool key Escape"));
    Click(ID_BUTTONNEWFEED);
    EXPECT_EQ(xdo.Wait(), 0);
    EXPECT_EQ(dialogs, std::set<std::string>{"Feed URL|Enter the feed's URL:"});
    EXPECT_EQ(Rows(), std::vector<std::string>{"first"});
    EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a.xml|first\n");
}

TEST_F(RealDialogs, YesToCarefulBacksUpTheArchiveAndSaysSo) {
    WriteArchive(150);
    StartFrame();
    frame->spinLimit->SetValue(100);
    XdoScript xdo(Answer("Careful!", "xdotool key Return") +
                  Answer("YOU delete it.", "xdotool key Return"));
    TickLimit();
    EXPECT_EQ(xdo.Wait(), 0);
    EXPECT_TRUE(frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(ReadFile("User/master_backup.txt"), ReadFile("User/master.txt"));
    EXPECT_EQ(frame->archive.GetCount(), 100);
}

TEST_F(RealDialogs, CarefulClosedWithEscapeLeavesTheLimitOff) {
    WriteArchive(150);
    StartFrame();
    frame->spinLimit->SetValue(100);
    XdoScript xdo(Answer("Careful!", "xdotool key Escape"));
    TickLimit();
    EXPECT_EQ(xdo.Wait(), 0);
    EXPECT_FALSE(frame->checkBoxLimit->IsChecked());
    EXPECT_FALSE(FileExists("User/master_backup.txt"));
    EXPECT_EQ(frame->archive.GetCount(), 150);
}

TEST_F(RealDialogs, LimitSwitchedOnByTheSettingsFileAsksNothing) {
    WriteArchive(150);
    WriteUserFile("config.txt", "a\nb\nc\n1\n1\n1\n1\n100");
    // Should a "Careful!" box come up during start-up, close it and say so.
    XdoScript watcher(
        "xdotool search --sync --onlyvisible --name \"^Careful!$\" >/dev/null && "
        "touch careful-was-shown && xdotool key Escape",
        4);
    StartFrame();
    watcher.Wait();
    EXPECT_FALSE(FileExists("careful-was-shown"));
    EXPECT_TRUE(frame->checkBoxLimit->IsChecked());
    EXPECT_EQ(frame->archive.GetCount(), 100);
    EXPECT_FALSE(FileExists("User/master_backup.txt"));
}

// Marks the opening of a menu with the file "menu-open" in the current
// folder, for a script waiting to answer it.
class MenuOpenMarker : public wxEventFilter {
public:
    MenuOpenMarker() {
        std::remove("menu-open");
        wxEvtHandler::AddFilter(this);
    }
    ~MenuOpenMarker() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_MENU_OPEN) WriteFile("menu-open", "");
        return Event_Skip;
    }
};
// The script's part that waits for the marked menu to open.
const std::string kWhenMenuOpen =
    "for _ in $(seq 1 400); do [ -e menu-open ] && break; sleep 0.05; done; [ -e menu-open ] && "
    "sleep 0.3 && ";

struct QuitCase {
    const char* title;  // of the dialog open when the quit request comes
    std::function<void(TestFrame*)> open;
};

// The end of the session (the handler of SIGTERM, SIGHUP and SIGINT calls
// QuitOnRequest from the event loop) while each kind of the program's own
// dialogs waits: the dialog closes as cancelled, its handler returns, and
// the program saves and quits without another question.
TEST_F(RealDialogs, AQuitRequestClosesTheDialogThatWaitsAndQuits) {
    const QuitCase cases[] = {
        {"Feed URL", [](TestFrame* f) {
             wxCommandEvent add(wxEVT_BUTTON, ID_BUTTONNEWFEED);
             f->GetEventHandler()->ProcessEvent(add);
         }},
        {"Careful!", [](TestFrame* f) { ClickLimitBox(f, true); }},
        {"Export the feed list as OPML", [](TestFrame* f) {
             wxCommandEvent exportList(wxEVT_MENU, ID_MENUEXPORTOPML);
             f->GetEventHandler()->ProcessEvent(exportList);
         }},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.title);
        WriteUserFile("feeds.txt", "http://127.0.0.1:9/a.xml|first\n");
        WriteArchive(3);
        std::remove((workDir + "/User/config.txt").c_str());
        StartFrame();
        frame->editFilter->ChangeValue(wxT("graphene"));
        bool requested = false;
        wxTimer request;
        request.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (requested || !WindowShown(c.title)) return;
            requested = true;
            frame->CallAfter(&QuillaneFrame::QuitOnRequest);
        });
        request.Start(100);
        QuillaneFrame* f = frame;
        c.open(frame);  // returns once the dialog is closed
        request.Stop();
        EXPECT_TRUE(requested);
        EXPECT_TRUE(PumpUntil([&] { return !wxTopLevelWindows.Find(f); }, 10000));
        frame = nullptr;
        EXPECT_FALSE(WindowShown(c.title));
        EXPECT_TRUE(ReadFile("User/config.txt").rfind("graphene\n", 0) == 0);
        EXPECT_EQ(ReadFile("User/feeds.txt"), "http://127.0.0.1:9/a.xml|first\n");
        EXPECT_FALSE(FileExists("User/master_backup.txt"));
        EXPECT_EQ(QuillaneFrame::exitStatus, 0);
    }
}

// Right-clicks the middle of the feed list, as a person opens its menu.
void RightClickFeedList(TestFrame* frame) {
    const wxRect r = frame->listBoxFeeds->GetScreenRect();
    Shell("xdotool mousemove " + std::to_string(r.x + r.width / 2) + " " +
          std::to_string(r.y + r.height / 2) + " click 3");
}

TEST_F(RealDialogs, TheFeedListsMenuExportsAndImportsOpmlThroughTheFileChooser) {
    const std::string list = "http://127.0.0.1:9/a.xml|first\nhttp://127.0.0.1:9/b.xml|second\n";
    WriteUserFile("feeds.txt", list);
    StartFrame();
    frame->Show(true);
    frame->Raise();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    Pump(500);
    const std::string opml = workDir + "/exported.opml";
    {
        // The menu's first item, then a full path typed into the chooser's name field.
        MenuOpenMarker marker;
        XdoScript xdo(kWhenMenuOpen + "xdotool key Down && sleep 0.3 && xdotool key Return; " +
                      Answer("Export the feed list as OPML",
                             "xdotool key ctrl+a && " + Type(opml)));
        RightClickFeedList(frame);
        EXPECT_TRUE(PumpUntil([&] { return FileExists(opml); }, 25000));
        EXPECT_EQ(xdo.Wait(), 0);
    }
    Pump(300);
    QuitFrame();

    WriteUserFile("feeds.txt", "");
    StartFrame();
    frame->Show(true);
    frame->Raise();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    Pump(500);
    {
        // The second item; GTK's chooser takes a typed path in its location field.
        MenuOpenMarker marker;
        XdoScript xdo(kWhenMenuOpen + "xdotool key Down Down && sleep 0.3 && xdotool key Return; " +
                      Answer("Import feeds from OPML", "xdotool key ctrl+l && " + Type(opml)) +
                      Answer("Import", "xdotool key Return"));
        RightClickFeedList(frame);
        EXPECT_TRUE(PumpUntil([&] { return Rows().size() == 2; }, 25000));
        EXPECT_EQ(xdo.Wait(), 0);
    }
    EXPECT_EQ(ReadFile("User/feeds.txt"), list);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
