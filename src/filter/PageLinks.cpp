// The page's link protocol.
#include "PageLinks.h"

#include "AddressText.h"
#include "standalones.h"

namespace {

// Sorts the text of a clicked link into a command, an address for the desktop or a refusal.
// ClassifyTarget compares the text as it stands with the command words and trims it only for the
// scheme check. So " exit" is no command and, having no colon, is refused.
constexpr std::string_view kDisablePrefix = "disable:";

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

PageCommand ClassifyTarget(std::string_view target) {
    if (target == "exit") return PageCommand::Exit;
    if (target == "configure") return PageCommand::Configure;
    if (target == "fetch") return PageCommand::Fetch;
    if (target == "undo") return PageCommand::Undo;
    if (target == "recall") return PageCommand::Recall;
    if (StartsWith(target, kDisablePrefix)) return PageCommand::Disable;
    return IsDesktopTarget(OpenedTarget(target)) ? PageCommand::Open : PageCommand::Refuse;
}

std::string_view OpenedTarget(std::string_view target) {
    return Trim(target);
}

bool IsPageCommand(std::string_view target) {
    const PageCommand command = ClassifyTarget(target);
    return command != PageCommand::Open && command != PageCommand::Refuse;
}

bool IsDesktopTarget(std::string_view target) {
    // Without a colon SchemeOf gives back the whole text, so a bare "http" would pass the
    // comparison below.
    if (target.find(':') == std::string_view::npos) return false;
    const std::string scheme = SchemeOf(target);
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

std::string_view DisabledLink(std::string_view target) {
    // Text without the prefix loses only its trailing white space.
    if (StartsWith(target, kDisablePrefix)) target.remove_prefix(kDisablePrefix.size());
    return TrimRight(target);
}
