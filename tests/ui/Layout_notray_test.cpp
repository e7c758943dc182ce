// The configuration window at the font sizes desktops use (and, run with
// GDK_SCALE=2, at scale 2): every control gets at least the size its text
// needs, lies inside the window and overlaps no other, and GTK warns nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "FrameFixture.h"
#include "TestFrame.h"

namespace {

int gtkComplaints = 0;
std::string lastComplaint;

void CountComplaint(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
        ++gtkComplaints;
        lastComplaint = message;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

class LayoutTest : public FrameFixture, public testing::WithParamInterface<int> {};

TEST_P(LayoutTest, EveryControlGetsTheRoomItsTextNeeds) {
    const int points = GetParam();
    g_object_set(gtk_settings_get_default(), "gtk-font-name",
                 ("DejaVu Sans " + std::to_string(points)).c_str(), nullptr);
    const guint handler = g_log_set_handler(
        "Gtk", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), CountComplaint, nullptr);
    gtkComplaints = 0;
    StartFrame();
    ASSERT_TRUE(frame->IsShown());
    Pump(300);  // the first allocation of every widget

    const wxRect panel(frame->panelMain->GetClientSize());
    std::vector<std::pair<wxWindow*, wxRect>> placed;
    for (wxWindow* child : frame->panelMain->GetChildren()) {
        if (!child->IsShown()) continue;
        SCOPED_TRACE(child->GetName().ToStdString() + " \"" + child->GetLabel().ToStdString() + "\"");
        const wxRect rect = child->GetRect();
        const wxSize best = child->GetBestSize();
        // Labels, check boxes and buttons whose text would be cut.
        if (wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxCheckBox) ||
            wxDynamicCast(child, wxButton)) {
            EXPECT_GE(rect.width, best.x);
            EXPECT_GE(rect.height, best.y);
        }
        EXPECT_TRUE(panel.Contains(rect)) << "at " << rect.x << "," << rect.y << " size "
                                          << rect.width << "x" << rect.height;
        for (const auto& other : placed)
            EXPECT_FALSE(rect.Intersects(other.second))
                << "overlaps " << other.first->GetName().ToStdString();
        placed.emplace_back(child, rect);
    }
    EXPECT_EQ(gtkComplaints, 0) << lastComplaint;
    g_log_remove_handler("Gtk", handler);
}

INSTANTIATE_TEST_SUITE_P(FontSizes, LayoutTest, testing::Values(9, 10, 11, 13),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "pt";
                         });

}  // namespace
