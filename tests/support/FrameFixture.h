// Shared fixture of the GUI tests: a fresh working directory holding the
// program's pictures, and helpers to build and drive the configuration window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class TestFrame;
class htmlFrame;

// Toolkit assertions fail the running test instead of opening a dialog that
// would wait for a person.
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;
};

// Reads a whole file as bytes; empty when it is missing.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// An archive file of records enabled articles whose titles hold "quantum":
// "http://127.0.0.1/<i>|quantum <i>|d|c|enabled".
std::string SimpleArchive(int records);

// Runs pending events and idle handlers until cond() holds or timeoutMs passes.
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
// Runs the events queued so far, and those they queue in turn, until a
// marker queued behind them has run, rounds times over: the proof that the
// program handled what it was asked, before a check that nothing more
// happened. False when a marker never ran.
bool Settle(int rounds = 3);
// Runs pending events and idle handlers for about ms milliseconds.
void Pump(int ms = 50);

// Output of a shell command, byte for byte.
std::string Shell(const std::string& command);
// Whether a window with exactly this title is mapped on the display: the
// native message boxes are no toolkit windows the test could ask.
bool WindowShown(const std::string& title);
// Centres of the icons embedded in the tray host (trayer), in screen pixels.
std::vector<wxPoint> TrayIconCentres();
// Clicks the first tray icon with the given mouse button (1 left, 3 right).
bool ClickTrayIcon(int button);

// Ticks or clears "Archive Limit:" as a click does, running its handler.
void ClickLimitBox(TestFrame* frame, bool checked);
// The rows of the feed list box, in order.
std::vector<std::string> FeedListRows(TestFrame* frame);

class FrameFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "User/" files before the frame is built.
    void WriteUserFile(const std::string& name, const std::string& bytes);
    // Builds the configuration window as the program does at start-up, and
    // hands it the archive once its thread has read it, as its event loop
    // would, without running any other event.
    TestFrame* StartFrame();
    // The same, returning while the archive may still load.
    TestFrame* StartFrameLoading();
    // Writes the archive and builds the window, whose article window
    // records in opened the targets it would hand to the desktop's browser.
    htmlFrame* StartOnArchive(const std::string& master);
    std::vector<wxString> opened;
    // Quits through the frame and lets the toolkit delete the windows.
    void QuitFrame();

    // Update requests (button events with id 1026) reaching any handler are
    // counted and, unless allowUpdates is set, swallowed: no test may reach
    // the example feeds on the network.
    int updateRequests = 0;
    bool allowUpdates = false;

    std::string workDir;
    std::string oldDir;
    TestFrame* frame = nullptr;

private:
    class UpdateGuard : public wxEventFilter {
    public:
        explicit UpdateGuard(FrameFixture& f) : fixture(f) {}
        int FilterEvent(wxEvent& event) override;
        FrameFixture& fixture;
    };
    UpdateGuard guard{*this};
};
