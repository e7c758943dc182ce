// The GUI tests' fixture: temporary working directory and event pumping.
#include "FrameFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/toplevel.h>

#include "TestFrame.h"
#include "htmlFrame.h"

namespace fs = std::filesystem;

// Records a non-fatal failure, so control goes back to the toolkit and the test runs on.
void TestApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func,
                              const wxChar* cond, const wxChar* msg) {
    ADD_FAILURE() << "toolkit assertion " << wxString(cond) << " in " << wxString(func) << " ("
                  << wxString(file) << ":" << line << "): " << wxString(msg);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string SimpleArchive(int records) {
    std::string bytes;
    for (int i = 0; i < records; ++i)
        bytes += "http://127.0.0.1/" + std::to_string(i) + "|quantum " + std::to_string(i) +
                 "|d|c|enabled\n";
    return bytes;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

// Collects standard output by byte count, so zero bytes survive, as the picture data of
// ScreenPixels needs. pclose waits for the command to end before the caller goes on.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// xdotool takes the name as a regular expression: ^ and $ make the match exact, and the title must
// hold no single quote or pattern character.
bool WindowShown(const std::string& title) {
    return !Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").empty();
}

std::vector<wxPoint> TrayIconCentres() {
    // trayer's visible window holds one child per embedded icon, listed by
    // xwininfo as "0x... (has no name): ()  WxH+x+y  +X+Y"; 1x1 children are
    // its own helpers.
    std::vector<wxPoint> centres;
    std::istringstream ids(Shell("xdotool search --class trayer 2>/dev/null"));
    std::string id;
    while (ids >> id) {
        std::istringstream lines(Shell("xwininfo -children -id " + id + " 2>/dev/null"));
        std::string line;
        while (std::getline(lines, line)) {
            int w, h, x, y, ax, ay;
            // Parsing starts after "()" so that digits in a window's id or name are not taken for
            // its geometry. " 24x24+0+0  +1000+5" gives the centre (1012, 17).
            const auto paren = line.find("()");
            if (paren == std::string::npos) continue;
            if (sscanf(line.c_str() + paren + 2, " %dx%d+%d+%d +%d+%d", &w, &h, &x, &y, &ax, &ay) == 6 &&
                w > 1 && h > 1)
                centres.emplace_back(ax + w / 2, ay + h / 2);
        }
    }
    return centres;
}

bool ClickTrayIcon(int button) {
    const std::vector<wxPoint> icons = TrayIconCentres();
    if (icons.empty()) return false;
    // This only sends the click to the display; the program handles it once the test pumps events.
    Shell("xdotool mousemove " + std::to_string(icons[0].x) + " " + std::to_string(icons[0].y) +
          " click " + std::to_string(button));
    return true;
}

void ClickLimitBox(TestFrame* frame, bool checked) {
    // SetValue changes the box without sending an event, so the one a click would send is built
    // and processed here, before the function returns.
    frame->checkBoxLimit->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, frame->checkBoxLimit->GetId());
    event.SetEventObject(frame->checkBoxLimit);
    event.SetInt(checked);
    frame->GetEventHandler()->ProcessEvent(event);
}

std::vector<std::string> FeedListRows(TestFrame* frame) {
    std::vector<std::string> rows;
    for (unsigned i = 0; i < frame->listBoxFeeds->GetCount(); ++i)
        rows.push_back(std::string(frame->listBoxFeeds->GetString(i).utf8_str()));
    return rows;
}

static void PumpOnce() {
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The application's Pending and Dispatch work through the active event loop. A test usually
    // runs outside one, so a local loop stands in; one already active is left in place.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    wxGUIEventLoop loop;
    if (!active) wxEventLoopBase::SetActive(&loop);
    bool ok = false;
    while (true) {
        PumpOnce();
        // Tested after pumping and before the deadline, so events run at least once and a
        // condition met in the last round still counts.
        if (cond()) { ok = true; break; }
        if (std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The local loop dies on return and must not stay registered as the active one.
    if (!active) wxEventLoopBase::SetActive(nullptr);
    return ok;
}

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The clock itself is the condition; the extra second keeps PumpUntil's own timeout from
    // ending the wait first.
    PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

bool Settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        bool reached = false;
        // A round's marker is queued only after the previous one ran, so it stands behind whatever
        // the events before it had queued.
        wxTheApp->CallAfter([&reached] { reached = true; });
        if (!PumpUntil([&reached] { return reached; })) return false;
    }
    return true;
}

void FrameFixture::SetUp() {
    char pattern[] = "/tmp/quillane-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workDir = pattern;
    oldDir = fs::current_path().string();
    // Without the recursive option this copies the files directly in Images, but not the contents
    // of its subfolders.
    fs::copy(fs::path(QUILLANE_SOURCE_DIR) / "Images", fs::path(workDir) / "Images");
    fs::current_path(workDir);
    wxEvtHandler::AddFilter(&guard);
}

// The frame quits first, while the guard still swallows update requests and relative paths still
// lead into workDir. The filter must go before the fixture that owns it, and the folder is left
// before it is removed. The error code keeps a failed removal from throwing.
void FrameFixture::TearDown() {
    if (frame) QuitFrame();
    wxEvtHandler::RemoveFilter(&guard);
    fs::current_path(oldDir);
    std::error_code ec;
    fs::remove_all(workDir, ec);
}

void FrameFixture::WriteUserFile(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(workDir) / "User");
    WriteFile((fs::path(workDir) / "User" / name).string(), bytes);
}

int FrameFixture::UpdateGuard::FilterEvent(wxEvent& event) {
    // Counted before allowUpdates is looked at, so permitted requests count too. Event_Processed
    // ends the event before its handlers see it; Event_Skip lets it take its normal way.
    if (event.GetEventType() == wxEVT_BUTTON && event.GetId() == 1026) {
        ++fixture.updateRequests;
        if (!fixture.allowUpdates) return Event_Processed;
    }
    return Event_Skip;
}

TestFrame* FrameFixture::StartFrameLoading() {
    frame = new TestFrame(nullptr);
    wxTheApp->SetTopWindow(frame);
    return frame;
}

TestFrame* FrameFixture::StartFrame() {
    StartFrameLoading();
    // Blocks rather than pumps, and has no overall limit: a Wait that returns false is followed by
    // another.
    while (frame->archiveLoad && !frame->archiveLoad->Wait(1000)) {
    }
    frame->ArchiveLoaded();
    return frame;
}

htmlFrame* FrameFixture::StartOnArchive(const std::string& master) {
    // Must come before StartFrame, because building the frame starts the load.
    WriteUserFile("master.txt", master);
    StartFrame();
    frame->articleWindow->openTarget = [this](const wxString& target) { opened.push_back(target); };
    return frame->articleWindow;
}

void FrameFixture::QuitFrame() {
    if (!frame) return;
    // Kept only to be compared with the toolkit's window list, never dereferenced after Quit,
    // since the window may be gone by then. Clearing frame keeps TearDown from quitting twice.
    wxWindow* w = frame;
    frame->Quit();
    frame = nullptr;
    PumpUntil([&] { return !wxTopLevelWindows.Find(w); }, 5000);
}
