// The HTML page of the filtered articles, in the items the article window
// lays out one at a time. Feed text is made safe on the way in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Article.h"
#include "ArticleFilter.h"
#include "FeedMarkup.h"

class MatchedTerms;

// The page of a list of filtered articles. Item 0 is the header: the counts,
// the command links ("[undo]" only when offered), the notice in italics when
// there is one (plain text, such as what the program is busy with) and a
// line break. Item r + 1 is row r of the list: a table of its own as wide as
// the window, holding the disable picture, a mark that tells whether it is
// open, the new mark when it arrived since the last look, the title, the
// "[more]" link and the mail link, coloured by r; the first new row has the
// "New since" line above it, and an open row shows its abstract under them,
// in "<abstract>". Matched terms are highlighted in "<mark>". Each row is a
// table of its own so that the window can lay out the rows in view and no
// others.
class FilteredPage {
public:
    // Row r of the list, asked for only when its item is made.
    using RowSource = std::function<const Article&(size_t row)>;

    // A page with no items, not even the header.
    FilteredPage() = default;
    // email is the address of the mail links, used without its trailing
    // white space; notice tells what the program is busy with ("" for
    // nothing).
    FilteredPage(size_t rows, RowSource row, int archived, bool offerUndo, std::string_view email,
                 std::string_view notice = {});

    // Rows from firstNew on arrived since the page was last looked at: each
    // starts with the new mark, and the first has the line "New since "
    // and lookTime above it.
    void MarkNew(size_t firstNew, std::string lookTime);

    size_t ItemCount() const { return row ? rows + 1 : 0; }
    // Appends the markup of item (UTF-8) to out; nothing for an item past
    // the last.
    void AppendItem(size_t item, std::string& out) const;
    const Article& RowArticle(size_t r) const { return row(r); }

    // Highlights in each row the terms that made it match under settings,
    // which must be those its rows were filtered with.
    void HighlightMatches(const FilterSettings& settings);

    // Which rows show their abstract, asked of each row's article as its
    // item is made.
    using OpenRows = std::function<bool(const Article&)>;
    void ShowAbstracts(OpenRows rows);

private:
    size_t rows = 0;
    RowSource row;
    int archived = 0;
    bool offerUndo = false;
    std::string email;
    size_t firstNew = SIZE_MAX;
    std::string lookTime;
    std::string notice;
    std::shared_ptr<const MatchedTerms> matches;
    OpenRows open;
};
