// Percent-encoding for the feed list, an address's scheme, and credentials
// left out of addresses.
#include "AddressText.h"

#include "standalones.h"

// Works on addresses byte by byte, without checking that they are valid as a whole.
// ListableAddress turns "a|b" into "a%7Cb" but leaves "%" alone, so a second pass changes nothing.
// SchemeOf and HasScheme both stop at the first colon, but only HasScheme tests the characters
// before it.
std::string ListableAddress(std::string_view address) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (char c : address) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '|') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string AddressWithoutCredentials(std::string_view address) {
    const size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string(address);
    const size_t start = scheme + 3;
    const size_t end = address.find_first_of("/?#", start);
    const std::string_view authority =
        address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The last "@" counts: a password that holds one itself is left out whole.
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    std::string out(address.substr(0, start));
    out += "\u2026@";  // where the user name and password stood
    out += address.substr(start + at + 1);
    return out;
}

bool HasScheme(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // A digit or sign may follow a letter but not lead: "a1:" passes, "1a:" does not.
        if (!letter && (i == 0 || !other)) return false;
    }
    return true;
}

std::string SchemeOf(std::string_view address) {
    std::string scheme;
    for (char c : address.substr(0, address.find(':'))) scheme += AsciiLower(c);
    return scheme;
}
