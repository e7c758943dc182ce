// Filter expressions and the case folding they match with.
#include "FilterExpression.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include <locale.h>
#include <emmintrin.h>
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


enum class Found { Yes, No, FoldFirst };

bool FoldsInto(const FilterExpression::Term& term, char32_t cp) {
    const char32_t folded = FoldCodePoint(cp);
    if (folded == cp) return false;
    if (folded < 0x80) return (term.ascii[folded >> 6] >> (folded & 63)) & 1;
    return std::find(term.wide.begin(), term.wide.end(), folded) != term.wide.end();
}

bool FoldsIntoTerm(const FilterExpression::Term& term, std::string_view text, size_t at) {
    if (!term.leads[static_cast<unsigned char>(text[at])]) return false;
    char32_t cp = 0;
    if (DecodeUtf8(text, at, cp) == 0) return false;  // copied as it is
    if (cp < 0x10000) return (term.foldsInto[cp >> 6] >> (cp & 63)) & 1;
    return FoldsInto(term, cp);
}

bool EqualAt(const char* at, const FilterExpression::Term& term) {
    const size_t m = term.folded.size();
    for (size_t k = 0; k < m; ++k)
        if ((static_cast<char>(at[k] | term.caseBits[k])) != term.folded[k]) return false;
    return true;
}

// Searches text as it is for term: Yes and No are final; FoldFirst means
// the text holds a character that folds into one of the term's, and a match
// may need it. Sixteen positions at a time: a position is a candidate when
// its byte and the byte m - 1 further on equal the term's first and last
// bytes, compared without case; the bytes of the first of the two loads
// that are not ASCII are where a character could fold into the term.
Found SearchInPlace(std::string_view text, const FilterExpression::Term& term) {
    const char* const s = text.data();
    const size_t n = text.size();
    const size_t m = term.folded.size();
    bool foldFirst = false;
    auto nonAscii = [&](size_t at) {
        // Continuation bytes belong to a character decoded at its lead byte.
        const unsigned char c = static_cast<unsigned char>(s[at]);
        if (c >= 0xC0 && !foldFirst && FoldsIntoTerm(term, text, at)) foldFirst = true;
    };
    size_t i = 0;
    if (n >= m + 15) {
        const __m128i first = _mm_set1_epi8(term.folded[0]);
        const __m128i last = _mm_set1_epi8(term.folded[m - 1]);
        const __m128i firstBits = _mm_set1_epi8(term.caseBits[0]);
        const __m128i lastBits = _mm_set1_epi8(term.caseBits[m - 1]);
        // Where a character that may fold into the term can start: its lead
        // bytes, and every lead byte of four.
        const __m128i fourByteMask = _mm_set1_epi8(static_cast<char>(0xF8));
        const __m128i fourByteLead = _mm_set1_epi8(static_cast<char>(0xF0));
        __m128i fewLeads[4], fewLow[4], fewHigh[4];
        for (size_t k = 0; k < 4; ++k) {
            fewLeads[k] = _mm_set1_epi8(static_cast<char>(term.fewLeads[k]));
            fewLow[k] = _mm_set1_epi8(static_cast<char>(term.fewLow[k]));
            fewHigh[k] = _mm_set1_epi8(static_cast<char>(term.fewHigh[k]));
        }
        const __m128i zero = _mm_setzero_si128();
        // The second bytes are read one further on: at least two bytes of reach.
        const size_t reach = std::max<size_t>(m, 2);
        for (; i + reach + 15 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
            const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstBits), first),
                                             _mm_cmpeq_epi8(_mm_or_si128(b, lastBits), last));
            unsigned candidates = static_cast<unsigned>(_mm_movemask_epi8(eq));
            while (candidates != 0) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctz(candidates));
                if (EqualAt(s + i + bit, term)) return Found::Yes;
                candidates &= candidates - 1;
            }
            unsigned high = static_cast<unsigned>(_mm_movemask_epi8(a));
            if (high != 0 && term.hasFewLeads) {
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
                __m128i leads = _mm_cmpeq_epi8(_mm_and_si128(a, fourByteMask), fourByteLead);
                for (size_t k = 0; k < 4; ++k) {
                    // low <= next <= high, unsigned: both saturated differences are 0.
                    const __m128i inRange = _mm_cmpeq_epi8(
                        _mm_or_si128(_mm_subs_epu8(next, fewHigh[k]), _mm_subs_epu8(fewLow[k], next)),
                        zero);
                    leads = _mm_or_si128(leads, _mm_and_si128(_mm_cmpeq_epi8(a, fewLeads[k]), inRange));
                }
                high = static_cast<unsigned>(_mm_movemask_epi8(leads));
            }
            while (high != 0 && !foldFirst) {
                nonAscii(i + static_cast<unsigned>(__builtin_ctz(high)));
                high &= high - 1;
            }
        }
    }
    for (size_t at = i; at + m <= n; ++at)
        if (EqualAt(s + at, term)) return Found::Yes;
    for (size_t at = i; at < n && !foldFirst; ++at)
        if (static_cast<unsigned char>(s[at]) >= 0x80) nonAscii(at);
    return foldFirst ? Found::FoldFirst : Found::No;
}

bool Contains(std::string_view text, const FilterExpression::Term& term) {
    if (term.inPlace) {
        const Found found = SearchInPlace(text, term);
        if (found != Found::FoldFirst) return found == Found::Yes;
    }
    thread_local std::string folded;
    folded.clear();
    AppendFolded(folded, text);
    return memmem(folded.data(), folded.size(), term.folded.data(), term.folded.size()) != nullptr;
}

FilterExpression::Term MakeTerm(std::string_view folded) {
    FilterExpression::Term term;
    term.folded = std::string(folded);
    term.caseBits.resize(folded.size());
    term.inPlace = true;
    for (size_t i = 0; i < folded.size();) {
        const char c = folded[i];
        term.caseBits[i] = c >= 'a' && c <= 'z' ? 0x20 : 0;
        char32_t cp = 0;
        const size_t n = DecodeUtf8(folded, i, cp);
        if (n == 0 || FoldCodePoint(cp) != cp) {
            term.inPlace = false;
            i += n == 0 ? 1 : n;
            continue;
        }
        if (cp < 0x80) term.ascii[cp >> 6] |= uint64_t{1} << (cp & 63);
        else if (std::find(term.wide.begin(), term.wide.end(), cp) == term.wide.end())
            term.wide.push_back(cp);
        i += n;
    }
    if (!term.inPlace) return term;
    term.foldsInto.assign(0x10000 / 64, 0);
    std::array<unsigned char, 256> low, high{};
    low.fill(0xFF);
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (!FoldsInto(term, cp)) continue;
        term.foldsInto[cp >> 6] |= uint64_t{1} << (cp & 63);
        const unsigned lead = cp < 0x800 ? 0xC0 | (cp >> 6) : 0xE0 | (cp >> 12);
        const auto second = static_cast<unsigned char>(0x80 | ((cp < 0x800 ? cp : cp >> 6) & 0x3F));
        term.leads[lead] = true;
        low[lead] = std::min(low[lead], second);
        high[lead] = std::max(high[lead], second);
    }
    // Characters beyond are rare: their lead bytes always get the full look.
    for (unsigned lead = 0xF0; lead < 0xF5; ++lead) term.leads[lead] = true;
    size_t few = 0;
    for (unsigned lead = 0xC0; lead < 0xF0; ++lead) {
        if (!term.leads[lead]) continue;
        if (few == term.fewLeads.size()) return term;
        term.fewLow[few] = low[lead];
        term.fewHigh[few] = high[lead];
        term.fewLeads[few++] = static_cast<unsigned char>(lead);
    }
    // With no lead byte at all, 0xF0 stands in: its bytes are looked at anyway.
    for (size_t k = few; k < term.fewLeads.size(); ++k) {
        term.fewLeads[k] = few == 0 ? 0xF0 : term.fewLeads[0];
        term.fewLow[k] = few == 0 ? 0x80 : term.fewLow[0];
        term.fewHigh[k] = few == 0 ? 0xBF : term.fewHigh[0];
    }
    term.hasFewLeads = true;
    return term;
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
        for (std::string_view term : pieces) terms.push_back(MakeTerm(term));
        ends.push_back(terms.size());
    }
}

int FilterExpression::Count(std::string_view text) const {
    return CountUpTo(&text, 1, std::numeric_limits<int>::max());
}

bool FilterExpression::Matches(const std::string_view* fields, size_t count) const {
    return CountUpTo(fields, count, 1) > 0;
}

int FilterExpression::CountUpTo(const std::string_view* fields, size_t count, int enough) const {
    if (empty) return 1;
    auto found = [&](const Term& term) {
        if (term.folded.empty()) return true;
        for (size_t f = 0; f < count; ++f)
            if (Contains(fields[f], term)) return true;
        return false;
    };
    int satisfied = 0;
    size_t first = 0;
    for (size_t end : ends) {
        bool all = true;
        for (size_t t = first; t < end && all; ++t) all = found(terms[t]);
        if (all && ++satisfied == enough) break;
        first = end;
    }
    return satisfied;
}

bool FilterExpression::Narrows(const FilterExpression& older) const {
    if (older.empty) return true;
    if (empty) return false;
    // A term that contains another is found only where that one is found too.
    auto implies = [&](size_t newFirst, size_t newEnd, size_t oldFirst, size_t oldEnd) {
        for (size_t o = oldFirst; o < oldEnd; ++o) {
            bool contained = false;
            for (size_t t = newFirst; t < newEnd && !contained; ++t)
                contained = terms[t].folded.find(older.terms[o].folded) != std::string::npos;
            if (!contained) return false;
        }
        return true;
    };
    size_t newFirst = 0;
    for (size_t newEnd : ends) {
        bool covered = false;
        size_t oldFirst = 0;
        for (size_t oldEnd : older.ends) {
            if (implies(newFirst, newEnd, oldFirst, oldEnd)) {
                covered = true;
                break;
            }
            oldFirst = oldEnd;
        }
        if (!covered) return false;
        newFirst = newEnd;
    }
    return true;
}

int EvaluateFilter(std::string_view text, std::string_view expression) {
    return FilterExpression(expression).Count(text);
}
