// Filter expressions and the case folding they match with.
#include "FilterExpression.h"

#include <array>
#include <limits>
#include <vector>

#include <locale.h>
#include <string.h>
#include <wctype.h>

#include "standalones.h"

namespace {

const std::array<char, 128> kAsciiLower = [] {
    std::array<char, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = AsciiLower(static_cast<char>(c));
    return t;
}();

// The "C" locale folds only A to Z; C.UTF-8 knows the rest. The handle lives
// for the whole process.
locale_t Utf8Locale() {
    static const locale_t handle = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return handle;
}

char32_t FoldWithLocale(char32_t cp) {
    const locale_t loc = Utf8Locale();
    if (loc == static_cast<locale_t>(0)) return cp;
    const wint_t lower = towlower_l(static_cast<wint_t>(cp), loc);
    // A fold into a surrogate or out of range would not encode; keep the original.
    if (lower > 0x10FFFF || (lower >= 0xD800 && lower <= 0xDFFF)) return cp;
    return static_cast<char32_t>(lower);
}

// The folds of the first 64Ki code points, asked of the locale once: a call
// into the C library per letter made filtering a large archive with
// accented names several times slower than its ASCII share.
char32_t FoldCodePoint(char32_t cp) {
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) t[c] = FoldWithLocale(c);
        return t;
    }();
    return cp < 0x10000 ? table[cp] : FoldWithLocale(cp);
}

char* PutUtf8(char* dst, char32_t cp) {
    if (cp < 0x80) {
        *dst++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *dst++ = static_cast<char>(0xC0 | (cp >> 6));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *dst++ = static_cast<char>(0xE0 | (cp >> 12));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *dst++ = static_cast<char>(0xF0 | (cp >> 18));
        *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return dst;
}

bool Contains(std::string_view text, const std::string& term) {
    return term.empty() || memmem(text.data(), text.size(), term.data(), term.size()) != nullptr;
}

}  // namespace

void AppendFolded(std::string& out, std::string_view utf8) {
    // One pass into room made once: a folded character is at most one byte
    // longer than a two-byte one (U+023A -> U+2C65), so half as much again
    // always suffices.
    const size_t size = utf8.size();
    const size_t start = out.size();
    out.resize(start + size + size / 2 + 1);
    char* const begin = &out[start];
    char* dst = begin;
    const char* const src = utf8.data();
    size_t i = 0;
    while (i < size) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        if (c < 0x80) {
            *dst++ = kAsciiLower[c];
            ++i;
            continue;
        }
        char32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, i, cp);
        if (n == 0) {
            *dst++ = static_cast<char>(c);
            ++i;
        } else {
            dst = PutUtf8(dst, FoldCodePoint(cp));
            i += n;
        }
    }
    out.resize(start + static_cast<size_t>(dst - begin));
}

std::string Folded(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendFolded(out, utf8);
    return out;
}

FilterExpression::FilterExpression(std::string_view expression) : empty(expression.empty()) {
    if (empty) return;
    // White space is ASCII only, so folding first does not change what is trimmed.
    const std::string folded = Folded(expression);
    std::vector<std::string_view> alternatives;
    std::vector<std::string_view> pieces;
    SplitFields(TrimRight(folded), '|', alternatives);
    for (std::string_view alternative : alternatives) {
        SplitFields(TrimRight(alternative), '+', pieces);
        for (std::string_view term : pieces) terms.emplace_back(term);
        ends.push_back(terms.size());
    }
}

int FilterExpression::Count(std::string_view foldedText) const {
    return CountUpTo(foldedText, std::numeric_limits<int>::max());
}

int FilterExpression::CountUpTo(std::string_view foldedText, int enough) const {
    if (empty) return 1;
    int satisfied = 0;
    size_t first = 0;
    for (size_t end : ends) {
        bool all = true;
        for (size_t t = first; t < end && all; ++t) all = Contains(foldedText, terms[t]);
        if (all && ++satisfied == enough) break;
        first = end;
    }
    return satisfied;
}

int EvaluateFilter(std::string_view text, std::string_view expression) {
    return FilterExpression(expression).Count(Folded(text));
}
