// Filter expressions and the case folding they match with.
#include "FilterExpression.h"

#include <array>
#include <vector>

#include <locale.h>
#include <string.h>
#include <wctype.h>

#include "standalones.h"

namespace {

const std::array<char, 128> kAsciiLower = [] {
    std::array<char, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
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

}  // namespace

void AppendFolded(std::string& out, std::string_view utf8) {
    const size_t size = utf8.size();
    size_t i = 0;
    while (i < size) {
        // Runs of ASCII, the bulk of most feeds, need no decoding.
        const size_t start = out.size();
        size_t j = i;
        while (j < size && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
        if (j > i) {
            out.resize(start + (j - i));
            char* dst = &out[start];
            for (size_t k = i; k < j; ++k) *dst++ = kAsciiLower[static_cast<unsigned char>(utf8[k])];
            i = j;
            if (i == size) break;
        }
        char32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, i, cp);
        if (n == 0) {
            out.push_back(utf8[i]);
            ++i;
        } else {
            AppendUtf8(out, FoldCodePoint(cp));
            i += n;
        }
    }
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
    if (empty) return 1;
    int satisfied = 0;
    size_t first = 0;
    for (size_t end : ends) {
        bool all = true;
        for (size_t t = first; t < end && all; ++t)
            all = terms[t].empty() || memmem(foldedText.data(), foldedText.size(),
                                             terms[t].data(), terms[t].size()) != nullptr;
        if (all) ++satisfied;
        first = end;
    }
    return satisfied;
}

int EvaluateFilter(std::string_view text, std::string_view expression) {
    return FilterExpression(expression).Count(Folded(text));
}
