// The feed list as OPML 1.0/2.0, the outline format feed readers exchange
// their subscriptions in: writing it, reading it, and adding what it lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Article.h"

struct OpmlFeed {
    std::string address;
    std::string name;
};

// An OPML 2.0 document with one outline per feed, in list order.
std::string WriteOpml(const ArticleList& feeds);

struct OpmlRead {
    bool ok = false;
    std::string error;  // why the file was refused, for the user
    std::vector<OpmlFeed> feeds;
};

// The feeds of an OPML document: every outline with an xmlUrl, also inside
// folders, named by its title, else its text. A file that is not well-formed
// XML or not OPML is refused as a whole, and so is one that breaks the feed
// parser's limits (depth, and the text its entities may add).
OpmlRead ReadOpml(std::string_view bytes);

struct OpmlImport {
    int added = 0;
    int skipped = 0;  // already listed, listed twice in the file, or without an address
    // Addresses not imported because they are no http, https or ftp address,
    // or are longer than kMaxAddressBytes.
    std::vector<std::string> refused;
};

// Appends to feeds, as the feed list stores them, the feeds whose address is
// not listed yet and is an http, https or ftp address: addresses in the form
// the list keeps (ListableAddress), names with "|" and line breaks made
// blanks and trailing white space removed; a feed without a name is named by
// its address.
OpmlImport AddOpmlFeeds(const std::vector<OpmlFeed>& found, ArticleList& feeds);
