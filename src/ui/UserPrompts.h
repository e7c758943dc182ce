// The questions the program asks the user: a line of text, a message box
// with buttons, and a file to read or write. The configuration window asks through this interface so that
// tests can answer in place of a person; the program uses real dialogs
// (gui_Prompts.cpp).
#pragma once

#include <wx/string.h>

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A text prompt with an empty default; the empty text on Cancel.
    virtual wxString AskText(const wxString& message, const wxString& caption) = 0;
    // A message box with the given wxYES_NO / wxOK style flags; returns
    // wxYES, wxNO, wxOK or wxCANCEL (a box closed without a button).
    virtual int ShowMessage(const wxString& message, const wxString& caption, long style) = 0;
    // A file chooser for a file to read, or to write (save) with defaultName
    // proposed; the chosen path, or the empty text on Cancel.
    virtual wxString AskFile(const wxString& message, const wxString& wildcard, bool save,
                             const wxString& defaultName) = 0;
};
