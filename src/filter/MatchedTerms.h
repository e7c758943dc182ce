// Why an article is on the page: the terms of the include expression's
// alternatives that it satisfies, where they stand in what its row shows,
// and a note of those the row does not show.
#pragma once

#include <string>
#include <vector>

#include "Article.h"
#include "ArticleFilter.h"
#include "FeedMarkup.h"
#include "FilterExpression.h"

enum class ArticleField { Title, Description, Creator };

// The matched terms of one row, found by MatchedTerms::Find.
class RowMatches {
public:
    // Where the row's markup of field is to be highlighted, and is; null
    // when nothing is highlighted in it (the field was not searched).
    Highlights* In(ArticleField field);

    // Once the markup of the fields is made: names the terms that it shows
    // highlighted nowhere, by the fields that hold them, as "matched in
    // creator: Smith" (the terms as written in the expression, a field's
    // terms joined with ", ", fields with "; "). Nothing when there are none.
    void AppendNote(std::string& out) const;

private:
    friend class MatchedTerms;
    struct Field {
        bool searched = false;
        Highlights highlights;
        std::vector<std::vector<TextSpan>> spans;  // per term
        std::vector<bool> found;                   // per term: the filter finds it in the field
    };
    std::vector<const FilterExpression::Term*> terms;
    Field fields[3];
};

// The highlighting of the page's rows for one FilterSettings: only the
// include expression's terms, and only in the fields it searched; the empty
// include expression highlights nothing, and the reject expression never.
class MatchedTerms {
public:
    explicit MatchedTerms(const FilterSettings& settings);

    // The terms of the alternatives that article satisfies and their places
    // in its title and, when whole, in its description and creator too.
    void Find(const Article& article, bool whole, RowMatches& row) const;

private:
    FilterSettings settings;
    FilterExpression include;
};
