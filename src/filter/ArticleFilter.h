// Filtering the archive: the search text of an article and the include and
// reject rule that decides which enabled articles reach the page.
#pragma once

#include <string>

#include "Article.h"

struct FilterSettings {
    bool title = true;
    bool description = true;
    bool creator = true;
    std::string include;  // UTF-8, as typed
    std::string reject;   // UTF-8, as typed; "" rejects nothing
};

// Appends the folded search text of article to out: "|" and the field for
// each field searched, in the order title, description, creator.
void AppendSearchText(std::string& out, const Article& article, const FilterSettings& settings);

// Empties filtered, then appends a copy of every enabled article of archive,
// oldest first, that satisfies the include expression and, when the reject
// expression is not empty, does not satisfy the reject expression.
void FilterArticles(const ArticleList& archive, const FilterSettings& settings,
                    ArticleList& filtered);
