// The application's identity on the desktop: its id as the program name and
// class (X11 WM_CLASS, the Wayland app_id), and its icon for every window.
#pragma once

#include <wx/iconbndl.h>

constexpr const char* kApplicationId = "org.quillane.Quillane";

// Before the toolkit starts: the program name the toolkit then uses.
void NameTheProgram();
// Once the toolkit runs: the class of its windows, and the application's
// icon as every window's default.
void IdentifyTheWindows();

// The application's icon drawn at 16, 22, 24, 32, 48, 64, 128 and 256 pixels:
// the window manager and task lists take the size they ask for, unscaled.
wxIconBundle ApplicationIcons();
