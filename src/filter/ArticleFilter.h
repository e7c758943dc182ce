// Filtering the archive: the search text of an article and the include and
// reject rule that decides which enabled articles reach the page.
#pragma once

#include <string>
#include <string_view>

#include "Article.h"
#include "FilterExpression.h"

struct FilterSettings {
    bool title = true;
    bool description = true;
    bool creator = true;
    std::string include;  // UTF-8, as typed
    std::string reject;   // UTF-8, as typed; "" rejects nothing
};

bool operator==(const FilterSettings& a, const FilterSettings& b);
inline bool operator!=(const FilterSettings& a, const FilterSettings& b) { return !(a == b); }

// The fields of article that are searched, in the order title, description,
// creator; returns how many. The search text is "|" before each of them.
size_t SearchedFields(const Article& article, const FilterSettings& settings,
                      std::string_view (&fields)[3]);

// The rule of one FilterSettings, parsed once and then asked of many articles.
class ArticleMatcher {
public:
    explicit ArticleMatcher(const FilterSettings& settings);

    // Whether article is enabled, satisfies the include expression and, when
    // the reject expression is not empty, does not satisfy it.
    bool Shows(const Article& article) const;
    const FilterExpression& Include() const { return include; }
    // The terms asked of each enabled article: what filtering one costs.
    size_t TermCount() const;

private:
    FilterSettings settings;
    FilterExpression include;
    FilterExpression reject;
    // The empty reject expression is never evaluated: evaluated, it would
    // match everything.
    bool rejecting;
    bool needFields;
};
