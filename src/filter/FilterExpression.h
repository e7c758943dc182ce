// Filter expressions: "|" between alternatives, "+" between the terms of one
// alternative, matched as case-folded substrings of an article's search text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends utf8 lower-cased to out. ASCII goes through a table; other
// characters are folded one code point at a time with the C.UTF-8 rules
// ("Ü" -> "ü"). Bytes that are not valid UTF-8 are copied unchanged.
void AppendFolded(std::string& out, std::string_view utf8);
std::string Folded(std::string_view utf8);

// One expression, parsed once and then evaluated against many texts.
class FilterExpression {
public:
    explicit FilterExpression(std::string_view expression);

    // The number of satisfied alternatives in foldedText, which must already
    // have gone through AppendFolded. The empty expression gives 1; one that
    // is blank gives 0.
    int Count(std::string_view foldedText) const;

    // Whether Count would be above 0, found without counting further.
    bool Matches(std::string_view foldedText) const { return CountUpTo(foldedText, 1) > 0; }

    // True for the expression "" (not for a blank one).
    bool IsEmpty() const { return empty; }

private:
    // The satisfied alternatives, counted until there are enough.
    int CountUpTo(std::string_view foldedText, int enough) const;

    bool empty;
    // The terms of all alternatives in order; alternative k holds the terms
    // from ends[k-1] (or 0) up to ends[k].
    std::vector<std::string> terms;
    std::vector<size_t> ends;
};

// Evaluates expression against text in one go, folding both.
int EvaluateFilter(std::string_view text, std::string_view expression);
