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

enum class Found { Yes, No, FoldFirst };

bool FoldsInto(const FilterExpression::Term& term, char32_t cp) {
    const char32_t folded = FoldCodePoint(cp);
    if (folded == cp) return false;
    if (folded < 0x80) return (term.ascii[folded >> 6] >> (folded & 63)) & 1;
    return std::find(term.wide.begin(), term.wide.end(), folded) != term.wide.end();
}

// Whether the character at text[at], a lead byte, folds into one of the
// term's characters.
bool FoldsIntoTerm(const FilterExpression::Term& term, std::string_view text, size_t at) {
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

__m128i Load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

__m128i Lanes(const std::array<unsigned char, 16>& bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
}

// The term's two rare bytes and their case bits, sixteen of each: a position
// of the text is a candidate when its bytes at both places from it, compared
// without case, are the term's.
struct RareLanes {
    explicit RareLanes(const FilterExpression::Term& term)
        : p(term.rare[0]),
          q(term.rare[1]),
          atP(_mm_set1_epi8(term.folded[p])),
          atQ(_mm_set1_epi8(term.folded[q])),
          bitsP(_mm_set1_epi8(term.caseBits[p])),
          bitsQ(_mm_set1_epi8(term.caseBits[q])) {}
    // The candidates among the sixteen positions from at, a bit each.
    unsigned At(const char* at) const {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(Load(at + p), bitsP), atP),
                                            _mm_cmpeq_epi8(_mm_or_si128(Load(at + q), bitsQ), atQ))));
    }
    size_t p, q;
    __m128i atP, atQ, bitsP, bitsQ;
};

// Whether the fold of text from at, where a character starts, begins with
// the term: in ASCII the bytes compared without case, each other character
// folded.
bool FoldedEqualAt(std::string_view text, size_t at, const FilterExpression::Term& term) {
    const size_t m = term.folded.size();
    for (size_t k = 0; k < m;) {
        if (at >= text.size()) return false;
        const char c = text[at];
        char32_t cp = 0;
        const size_t length = static_cast<unsigned char>(c) < 0x80 ? 0 : DecodeUtf8(text, at, cp);
        if (length == 0) {  // ASCII, or a byte copied as it is
            const char caseBit = static_cast<unsigned char>(c) < 0x80 ? term.caseBits[k] : 0;
            if (static_cast<char>(c | caseBit) != term.folded[k]) return false;
            ++k;
            ++at;
            continue;
        }
        char bytes[4];
        const size_t n = static_cast<size_t>(PutUtf8(bytes, FoldCodePoint(cp)) - bytes);
        // UTF-8 is free of prefixes: a fold that runs past the term's end differs before it.
        if (term.folded.compare(k, std::min(n, m - k), bytes, std::min(n, m - k)) != 0) return false;
        k += n;
        at += length;
    }
    return true;
}

// Whether a character that starts at one of the sixteen bytes at text[at]
// that positions names (bits) folds into the term. With few lead bytes in
// the term, the sixteen bytes are compared with them at once and the bytes
// after them with their ranges; otherwise each lead byte and the one after
// it are looked up. Only the characters that pass are decoded.
inline bool BlockFoldsIntoTerm(const FilterExpression::Term& term, std::string_view text, size_t at,
                               unsigned positions) {
    const char* const s = text.data();
    const __m128i a = Load(s + at);
    unsigned maybe = 0;
    if (term.fewLeads <= term.leadLanes.size()) {
        // After the text's last byte comes no byte at all: a zero there.
        const __m128i next = at + 16 < text.size() ? Load(s + at + 1) : _mm_srli_si128(a, 1);
        const __m128i zero = _mm_setzero_si128();
        __m128i hits = _mm_cmpeq_epi8(_mm_and_si128(a, _mm_set1_epi8(static_cast<char>(0xF8))),
                                      _mm_set1_epi8(static_cast<char>(0xF0)));
        auto lane = [&](size_t k) {
            // low <= next <= high, unsigned: both saturated differences are 0.
            const __m128i inRange = _mm_cmpeq_epi8(
                _mm_or_si128(_mm_subs_epu8(next, Lanes(term.highLanes[k])),
                             _mm_subs_epu8(Lanes(term.lowLanes[k]), next)),
                zero);
            hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(a, Lanes(term.leadLanes[k])), inRange));
        };
        // As many lanes as the term has lead bytes, without a loop.
        switch (term.fewLeads) {
            case 4: lane(3); [[fallthrough]];
            case 3: lane(2); [[fallthrough]];
            case 2: lane(1); [[fallthrough]];
            case 1: lane(0); [[fallthrough]];
            default: break;
        }
        maybe = positions & static_cast<unsigned>(_mm_movemask_epi8(hits));
    } else {
        // Signed, the bytes 0xC0 to 0xFF are above -65 and 0x80 to 0xBF are not.
        const unsigned leads = positions & static_cast<unsigned>(_mm_movemask_epi8(a)) &
                               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(a, _mm_set1_epi8(-65))));
        const size_t last = text.size() - 1;
        for (unsigned rest = leads; rest != 0; rest &= rest - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(rest));
            const size_t p = at + bit;
            const auto lead = static_cast<unsigned char>(s[p]);
            const auto second = static_cast<unsigned char>(s[std::min(p + 1, last)]);
            maybe |= static_cast<unsigned>((term.mayFold[lead] >> (second & 63)) & 1) << bit;
        }
    }
    for (; maybe != 0; maybe &= maybe - 1)
        if (FoldsIntoTerm(term, text, at + static_cast<unsigned>(__builtin_ctz(maybe)))) return true;
    return false;
}

// Whether a four-byte character of text, sixteen bytes long or more, folds
// into the term.
bool FourByteFoldsIntoTerm(const FilterExpression::Term& term, std::string_view text) {
    const char* const s = text.data();
    const size_t n = text.size();
    const __m128i lowest = _mm_set1_epi8(static_cast<char>(0xF0));
    for (size_t at = 0; at < n; at += 16) {
        const size_t block = std::min(at, n - 16);
        const __m128i a = Load(s + block);
        unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(a, lowest), a)));
        for (leads = leads >> (at - block) << (at - block); leads != 0; leads &= leads - 1)
            if (FoldsIntoTerm(term, text, block + static_cast<unsigned>(__builtin_ctz(leads)))) return true;
    }
    return false;
}

// Searches text, sixteen bytes long or more, as SearchInPlace does. Where no
// character below U+10000 folds into the term (the term is ASCII without
// "i" and "k", say), only the highest byte of the text is kept on the way:
// four-byte characters are looked at only in a text that has one. Otherwise
// the blocks of sixteen bytes that hold non-ASCII bytes are noted, a bit
// each, and looked at once the term was not found: a branch on them in the
// search itself went the wrong way so often that it cost more than the
// search.
template <bool kFourByteOnly>
Found SearchBlocks(std::string_view text, const FilterExpression::Term& term) {
    const char* const s = text.data();
    const size_t n = text.size();
    const size_t m = term.folded.size();
    const RareLanes lanes(term);
    auto candidatesAt = [&](size_t at) { return lanes.At(s + at); };
    auto foundIn = [&](size_t at, unsigned candidates) {
        for (; candidates != 0; candidates &= candidates - 1)
            if (EqualAt(s + at + static_cast<unsigned>(__builtin_ctz(candidates)), term)) return true;
        return false;
    };
    __m128i top = _mm_setzero_si128();
    bool foldFirst = false;
    size_t i = 0;
    const size_t end = n - m - 15;  // the last block that fits
    while (i <= end) {
        const size_t from = i;
        uint64_t marked = 0;
        for (unsigned k = 0; k < 64 && i <= end; ++k, i += 16) {
            const unsigned candidates = candidatesAt(i);
            if (candidates != 0 && foundIn(i, candidates)) return Found::Yes;
            if (kFourByteOnly) top = _mm_max_epu8(top, Load(s + i));
            else marked |= static_cast<uint64_t>(_mm_movemask_epi8(Load(s + i)) != 0) << k;
        }
        for (; marked != 0 && !foldFirst; marked &= marked - 1)
            foldFirst = BlockFoldsIntoTerm(term, text, from + 16 * static_cast<size_t>(__builtin_ctzll(marked)), 0xFFFF);
    }
    // The positions left start in one more block that ends at the text's end.
    if (i < n - m + 1 && foundIn(end, candidatesAt(end) >> (i - end) << (i - end))) return Found::Yes;
    if (foldFirst) return Found::FoldFirst;
    // The bytes from i on, in blocks of which the last ends at the text's end.
    for (size_t at = i; at < n; at += 16) {
        const size_t block = std::min(at, n - 16);
        if (kFourByteOnly) top = _mm_max_epu8(top, Load(s + block));
        else if (BlockFoldsIntoTerm(term, text, block, 0xFFFFu >> (at - block) << (at - block)))
            return Found::FoldFirst;
    }
    const __m128i lowest = _mm_set1_epi8(static_cast<char>(0xF0));
    if (kFourByteOnly && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(top, lowest), top)) != 0 &&
        FourByteFoldsIntoTerm(term, text))
        return Found::FoldFirst;
    return Found::No;
}

// Searches text, sixteen bytes long or more, for a term whose rare bytes
// every occurrence holds as they stand: only the characters of a candidate
// are folded, one by one, and nothing else of the text is looked at.
bool SearchPairs(std::string_view text, const FilterExpression::Term& term) {
    const char* const s = text.data();
    const size_t n = text.size();
    const size_t m = term.folded.size();
    const RareLanes lanes(term);
    // An occurrence whose run holds the pair where the term compared at k
    // has it begins at k or, when characters before the run are longer in
    // the text than in the term (none is shorter), up to three bytes
    // earlier for each byte of the term before the run, where a character
    // starts; if so, a non-ASCII byte comes before the run.
    const size_t before = term.runStart;
    auto at = [&](size_t k) {
        if (FoldedEqualAt(text, k, term)) return true;
        if (before == 0) return false;
        const size_t run = k + before;
        const size_t first = run > 4 * before ? run - 4 * before : 0;
        if (std::all_of(s + first, s + run, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return false;
        for (size_t start = first; start < k; ++start)
            if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80 && FoldedEqualAt(text, start, term))
                return true;
        return false;
    };
    auto foundIn = [&](size_t from, unsigned candidates) {
        for (; candidates != 0; candidates &= candidates - 1)
            if (at(from + static_cast<unsigned>(__builtin_ctz(candidates)))) return true;
        return false;
    };
    const size_t end = n - m - 15;  // the last block that fits
    size_t i = 0;
    for (; i <= end; i += 16) {
        const unsigned candidates = lanes.At(s + i);
        if (candidates != 0 && foundIn(i, candidates)) return true;
    }
    // The positions left start in one more block that ends at the text's end.
    return i < n - m + 1 && foundIn(end, lanes.At(s + end) >> (i - end) << (i - end));
}

// Searches text as it is for term: Yes and No are final; FoldFirst means
// the text holds a character that folds into one of the term's, and a match
// may need it. Sixteen positions at a time: a position is a candidate when
// the term's two rare bytes are at their places from it (RareLanes).
Found SearchInPlace(std::string_view text, const FilterExpression::Term& term) {
    const char* const s = text.data();
    const size_t n = text.size();
    const size_t m = term.folded.size();
    if (n < m + 15) {
        for (size_t at = 0; at + m <= n; ++at)
            if (EqualAt(s + at, term)) return Found::Yes;
        for (size_t at = 0; at < n; ++at)
            if (term.mayFold[static_cast<unsigned char>(s[at])] != 0 && FoldsIntoTerm(term, text, at))
                return Found::FoldFirst;
        return Found::No;
    }
    if (term.pairHolds) return SearchPairs(text, term) ? Found::Yes : Found::No;
    return term.fewLeads == 0 ? SearchBlocks<true>(text, term) : SearchBlocks<false>(text, term);
}

// The non-ASCII characters that folding changes, as pairs of what they fold
// into and themselves, in that order: a term's characters look up what
// folds into them. Asking all of them takes a few milliseconds, once.
const std::vector<std::pair<char32_t, char32_t>>& FoldedFrom() {
    static const std::vector<std::pair<char32_t, char32_t>> pairs = [] {
        std::vector<std::pair<char32_t, char32_t>> p;
        for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if (cp == 0xD800) cp = 0xE000;  // surrogates are no characters
            const char32_t folded = FoldCodePoint(cp);
            if (folded != cp) p.emplace_back(folded, cp);
        }
        std::sort(p.begin(), p.end());
        return p;
    }();
    return pairs;
}

// How often a byte turns up in text, higher for commoner ones: letters in
// the order of their frequency in English, UTF-8 lead bytes as often as the
// rarer letters (other scripts are made of them), the bytes that follow
// them seldom (each is one of 64).
int Commonness(char byte) {
    static constexpr std::string_view kLetters = "etaoinsrhldcumfpgwybvkxjqz";
    const auto c = static_cast<unsigned char>(byte);
    if (c == ' ') return 100;
    if (c >= 0xC0) return 35;
    if (c >= 0x80) return 10;
    const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (letter) return 90 - 3 * static_cast<int>(kLetters.find(static_cast<char>(c | 0x20)));
    if (c >= '0' && c <= '9') return 40;
    return c >= 0x20 ? 30 : 5;
}

}  // namespace

std::array<size_t, 2> RarestPair(std::string_view folded, size_t from, size_t to) {
    auto starts = [&](size_t k) {
        while (k > from && (static_cast<unsigned char>(folded[k]) & 0xC0) == 0x80) --k;
        return k;
    };
    std::array<size_t, 2> pair{from, from};
    for (size_t k = from; k < to; ++k)
        if (Commonness(folded[k]) < Commonness(folded[pair[0]])) pair[0] = k;
    // Ranked by another character first, then by commonness.
    auto better = [&](size_t k, size_t than) {
        const bool otherK = starts(k) != starts(pair[0]), otherThan = starts(than) != starts(pair[0]);
        if (otherK != otherThan) return otherK;
        return Commonness(folded[k]) < Commonness(folded[than]);
    };
    bool found = false;
    for (size_t k = from; k < to; ++k) {
        if (k == pair[0] || (found && !better(k, pair[1]))) continue;
        pair[1] = k;
        found = true;
    }
    if (!found) pair[1] = pair[0];
    return pair;
}

namespace {

size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Where the bytes of source are those of the character c but for the bit
// 0x20 of one byte, which c has ("\xC3\x89", "É", is "é", "\xC3\xA9", so):
// the index of that byte, which compared without case (ORed with 0x20) then
// takes in both; 0 when they differ otherwise. That byte is never the first:
// the bit changes a lead byte's length.
size_t CaseByte(std::string_view c, char32_t source) {
    char bytes[4];
    if (static_cast<size_t>(PutUtf8(bytes, source) - bytes) != c.size()) return 0;
    size_t at = 0;
    for (size_t k = 0; k < c.size(); ++k) {
        if (bytes[k] == c[k]) continue;
        if (at != 0 || static_cast<char>(bytes[k] | 0x20) != c[k]) return 0;
        at = k;
    }
    return at;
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
    term.rare = RarestPair(folded, 0, folded.size());
    term.foldsInto.assign(0x10000 / 64, 0);
    const auto& from = FoldedFrom();
    // What folds into the term's characters and is not found by comparing
    // the bytes without case: the search looks for these in the text.
    std::vector<char32_t> sources;
    // Runs of characters into which nothing else folds but what the case
    // bits take in: an occurrence of the term holds their bytes as they
    // stand, compared without case.
    std::vector<std::pair<size_t, size_t>> alone;
    bool grows = false;
    for (size_t i = 0; i < folded.size();) {
        char32_t into = 0;
        const size_t length = DecodeUtf8(folded, i, into);
        const auto first = std::lower_bound(from.begin(), from.end(), std::make_pair(into, char32_t{0}));
        bool others = false;
        bool covered = false;
        for (auto f = first; f != from.end() && f->first == into; ++f) {
            const size_t caseByte = covered ? 0 : CaseByte(folded.substr(i, length), f->second);
            if (caseByte != 0) {
                term.caseBits[i + caseByte] = 0x20;
                covered = true;
                continue;
            }
            sources.push_back(f->second);
            grows = grows || Utf8Length(f->second) < length;
            others = true;
        }
        if (!others && !alone.empty() && alone.back().second == i) alone.back().second = i + length;
        else if (!others) alone.emplace_back(i, i + length);
        i += length;
    }
    // Where no character of the term is longer than one that folds into
    // it, two bytes of such a run are the same distance apart in every
    // occurrence: the term is searched for by the rarest such pair. A run
    // of one byte is too common to search for, unless it is the whole term.
    int best = std::numeric_limits<int>::max();
    for (const auto& [runFrom, runTo] : alone) {
        if (grows || (runTo - runFrom < 2 && runTo - runFrom < folded.size())) continue;
        const std::array<size_t, 2> pair = RarestPair(folded, runFrom, runTo);
        const int score = Commonness(folded[pair[0]]) + Commonness(folded[pair[1]]);
        if (score >= best) continue;
        best = score;
        term.rare = pair;
        term.runStart = runFrom;
        term.pairHolds = true;
    }
    for (char32_t cp : sources) {
        if (cp >= 0x10000) continue;  // their lead bytes get the full look
        term.foldsInto[cp >> 6] |= uint64_t{1} << (cp & 63);
        const unsigned lead = cp < 0x800 ? 0xC0 | (cp >> 6) : 0xE0 | (cp >> 12);
        const unsigned second = (cp < 0x800 ? cp : cp >> 6) & 0x3F;
        term.mayFold[lead] |= uint64_t{1} << second;
    }
    // Characters beyond are rare: their lead bytes always get the full look.
    for (unsigned lead = 0xF0; lead < 0xF5; ++lead) term.mayFold[lead] = ~uint64_t{0};
    term.fewLeads = 0;
    for (unsigned lead = 0xC0; lead < 0xF0; ++lead) {
        const uint64_t seconds = term.mayFold[lead];
        if (seconds == 0) continue;
        if (term.fewLeads == term.leadLanes.size()) {
            term.fewLeads = term.leadLanes.size() + 1;
            break;
        }
        term.leadLanes[term.fewLeads].fill(static_cast<unsigned char>(lead));
        term.lowLanes[term.fewLeads].fill(static_cast<unsigned char>(0x80 | __builtin_ctzll(seconds)));
        term.highLanes[term.fewLeads].fill(static_cast<unsigned char>(0x80 | (63 - __builtin_clzll(seconds))));
        ++term.fewLeads;
    }
    return term;
}

// Room that the fold of size bytes always fits in: a folded character is at
// most one byte longer than a two-byte one (U+023A -> U+2C65), so half as
// much again suffices.
size_t FoldRoom(size_t size) { return size + size / 2 + 1; }

// Folds utf8 into dst, which has FoldRoom of its size, in one pass; returns
// the end. Calls placed(first, end, at) with the bytes of each character's
// fold and where the character starts in utf8.
template <typename Placed>
char* FoldInto(std::string_view utf8, char* dst, Placed&& placed) {
    const size_t size = utf8.size();
    const char* const src = utf8.data();
    size_t i = 0;
    while (i < size) {
        char* const first = dst;
        const unsigned char c = static_cast<unsigned char>(src[i]);
        size_t n = 1;
        if (c < 0x80) {
            *dst++ = kAsciiLower[c];
        } else {
            char32_t cp = 0;
            n = DecodeUtf8(utf8, i, cp);
            if (n == 0) {
                *dst++ = static_cast<char>(c);
                n = 1;
            } else {
                dst = PutUtf8(dst, FoldCodePoint(cp));
            }
        }
        placed(first, dst, i);
        i += n;
    }
    return dst;
}

}  // namespace

void AppendFolded(std::string& out, std::string_view utf8) {
    const size_t start = out.size();
    out.resize(start + FoldRoom(utf8.size()));
    char* const begin = &out[start];
    const char* const end = FoldInto(utf8, begin, [](const char*, const char*, size_t) {});
    out.resize(start + static_cast<size_t>(end - begin));
}

void FoldedText::Assign(std::string_view text) {
    folded.resize(FoldRoom(text.size()));
    from.resize(folded.size() + 1);
    char* const begin = &folded[0];
    const char* const end = FoldInto(text, begin, [&](const char* first, const char* last, size_t at) {
        std::fill(from.begin() + (first - begin), from.begin() + (last - begin), static_cast<uint32_t>(at));
    });
    const size_t n = static_cast<size_t>(end - begin);
    folded.resize(n);
    from.resize(n + 1);
    from[n] = static_cast<uint32_t>(text.size());
}

void FoldedText::Find(std::string_view term, std::vector<TextSpan>& spans) const {
    if (term.empty()) return;
    const char* const s = folded.data();
    const size_t n = folded.size();
    for (size_t at = 0; at + term.size() <= n;) {
        const void* hit = memmem(s + at, n - at, term.data(), term.size());
        if (!hit) break;
        const size_t first = static_cast<size_t>(static_cast<const char*>(hit) - s);
        // To the end of the character that holds the occurrence's last byte.
        size_t last = first + term.size();
        while (last < n && from[last] == from[last - 1]) ++last;
        spans.push_back({from[first], from[last]});
        at = first + 1;
    }
}

bool TermFound(std::string_view text, const FilterExpression::Term& term) {
    if (term.inPlace) {
        const Found found = SearchInPlace(text, term);
        if (found != Found::FoldFirst) return found == Found::Yes;
    }
    thread_local std::string folded;
    folded.clear();
    AppendFolded(folded, text);
    return memmem(folded.data(), folded.size(), term.folded.data(), term.folded.size()) != nullptr;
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
    // Folding changes no "|", "+" or white space and makes none, so the
    // expression as written splits into the same terms.
    std::vector<std::string_view> typed;
    SplitFields(TrimRight(expression), '|', alternatives);
    for (std::string_view alternative : alternatives) {
        SplitFields(TrimRight(alternative), '+', pieces);
        typed.insert(typed.end(), pieces.begin(), pieces.end());
    }
    for (size_t t = 0; t < terms.size(); ++t)
        terms[t].typed = t < typed.size() ? std::string(typed[t]) : terms[t].folded;
}

int FilterExpression::Count(std::string_view text) const {
    return CountUpTo(&text, 1, std::numeric_limits<int>::max());
}

bool FilterExpression::Matches(const std::string_view* fields, size_t count) const {
    return CountUpTo(fields, count, 1) > 0;
}

bool FilterExpression::Satisfies(size_t alternative, const std::string_view* fields,
                                 size_t count) const {
    auto found = [&](const Term& term) {
        if (term.folded.empty()) return true;
        for (size_t f = 0; f < count; ++f)
            if (TermFound(fields[f], term)) return true;
        return false;
    };
    for (size_t t = alternative == 0 ? 0 : ends[alternative - 1]; t < ends[alternative]; ++t)
        if (!found(terms[t])) return false;
    return true;
}

int FilterExpression::CountUpTo(const std::string_view* fields, size_t count, int enough) const {
    if (empty) return 1;
    int satisfied = 0;
    for (size_t k = 0; k < ends.size(); ++k)
        if (Satisfies(k, fields, count) && ++satisfied == enough) break;
    return satisfied;
}

std::vector<size_t> FilterExpression::SatisfiedAlternatives(const std::string_view* fields,
                                                            size_t count) const {
    std::vector<size_t> satisfied;
    for (size_t k = 0; k < ends.size(); ++k)
        if (Satisfies(k, fields, count)) satisfied.push_back(k);
    return satisfied;
}

std::vector<const FilterExpression::Term*> FilterExpression::TermsOf(
    const std::vector<size_t>& alternatives) const {
    std::vector<const Term*> out;
    for (size_t k : alternatives) {
        for (size_t t = k == 0 ? 0 : ends[k - 1]; t < ends[k]; ++t) {
            const Term& term = terms[t];
            const bool known = std::any_of(out.begin(), out.end(),
                                           [&](const Term* o) { return o->folded == term.folded; });
            if (!term.folded.empty() && !known) out.push_back(&term);
        }
    }
    std::sort(out.begin(), out.end());  // the order of the expression
    return out;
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
