// Filter expressions: "|" between alternatives, "+" between the terms of one
// alternative, matched as case-folded substrings of an article's search text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TextSpan.h"

// Appends utf8 lower-cased to out. ASCII goes through a table; other
// characters are folded one code point at a time with the C.UTF-8 rules
// ("Ü" -> "ü"). Bytes that are not valid UTF-8 are copied unchanged.
void AppendFolded(std::string& out, std::string_view utf8);
std::string Folded(std::string_view utf8);

// A text folded as AppendFolded folds it, with where each folded byte comes
// from, so that what is found in the folded text can be shown in the text
// itself: folding can change a character's length ("\u0130" has two bytes,
// its fold "i" one).
class FoldedText {
public:
    // Folds text, reusing the memory held.
    void Assign(std::string_view text);

    // Appends to spans every place of the text where folded (a folded term)
    // occurs once folded, overlapping ones too, in order: each span covers
    // the whole characters whose folds hold the occurrence. Nothing for an
    // empty term.
    void Find(std::string_view folded, std::vector<TextSpan>& spans) const;

private:
    std::string folded;
    // Where the character of each folded byte starts in the text, and the
    // text's size after the last.
    std::vector<uint32_t> from;
};

// One expression, parsed once and then evaluated against many texts. The
// texts are searched as they are, not folded first: a term is looked for
// by two of its rarer bytes, sixteen places at a time, and compared with
// ASCII letters, and other letters whose capital differs in one bit ("Ö"
// for "ö"), taken without case. Where every occurrence must hold those two
// bytes as they stand (most terms), only the characters of the places
// found are folded; otherwise a text is folded in full where it holds
// another character that folds into one of the term's (such as the Kelvin
// sign for "k"). The answers are those of searching the folded term in the
// folded text.
class FilterExpression {
public:
    explicit FilterExpression(std::string_view expression);

    // The number of satisfied alternatives in text. The empty expression
    // gives 1; one that is blank gives 0.
    int Count(std::string_view text) const;

    // Whether some alternative is satisfied by the text made of fields, each
    // behind a "|" of its own: no term holds a "|", so none spans two fields.
    bool Matches(const std::string_view* fields, size_t count) const;

    // True for the expression "" (not for a blank one).
    bool IsEmpty() const { return empty; }
    // The terms of all alternatives: what a search costs per text.
    size_t TermCount() const { return terms.size(); }

    // The alternatives that the text made of fields satisfies (Count's
    // answer is how many), by their place in the expression. None for the
    // empty expression, which matches everything by having none.
    std::vector<size_t> SatisfiedAlternatives(const std::string_view* fields, size_t count) const;

    // Whether every text this expression matches is also matched by older:
    // each of this expression's alternatives holds, for every term of some
    // alternative of older, a term that contains it.
    bool Narrows(const FilterExpression& older) const;

    // A term and what searching unfolded text for it needs.
    struct Term {
        std::string folded;
        // The term as it was written in the expression.
        std::string typed;
        // Per byte of folded: 0x20 where it is a letter a to z, or where a
        // character that folds into another of the term's differs from it
        // by that bit alone ("\xC3\x89", "É", for "\xC3\xA9", "é"), so
        // that a byte of the text ORed with it compares without case.
        std::string caseBits;
        // The places in folded of two of its bytes that are rare in text
        // (the same one for a term of one byte): searched for first.
        std::array<size_t, 2> rare{};
        // Whether every occurrence of the term, folded or not, holds the
        // bytes at rare as they stand (compared without case, as above)
        // the same distance apart: they lie in a run of the term's
        // characters into which nothing else folds, and no character folds
        // into a longer one of the term. Then only the places where they
        // are get folded.
        bool pairHolds = false;
        // Then where that run starts in folded.
        size_t runStart = 0;
        // Whether the term is valid UTF-8 of characters folding leaves as
        // they are; otherwise every text is folded before it is searched.
        bool inPlace = false;
        // The term's ASCII characters (bits) and its other characters: a
        // character of the text that folds into one of them needs folding.
        uint64_t ascii[2] = {0, 0};
        std::vector<char32_t> wide;
        // The same question answered ahead for the first 64Ki code points
        // (bits), and per lead byte the low six bits of the second bytes
        // that may follow it in such a character (bits; all for the lead
        // bytes of four-byte characters), so that most characters of a text
        // are passed over at one look.
        std::vector<uint64_t> foldsInto;
        std::array<uint64_t, 256> mayFold{};
        // The lead bytes below 0xF0 of such characters when there are at
        // most four (fewLeads of them, otherwise more than four), with the
        // range of the second bytes that follow each, sixteen of each for
        // comparing sixteen bytes at once.
        size_t fewLeads = 0;
        std::array<std::array<unsigned char, 16>, 4> leadLanes{};
        std::array<std::array<unsigned char, 16>, 4> lowLanes{};
        std::array<std::array<unsigned char, 16>, 4> highLanes{};
    };

    // The terms of the listed alternatives, each once (by its folded text),
    // in the order of the expression, empty ones left out.
    std::vector<const Term*> TermsOf(const std::vector<size_t>& alternatives) const;

private:
    // The satisfied alternatives, counted until there are enough.
    int CountUpTo(const std::string_view* fields, size_t count, int enough) const;
    bool Satisfies(size_t alternative, const std::string_view* fields, size_t count) const;

    bool empty;
    // The terms of all alternatives in order; alternative k holds the terms
    // from ends[k-1] (or 0) up to ends[k].
    std::vector<Term> terms;
    std::vector<size_t> ends;
};

// The places of the two bytes of folded[from, to) least likely to be in a
// text, by the frequency of letters in English (a byte after a UTF-8 lead
// byte is rarer than any letter, a lead byte as rare as the rarer ones):
// the rarest, then the rarest of another character (the bytes of one
// character come together), or else another byte of the same one; the
// rarest twice for a single byte. A search looks for a term by them.
std::array<size_t, 2> RarestPair(std::string_view folded, size_t from, size_t to);

// Whether text holds term, as the filter searches: the one search that
// filtering and highlighting share.
bool TermFound(std::string_view text, const FilterExpression::Term& term);

// Evaluates expression against text in one go.
int EvaluateFilter(std::string_view text, std::string_view expression);
