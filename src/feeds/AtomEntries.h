// Atom entries (1.0, and the older 0.3): recognising an entry whatever prefix
// the document gives the Atom namespace, and reading the fields the archive keeps.
#pragma once

#include <string>

#include <wx/string.h>

class wxXmlNode;

// Whether node is an element named "entry" in an Atom namespace.
bool IsAtomEntry(const wxXmlNode* node);

// An entry's fields before the feed's name tags the title, in UTF-8; texts
// have their trailing white space removed, and a missing field is "(no " +
// the name the RSS walk uses + ")", so the archive reads the same for both
// formats.
struct AtomEntryFields {
    std::string link;         // the alternate link's href, resolved; empty without one
    std::string id;           // the entry's id, empty without one
    std::string title;        // html and xhtml markup arrives as text
    std::string description;  // summary, else content
    std::string creator;      // the entry's author names, else the feed's
};

// Reads entry; relative links are resolved against xml:base and then
// documentAddress (the address the document came from, after redirects).
AtomEntryFields ReadAtomEntry(const wxXmlNode* entry, const std::string& documentAddress);

// Resolves reference, read at node, against the xml:base attributes of node
// and its ancestors, then documentAddress. The result is valid UTF-8: a byte
// that is not becomes U+FFFD, as in the tree's texts.
std::string ResolveInDocument(const wxXmlNode* node, const std::string& documentAddress,
                              const std::string& reference);

// Appends the children of element to out (UTF-8) written back as markup
// (text escaped, XHTML elements without their prefix, no namespace
// declarations).
void AppendChildrenAsMarkup(std::string& out, const wxXmlNode* element);

// Resolves reference against base as a browser would; reference unchanged
// when either cannot be read as an address.
std::string ResolveAddress(const std::string& base, const std::string& reference);
