// Free helpers shared by the program: text splitting, safe line reads,
// mail-link escaping, and conversions between list-file bytes and wxString.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxTextBuffer;

// Cuts text at every byte of separators (ASCII characters). Empty pieces are
// kept, except that trailing separators give no piece at all; an empty text
// gives none and a text of separators only gives one empty piece. Without
// copies: parts point into text.
void SplitFields(std::string_view text, std::string_view separators,
                 std::vector<std::string_view>& parts);
inline void SplitFields(std::string_view text, char separator,
                        std::vector<std::string_view>& parts) {
    SplitFields(text, std::string_view(&separator, 1), parts);
}
// SplitFields for wxString.
wxArrayString SplitString(wxString text, wxString separators);

// Line n of an open text file (or any text buffer), or the empty text past its end.
wxString SafeGetLine(const wxTextBuffer& file, unsigned long n);

// Percent-encodes the 22 characters that would break a mailto: link
// ("%", " ", "#", "$", "&", "/", ":", ";", "<", "=", ">", "?", "@", "[", "\\",
// "]", "^", "`", "{", "|", "}", "~"), each as "%" and its two capital hex digits.
wxString EscapeURL(wxString text);
// The same over UTF-8 bytes, appended to out: what the page is built with.
void AppendEscapedURL(std::string& out, std::string_view text);

// Blank, tab, line feed, carriage return, vertical tab, form feed: what
// wxString::Trim removes.
inline bool IsTrimSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
std::string_view TrimRight(std::string_view s);
// Those characters removed at both ends.
std::string_view Trim(std::string_view s);

// Appends text so that markup (the page's HTML, a notification's body) reads
// it back as itself: "<", ">" and "&" escaped.
void AppendPlainText(std::string& out, std::string_view text);

// 1234567 as "1,234,567", as the tray's tooltips count articles.
std::string GroupedNumber(uint64_t n);

// Replaces "|", line feeds and carriage returns by a blank, the form in which
// a field is written to a list file. Returns whether anything changed.
bool SanitiseField(std::string& field);
// The same over size bytes at bytes.
bool SanitiseInPlace(char* bytes, size_t size);

// ASCII letters lower-cased, every other byte (UTF-8 sequences included) as it is.
inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Length of the valid UTF-8 sequence at s[i], with its code point in cp;
// 0 when the bytes there are not one (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);

// UTF-8 bytes to wxString; bytes that are not valid UTF-8 become U+FFFD
// instead of emptying the whole text.
wxString ToWx(std::string_view utf8);
// The same into out, reusing the memory it already holds.
void ToWx(std::string_view utf8, wxString& out);
std::string ToUtf8(const wxString& text);
// The same appended to out.
void AppendAsUtf8(std::string& out, const wxString& text);
// Appends the UTF-8 form of the code point cp (at most 0x10FFFF, no surrogate).
void AppendUtf8(std::string& out, char32_t cp);
// The same written at out, which has room for four bytes; gives the end of
// what it wrote.
char* PutUtf8(char* out, char32_t cp);
// bytes as valid UTF-8: each byte that starts no valid sequence becomes
// U+FFFD, as ToWx reads it.
std::string RepairUtf8(std::string_view bytes);
