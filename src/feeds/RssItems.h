// Item extraction: the walk that finds RSS "item" and Atom "entry" elements
// in a parsed feed, and the merge of what it found into the archive. The walk
// touches only the document, so it can run away from the archive's thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "Article.h"

class wxXmlNode;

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
    std::vector<wxString> trace;
};

struct ItemWalkOptions {
    // Build the trace; left off when nobody reads it, so that large
    // documents do not pay for it.
    bool trace = false;
    // Where the document came from, for relative Atom links.
    std::string documentAddress;
};

struct ItemMergeHooks {
    // Receives the node-by-node trace; leave empty when nobody reads it.
    std::function<void(const wxString&)> trace;
    // The archive limit at the moment of an addition; negative when it is off.
    std::function<int()> archiveLimit;
    std::string documentAddress;
};

// The text of node's first child named childName, trailing white space
// removed; "(no " + childName + ")" when there is no such child.
wxString ItemChildText(wxXmlNode* node, const wxString& childName);

// Brings a link to the form in which the archive file stores it ("|" and
// line breaks become blanks, white space at both ends goes), so that an item
// is recognised again after the archive was saved and reloaded, and a link
// written on its own indented line ("\n\t\thttp://...\n\t") is a web address.
std::string NormaliseLink(std::string link);

// The form older versions stored, with the leading white space kept; an item
// archived that way is recognised under it and not added again.
std::string NormaliseLinkKeepingLeadingBlanks(std::string link);

// Walks the run of siblings starting at node and everything below it, and
// collects each "item" and each Atom entry with its title tagged "(" +
// feedName + ") ". Nothing nested in an item or entry is looked at.
FeedItems ExtractItems(wxXmlNode* node, const wxString& feedName, const ItemWalkOptions& options);

// Appends each item whose link is not archived yet, in order, trimming the
// archive to archiveLimit() after each addition when that is not negative.
// Returns the number of articles added.
int MergeFeedItems(std::vector<FeedItem>& items, ArticleList& archive,
                   const std::function<int()>& archiveLimit);

// ExtractItems and MergeFeedItems in one step, with the trace handed to hooks.
int MergeItems(wxXmlNode* node, const wxString& feedName, ArticleList& archive,
               const ItemMergeHooks& hooks);
