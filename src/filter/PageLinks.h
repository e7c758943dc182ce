// The page's link protocol: which clicked targets are commands, which go to
// the desktop, and which are refused.
#pragma once

#include <string_view>

enum class PageCommand {
    Exit,       // "exit"
    Configure,  // "configure"
    Fetch,      // "fetch"
    Undo,       // "undo"
    Recall,     // "recall"
    Disable,    // "disable:" followed by an article's link
    Open,       // a web or mail address (OpenedTarget), handed to the desktop
    Refuse,     // anything else: never opened
};

// Commands match exactly and case-sensitively; "Exit" is not a command.
PageCommand ClassifyTarget(std::string_view target);

// True when target would be read as a command rather than opened.
bool IsPageCommand(std::string_view target);

// True for http, https, ftp and mailto targets (scheme in any case): the only
// ones the desktop is asked to open. A feed's file:, javascript: or data:
// link, a relative path or a program name would otherwise be run by whatever
// the desktop associates with it.
bool IsDesktopTarget(std::string_view target);

// What the desktop is given for an Open target: the target without white
// space at either end, which links archived from indented feed documents
// still carry.
std::string_view OpenedTarget(std::string_view target);

// The article link of a "disable:" target: the prefix and any trailing white
// space removed.
std::string_view DisabledLink(std::string_view target);
