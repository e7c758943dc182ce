// Turning a downloaded feed body into a wxXmlDocument tree, with expat and
// without the library's own loader.
#pragma once

#include <cstddef>
#include <string_view>

#include <wx/string.h>

class wxXmlDocument;

// Deeper documents are refused: the tree's destructor and the item walk
// recurse once per level, and no feed comes near this.
constexpr size_t kMaxFeedDepth = 1024;

// Text that entities may add beyond a document's own size. Expat's own guard
// only looks at the amplification factor, which still lets a large document
// expand a hundredfold.
constexpr size_t kExpansionAllowance = 16u << 20;

// Parses body into doc as wxXmlDocument::Load without flags would: element,
// text, CDATA, comment and processing-instruction nodes with the library's
// node names, text that is only blanks and line ends dropped. Differences on
// purpose: a text keeps its leading line break, and entities declared in the
// document are expanded (with expat's amplification limit and a cap on the
// expanded text). External entities are never read: a reference to one, or
// to an entity left undefined by a document with an external DTD, adds
// nothing. Encodings expat lacks are converted first (FeedEncoding.h), with
// httpCharset, the charset the server named, for a body that declares none.
// Returns false, with a reason in error when given, if the body is not a
// well-formed document, is in an unknown encoding or breaks a limit; doc is
// then left as it was.
bool ParseFeedDocument(std::string_view body, wxXmlDocument& doc, wxString* error = nullptr,
                       std::string_view httpCharset = {});
