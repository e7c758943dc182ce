// RSS item extraction: the walk that finds "item" elements in a parsed feed
// and merges them into the archive.
#pragma once

#include <functional>
#include <string>

#include <wx/string.h>

#include "Article.h"

class wxXmlNode;

struct ItemMergeHooks {
    // Receives the node-by-node trace; leave empty when nobody reads it, so
    // large documents do not pay for building it.
    std::function<void(const wxString&)> trace;
    // The archive limit at the moment of an addition; negative when it is off.
    std::function<int()> archiveLimit;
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
// appends each new "item" to archive with its title tagged "(" + feedName +
// ") ". Items whose link is already archived are skipped; items nested in an
// item are not looked at. Returns the number of articles added.
int MergeItems(wxXmlNode* node, const wxString& feedName, ArticleList& archive,
               const ItemMergeHooks& hooks);
