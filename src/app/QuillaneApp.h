// QuillaneFrameApp: the application object. It creates the configuration
// window, hidden, and leaves the rest to it.
#pragma once

#include <wx/app.h>

class QuillaneFrameApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};
