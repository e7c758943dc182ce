// The walk over a parsed feed document's tree that finds RSS "item" and Atom
// "entry" elements and reads their fields; the tree-level face behind
// ReadFeedItems, for callers that hold a document tree already.
#pragma once

#include <string>

#include <wx/string.h>

#include "FeedItems.h"

class wxXmlNode;

// The text of node's first child named childName, in UTF-8, trailing white
// space removed; "(no " + childName + ")" when there is no such child. Text
// and CDATA pieces are joined; markup inside the child keeps its text, and
// in a "description" stays markup.
std::string ItemChildText(const wxXmlNode* node, const wxString& childName);

// Walks the run of siblings starting at node and everything below it, and
// collects each "item" and each Atom entry with its title tagged "(" +
// feedName + ") ". Nothing nested in an item or entry is looked at.
FeedItems ExtractItems(const wxXmlNode* node, const std::string& feedName,
                       const ItemWalkOptions& options);
