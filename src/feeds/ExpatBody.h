// Running expat over a whole document in memory, as the feed and OPML
// readers do: the parser, the document fed in slices, and expat's reason
// when it refuses one.
#pragma once

#include <string>
#include <string_view>

#include <expat.h>

// A parser that never reads an external entity (no handler is set for
// them) nor parameter entities. For a body that PrepareBodyForParser
// converted, convertedToUtf8 makes it read UTF-8 whatever the document's
// declaration still names. Null when out of memory.
XML_Parser CreateDocumentParser(bool convertedToUtf8);

// Gives parser the whole of bytes, the last slice marked final. False when
// expat refused them, or a handler stopped the parser.
bool ParseInSlices(XML_Parser parser, std::string_view bytes);

// Why expat refused the document, and where: "mismatched tag at line 2".
std::string ExpatReason(XML_Parser parser);
