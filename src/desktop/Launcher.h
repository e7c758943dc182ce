// Opening a link with the program the desktop chose for its kind of address.
#pragma once

#include <string>

// Hands uri to the desktop's default program for its scheme (GLib's
// application registry), without any dialog. False when there is none or it
// could not be started, with a sentence for the log in error, e.g. "No
// program to open mailto: links; install a mail client or set one in your
// desktop's default applications".
bool OpenWithDesktop(const std::string& uri, std::string& error);
