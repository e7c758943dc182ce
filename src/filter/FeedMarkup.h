// Feed text made safe for the page: titles, creators and descriptions as
// markup that can only format text, with the matched terms highlighted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "TextSpan.h"

// Bounds of the markup a title may pass to the HTML view, whose parser
// recurses once per open tag: a title of 20,000 nested tags overflowed the
// stack at every start. Real titles use a few tags, two or three deep.
constexpr size_t kMaxTitleTagDepth = 16;
constexpr size_t kMaxTitleTags = 128;
// Bytes of a title shown; a longer one is cut (at a character) and ends in "…".
constexpr size_t kMaxTitleShown = 2000;

// Characters of a creator shown: preprints list thousands of authors.
constexpr size_t kMaxCreatorShown = 300;

// Characters of a description shown, about a screen of an abstract.
constexpr size_t kMaxDescriptionShown = 2000;
// The same bounds as for titles, with room for the tags of an abstract.
constexpr size_t kMaxDescriptionTagDepth = 16;
constexpr size_t kMaxDescriptionTags = 512;
// Bytes of a description read, and of markup made from it: scripts,
// comments and tags show nothing, and a hostile description of megabytes
// of them must not cost the opening of its row megabytes of work.
constexpr size_t kMaxDescriptionRead = 64 * 1024;
constexpr size_t kMaxDescriptionMarkup = 32 * 1024;
// The longest link target kept; a longer one leaves its text without a link.
constexpr size_t kMaxLinkTarget = 2048;

// Where a feed text is to be highlighted, and where it was: in "<mark>",
// around text only, never around or inside a tag.
struct Highlights {
    // Bytes of the text, in order and apart from each other.
    std::vector<TextSpan> wanted;
    // Filled in: the bytes of the text that the markup shows highlighted.
    // Bytes that are not shown (in tags, cut off) are never among them.
    std::vector<TextSpan> shown;
};

// Appends a feed's title as HTML that can only format text: tags without
// attributes from a small inline set are kept (lower-cased) and closed at the
// end of the title; well-formed entities are kept; every other "<", ">" and
// "&" is escaped, so the title shows as text. From the first tag beyond
// kMaxTitleTagDepth or kMaxTitleTags on, every tag shows as text.
void AppendTitleMarkup(std::string& out, std::string_view title, Highlights* highlights = nullptr);

// Appends a creator as text: no tags, well-formed entities kept, cut after
// kMaxCreatorShown characters with "…".
void AppendCreatorMarkup(std::string& out, std::string_view creator, Highlights* highlights = nullptr);

// Appends a description (HTML, as feeds send it) as markup that formats
// text and loads nothing: the title's inline tags, paragraphs, line breaks,
// lists and quotes, links whose targets the desktop may open (http, https,
// ftp, mailto). No attribute is kept but a link's target. Images show their
// alt text; scripts, styles, frames, objects, media and comments show
// nothing; other tags go and their text stays; at most two line breaks
// follow each other. Cut after kMaxDescriptionShown characters with "…";
// every tag opened is closed. A
// description that is escaped HTML (tags written as entities, and no tag
// written as one) is read as the HTML it escapes; highlights still refer to
// the description as stored.
void AppendDescriptionMarkup(std::string& out, std::string_view description,
                             Highlights* highlights = nullptr);

// Appends value escaped for an attribute quoted with "'" or "\"". The HTML
// view decodes it back to value exactly.
void AppendAttributeValue(std::string& out, std::string_view value);
