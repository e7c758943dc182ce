// The HTML page of the filtered articles: header with command links, one
// table row per article. Feed text is made safe on the way in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Article.h"

class LiveFilter;

// The page as UTF-8: header with the counts and command links ("[undo]" only
// when offerUndo), then a row per entry of filtered in list order. email is
// the address of the mail links, used with its trailing white space removed.
std::string BuildPage(const ArticleList& filtered, int archived, bool offerUndo,
                      std::string_view email);
// The same into page, replacing its contents but reusing its memory.
void BuildPage(std::string& page, const ArticleList& filtered, int archived, bool offerUndo,
               std::string_view email);
void BuildPage(std::string& page, const LiveFilter& filtered, int archived, bool offerUndo,
               std::string_view email);
// The same for rows handed over one at a time: row(0) to row(rows - 1).
void BuildPage(std::string& page, size_t rows, const std::function<const Article&(size_t)>& row,
               int archived, bool offerUndo, std::string_view email);

// The page in pieces, for a view that lays out only the rows it shows.
// BuildPage is AppendPageHeader, two "<br>", kPageTableStart and a line
// break, the rows from AppendPageRow in list order, and "</table>".
//
// The header: the counts and the command links.
void AppendPageHeader(std::string& out, int rows, int archived, bool offerUndo);
// The opening tag of the table of rows.
constexpr std::string_view kPageTableStart = "<table cellspacing='0' cellpadding='5'>";
// One row of the table ("<tr ...>" to its last "</td>" and a line break). row
// is its position in the list, which picks its colour; email as for BuildPage.
void AppendPageRow(std::string& out, const Article& article, size_t row, std::string_view email);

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
