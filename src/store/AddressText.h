// Feed addresses as the program writes them out: into the feed list file,
// where a line holds an address, "|" and a name, and into the log.
#pragma once

#include <string>
#include <string_view>

// Longer addresses are refused, whether a user typed them, a file listed them
// or a server redirected to them: no real feed needs one.
constexpr size_t kMaxAddressBytes = 8192;

// The address in a form the feed list's line keeps whole: "|", blanks and
// control bytes percent-encoded, which a server reads as the same address.
std::string ListableAddress(std::string_view address);

// The address's scheme in lower case: what stands before its first ":" (the
// whole text when it has none).
std::string SchemeOf(std::string_view address);

// Whether the address starts with a scheme and ":": a letter, then letters,
// digits, "+", "-" and ".". An address without one is relative.
bool HasScheme(std::string_view address);

// The address with any user name and password left out, for the log and
// every other place a person may copy it from.
std::string AddressWithoutCredentials(std::string_view address);
