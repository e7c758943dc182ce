// The log pane: the entry format and which Debug levels each switch lets through.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "FrameFixture.h"
#include "TestFrame.h"
#include "ToolkitReports.h"

namespace {

// Closes each entry in the pane. The tests below compare against it exactly, so the character and
// the count of 45 must match what Log writes.
const wxString kHyphens(wxT('-'), 45);

class LogFormat : public FrameFixture, public testing::WithParamInterface<const char*> {};

TEST_P(LogFormat, AppendsTimeStampTextAndALineOfHyphens) {
    StartFrame();
    const wxString text = wxString::FromUTF8(GetParam());
    const wxString before = frame->memoLog->GetValue();
    const wxString earliest = wxDateTime::Now().Format(wxDefaultDateTimeFormat);
    frame->Log(text);
    const wxString latest = wxDateTime::Now().Format(wxDefaultDateTimeFormat);
    const wxString after = frame->memoLog->GetValue();
    // The old text has to stay untouched at the front, or Mid(before.length()) would not cut out
    // just the new entry. The assertion ends the test here in that case.
    ASSERT_TRUE(after.StartsWith(before));
    const wxString entry = after.Mid(before.length());
    const wxString tail = wxT(": ") + text + wxT("\n") + kHyphens + wxT("\n");
    // The clock may tick between the two readings.
    EXPECT_TRUE(entry == earliest + tail || entry == latest + tail) << entry;
}

// An empty text still gets its stamp and hyphens, a final newline in the text is kept and gives a
// blank line, and the percent sign must come out as it went in. The last literal is split because
// "be" would otherwise be read as more hex digits of \xBC.
INSTANTIATE_TEST_SUITE_P(Texts, LogFormat,
                         testing::Values("", "one line", "first\nsecond\n", "50% \xC3\xBC" "ber"));

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct DebugCase {
    const char* name;
    bool debug;
    bool uberdebug;
    int level;
    bool written;
};

class DebugLevels : public FrameFixture, public testing::WithParamInterface<DebugCase> {};

TEST_P(DebugLevels, WriteOnlyWhatTheSwitchesLetThrough) {
    const DebugCase& c = GetParam();
    StartFrame();
    frame->checkBoxDebug->SetValue(c.debug);
    frame->checkBoxUberdebug->SetValue(c.uberdebug);
    const wxString before = frame->memoLog->GetValue();
    frame->Debug(wxT("trace line"), c.level);
    const wxString after = frame->memoLog->GetValue();
    if (c.written)
        EXPECT_TRUE(after.EndsWith(wxT(": trace line\n") + kHyphens + wxT("\n")));
    else
        EXPECT_EQ(after, before);
}

// Negative levels follow the debug box, positive ones the uberdebug box, and zero passes if either
// is ticked. So level -1 with only uberdebug ticked leaves the pane unchanged, while level 1 is
// written.
INSTANTIATE_TEST_SUITE_P(
    Table, DebugLevels,
    testing::Values(DebugCase{"negative_debug_only", true, false, -1, true},
                    DebugCase{"negative_uberdebug_only", false, true, -1, false},
                    DebugCase{"negative_both", true, true, -1, true},
                    DebugCase{"negative_neither", false, false, -1, false},
                    DebugCase{"zero_debug_only", true, false, 0, true},
                    DebugCase{"zero_uberdebug_only", false, true, 0, true},
                    DebugCase{"zero_both", true, true, 0, true},
                    DebugCase{"zero_neither", false, false, 0, false},
                    DebugCase{"positive_debug_only", true, false, 1, false},
                    DebugCase{"positive_uberdebug_only", false, true, 1, true},
                    DebugCase{"positive_both", true, true, 1, true},
                    DebugCase{"positive_neither", false, false, 1, false}),
    [](const testing::TestParamInfo<DebugCase>& info) { return info.param.name; });

// SetValue sends no event, so the box's state has to count at the moment Debug is called. The
// first "hidden" must not turn up once the box is ticked: a suppressed line is dropped, not kept
// for later.
TEST_F(FrameFixture, TickingADebugSwitchChangesOnlyLaterCalls) {
    StartFrame();
    frame->Debug(wxT("hidden"), 0);
    frame->checkBoxDebug->SetValue(true);
    frame->Debug(wxT("shown"), 0);
    const wxString withEntry = frame->memoLog->GetValue();
    frame->checkBoxDebug->SetValue(false);
    frame->Debug(wxT("hidden again"), 0);
    EXPECT_EQ(frame->memoLog->GetValue(), withEntry);
    EXPECT_EQ(withEntry.Find(wxT("hidden")), wxNOT_FOUND);
    EXPECT_NE(withEntry.Find(wxT(": shown\n")), wxNOT_FOUND);
}

TEST_F(FrameFixture, AnEntryIsCutToTwoThousandCharactersEndingInAnEllipsis) {
    StartFrame();
    const size_t cap = QuillaneFrame::kMaxLogEntry;
    for (size_t length : {cap, cap + 1, size_t(60000)}) {
        const wxString before = frame->memoLog->GetValue();
        frame->Log(wxString(wxT('x'), length));
        const wxString entry = frame->memoLog->GetValue().Mid(before.length());
        // Skips the stamp by finding the first ": x" and stepping over the colon and space, then
        // stops before the newline that precedes the hyphens.
        const wxString text = entry.Mid(entry.Find(wxT(": x")) + 2).BeforeFirst(wxT('\n'));
        if (length <= QuillaneFrame::kMaxLogEntry) {
            EXPECT_EQ(text, wxString(wxT('x'), length));
        } else {
            EXPECT_EQ(text.length(), QuillaneFrame::kMaxLogEntry);
            // The ellipsis counts towards the cap. A text of cap + 1 characters keeps its first
            // cap - 1, and the ellipsis stands for the last two.
            EXPECT_EQ(text, wxString(wxT('x'), QuillaneFrame::kMaxLogEntry - 1) + wxT("\u2026"));
        }
    }
}

// The toolkit's error messages and failed checks open no dialog of its own:
// the messages reach the program's log, the checks standard error.
TEST_F(FrameFixture, ToolkitMessagesGoToTheLogAndFailedChecksOpenNoDialog) {
    StartFrame();
    Pump(50);
    const size_t windows = wxTopLevelWindows.size();
    {
        // The block ends the reports while the frame their callback writes to still exists.
        ToolkitReports reports([this](const wxString& text) { frame->Log(text); });
        wxLogError(wxT("Failed to open URL \"%s\""), wxT("mailto:someone@example.org"));
        wxLogDebug(wxT("a toolkit debug line"));
        wxFAIL_MSG(wxT("JDN out of range"));
        // The toolkit's usual log window appears only at idle time, so the event loop must run
        // before the windows are counted again.
        Pump(200);
        EXPECT_EQ(wxTopLevelWindows.size(), windows);
    }
    const wxString log = frame->memoLog->GetValue();
    EXPECT_NE(log.Find(wxT(": Failed to open URL \"mailto:someone@example.org\"\n")), wxNOT_FOUND);
    EXPECT_EQ(log.Find(wxT("a toolkit debug line")), wxNOT_FOUND);
}

}  // namespace
