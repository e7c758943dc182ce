// Bringing a feed body into an encoding the XML parser reads: expat knows
// UTF-8, UTF-16, ISO-8859-1 and US-ASCII; every other encoding that the C
// library's iconv knows is converted to UTF-8 before the parse.
#pragma once

#include <string>
#include <string_view>

// The encoding named by the document's XML declaration, as written; empty
// when the document has no declaration or names none.
std::string DeclaredEncoding(std::string_view body);

// Whether expat reads this encoding itself (names compared without regard
// to letter case).
bool ParserReadsEncoding(std::string_view name);

enum class BodyEncoding {
    AsIs,       // expat reads the body as it is (or refuses it, as before)
    Converted,  // utf8 holds the body in UTF-8; the parser must ignore the declaration
    Unknown,    // neither expat nor iconv knows the encoding named
    Invalid,    // the bytes are not text in the encoding named
};

struct BodyConversion {
    BodyEncoding result = BodyEncoding::AsIs;
    std::string encoding;  // the encoding that applied, for messages
    std::string utf8;      // for Converted
};

// Decides how body is read. A byte-order mark wins, then the XML
// declaration; a body without either is read as UTF-8 when it is valid
// UTF-8, else in httpCharset (the charset of the response's Content-Type)
// when there is one.
BodyConversion PrepareBodyForParser(std::string_view body, std::string_view httpCharset);

// The charset parameter of a Content-Type header value, unquoted; empty when
// there is none.
std::string CharsetOfContentType(std::string_view contentType);
