// Free helpers: splitting, safe line reads, mail-link escaping, UTF-8 conversion.
#include "standalones.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <wx/textbuf.h>

wxArrayString SplitString(wxString text, wxString separators) {
    const std::string bytes = ToUtf8(text);
    std::vector<std::string_view> parts;
    SplitFields(bytes, ToUtf8(separators), parts);
    wxArrayString pieces;
    for (std::string_view part : parts) pieces.Add(ToWx(part));
    return pieces;
}

void SplitFields(std::string_view text, std::string_view separators,
                 std::vector<std::string_view>& parts) {
    parts.clear();
    const auto isSeparator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    size_t end = text.size();
    while (end > 0 && isSeparator(text[end - 1])) --end;
    if (end == 0) {
        if (!text.empty()) parts.emplace_back();
        return;
    }
    size_t start = 0;
    if (separators.size() == 1) {
        // memchr: long fields (an article's description) are searched many bytes at a time.
        while (const void* hit = std::memchr(text.data() + start, separators[0], end - start)) {
            const size_t i = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    } else {
        for (size_t i; (i = text.substr(0, end).find_first_of(separators, start)) != std::string_view::npos;) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start, end - start));
}

wxString SafeGetLine(const wxTextBuffer& file, unsigned long n) {
    if (n < file.GetLineCount()) return file.GetLine(n);
    return wxString();
}

wxString EscapeURL(wxString text) {
    std::string escaped;
    AppendEscapedURL(escaped, ToUtf8(text));
    return ToWx(escaped);
}

void AppendEscapedURL(std::string& out, std::string_view text) {
    // One pass gives what replacing each character of the table in turn
    // gives, "%" first: the codes hold only "%", digits and capitals, so no
    // code is encoded again.
    static const char kHex[] = "0123456789ABCDEF";
    static const std::string_view kEncoded = "% #$&/:;<=>?@[\\]^`{|}~";
    for (char c : text) {
        if (kEncoded.find(c) == std::string_view::npos) {
            out.push_back(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsTrimSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimRight(s);
    while (!s.empty() && IsTrimSpace(s.front())) s.remove_prefix(1);
    return s;
}

void AppendPlainText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
}

std::string GroupedNumber(uint64_t n) {
    std::string digits = std::to_string(n);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

bool SanitiseField(std::string& field) { return SanitiseInPlace(field.data(), field.size()); }

bool SanitiseInPlace(char* bytes, size_t size) {
    // Save runs this over every field of the archive, and nearly all are
    // clean: memchr, vectorised in the C library, proves that several times
    // faster than the byte loop below. An empty field's bytes may be a null
    // pointer, which memchr must never be given.
    if (size == 0) return false;
    if (!std::memchr(bytes, '|', size) && !std::memchr(bytes, '\n', size) &&
        !std::memchr(bytes, '\r', size))
        return false;
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == '|' || bytes[i] == '\n' || bytes[i] == '\r') bytes[i] = ' ';
    return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n;
    char32_t min;
    if (c < 0x80) { cp = c; return 1; }
    if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void ToWx(std::string_view utf8, wxString& out) {
    // Decoded in small pieces appended to out, which keeps its capacity: the
    // toolkit's converter and its string buffers each build a whole second
    // copy first, and a page of 100,000 rows is tens of megabytes. Bad bytes
    // become U+FFFD one by one.
    out.clear();
    out.reserve(utf8.size());
    constexpr size_t kPiece = 4096;
    wchar_t piece[kPiece];
    size_t used = 0;
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            piece[used++] = static_cast<wchar_t>(c);
            ++i;
        } else {
            char32_t cp = 0;
            const size_t n = DecodeUtf8(utf8, i, cp);
            piece[used++] = static_cast<wchar_t>(n == 0 ? 0xFFFD : cp);
            i += n == 0 ? 1 : n;
        }
        if (used == kPiece) {
            out.append(piece, used);
            used = 0;
        }
    }
    out.append(piece, used);
}

wxString ToWx(std::string_view utf8) {
    wxString out;
    if (!utf8.empty()) ToWx(utf8, out);
    return out;
}

namespace {

constexpr size_t kAsciiBlock = 16;

// Whether the kAsciiBlock characters at wide are all ASCII; stores them at
// out as bytes when they are.
inline bool CopyAsciiBlock(const wchar_t* wide, char* out) {
    static_assert(sizeof(wchar_t) == 4, "the toolkit's wide strings hold UTF-32");
    const auto* in = reinterpret_cast<const __m128i*>(wide);
    const __m128i a = _mm_loadu_si128(in);
    const __m128i b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2);
    const __m128i d = _mm_loadu_si128(in + 3);
    const __m128i high = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)),
                                       _mm_set1_epi32(~0x7F));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) != 0xFFFF) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    return true;
}

}  // namespace

char* PutUtf8(char* p, char32_t cp) {
    if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (cp >> 18));
        *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return p;
}

void AppendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, PutUtf8(bytes, cp));
}

std::string RepairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            out += s[i++];
            continue;
        }
        char32_t cp;
        const size_t n = DecodeUtf8(s, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

void AppendAsUtf8(std::string& out, const wxString& text) {
    // Encoded a piece at a time into a buffer on the stack, ASCII sixteen
    // characters at a time: the toolkit's converter measures, converts and
    // copies, and a merge converts four fields of every item.
    const wchar_t* wide = text.wc_str();
    const size_t length = text.length();
    const size_t at = out.size();
    out.reserve(at + length);
    constexpr size_t kPiece = 512;  // characters; four bytes at most each
    char piece[4 * kPiece];
    for (size_t i = 0; i < length;) {
        const size_t end = std::min(i + kPiece, length);
        char* p = piece;
        while (i < end) {
            if (i + kAsciiBlock <= end && CopyAsciiBlock(wide + i, p)) {
                i += kAsciiBlock;
                p += kAsciiBlock;
                continue;
            }
            for (const size_t blockEnd = std::min(i + kAsciiBlock, end); i < blockEnd; ++i) {
                const auto cp = static_cast<uint32_t>(wide[i]);
                if (cp > 0x10FFFF || (cp & 0xFFFFF800u) == 0xD800) {
                    // Not a character: leave the rare odd string to the toolkit's rules.
                    out.resize(at);
                    const wxScopedCharBuffer buf = text.utf8_str();
                    out.append(buf.data(), buf.length());
                    return;
                }
                p = PutUtf8(p, cp);
            }
        }
        out.append(piece, static_cast<size_t>(p - piece));
    }
}

std::string ToUtf8(const wxString& text) {
    std::string out;
    AppendAsUtf8(out, text);
    return out;
}
