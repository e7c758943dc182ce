// Entry point of the GUI test programs: starts the toolkit on the X display
// given by with-x.sh, then runs the tests on the GUI thread.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "FrameFixture.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new TestApp());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit: is DISPLAY set?\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
