// The items of a feed document as the archive will hold them, read from a
// downloaded body, and their merge into the archive. Plain types only: the
// document tree stays inside the library (ItemWalk.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Article.h"

// One item or entry as the archive will hold it: the link normalised, the
// title tagged with the feed's name.
struct FeedItem {
    std::string link;
    std::string title;
    std::string description;
    std::string creator;
    // The link as earlier versions stored it, leading blanks kept, when that
    // differs: an article archived under it is this item.
    std::string earlierLink;
};

// What the walk of one document found, in document order, and the lines of
// its node-by-node trace when they were asked for.
struct FeedItems {
    std::vector<FeedItem> items;
    std::vector<std::string> trace;
};

struct ItemWalkOptions {
    // Build the trace; left off when nobody reads it, so that large
    // documents do not pay for it.
    bool trace = false;
    // Where the document came from, after redirects: relative links are
    // resolved against it.
    std::string documentAddress;
    // The feed's address as listed: items without any link are archived
    // under a key made from it and the item.
    std::string feedAddress;
};

// A downloaded body read as a feed: whether it is a document, why not, and
// its items.
struct FeedDocument {
    bool parsed = false;
    std::string error;
    bool unknownEncoding = false;  // the reason: no encoding of the label named is known
    FeedItems found;
};

// Parses body (httpCharset: the charset the server named) and collects every
// RSS "item" and Atom entry, with titles tagged "(" + feedName + ") ".
FeedDocument ReadFeedItems(std::string_view body, std::string_view httpCharset,
                           const std::string& feedName, const ItemWalkOptions& options);

// Brings a link to the form in which the archive file stores it ("|" and
// line breaks become blanks, white space at both ends goes), so that an item
// is recognised again after the archive was saved and reloaded, and a link
// written on its own indented line ("\n\t\thttp://...\n\t") is a web address.
std::string NormaliseLink(std::string link);

// The form older versions stored, with the leading white space kept; an item
// archived that way is recognised under it and not added again.
std::string NormaliseLinkKeepingLeadingBlanks(std::string link);

// The link under which an item without any address is archived: the same
// for the same item of the same feed, different for any other.
std::string ItemKey(std::string_view feedAddress, std::string_view identity);

// Appends each item whose link is not archived yet, in order, trimming the
// archive to archiveLimit() after each addition when that is not negative.
// Returns the number of articles added.
int MergeFeedItems(std::vector<FeedItem>& items, ArticleList& archive,
                   const std::function<int()>& archiveLimit);
