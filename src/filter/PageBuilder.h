// The HTML page of the filtered articles, in the items the article window
// lays out one at a time. Feed text is made safe on the way in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Article.h"

// The page of a list of filtered articles. Item 0 is the header: the counts,
// the command links ("[undo]" only when offered), the notice in italics when
// there is one (plain text, such as what the program is busy with) and a
// line break. Item r + 1 is row r of the list: a table of its own as wide as
// the window, holding the disable picture, the title, the "[more]" link and
// the mail link, coloured by r. Each row is a table of its own so that the
// window can lay out the rows in view and no others.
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

private:
    size_t rows = 0;
    RowSource row;
    int archived = 0;
    bool offerUndo = false;
    std::string email;
    size_t firstNew = SIZE_MAX;
    std::string lookTime;
    std::string notice;
};

// Bounds of the markup a title may pass to the HTML view, whose parser
// recurses once per open tag: a title of 20,000 nested tags overflowed the
// stack at every start. Real titles use a few tags, two or three deep.
constexpr size_t kMaxTitleTagDepth = 16;
constexpr size_t kMaxTitleTags = 128;
// Bytes of a title shown; a longer one is cut (at a character) and ends in "…".
constexpr size_t kMaxTitleShown = 2000;

// Appends a feed's title as HTML that can only format text: tags without
// attributes from a small inline set are kept (lower-cased) and closed at the
// end of the title; well-formed entities are kept; every other "<", ">" and
// "&" is escaped, so the title shows as text. From the first tag beyond
// kMaxTitleTagDepth or kMaxTitleTags on, every tag shows as text.
void AppendTitleMarkup(std::string& out, std::string_view title);

// Appends value escaped for an attribute quoted with "'" or "\"". The HTML
// view decodes it back to value exactly.
void AppendAttributeValue(std::string& out, std::string_view value);
