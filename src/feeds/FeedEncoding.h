// Bringing a feed body into UTF-8 for the XML parser: every encoding that
// the C library's iconv knows is converted before the parse, its label read
// as the WHATWG Encoding Standard says browsers read it.
#pragma once

#include <string>
#include <string_view>

// The encoding named by the document's XML declaration, as written; empty
// when the document has no declaration or names none.
std::string DeclaredEncoding(std::string_view body);

// The iconv name of the encoding an encoding label stands for by the WHATWG
// Encoding Standard's table (white space around it and letter case do not
// count); a label the table lacks is returned as it is, for iconv to try.
std::string IconvNameOfLabel(std::string_view label);

enum class BodyEncoding {
    AsIs,       // the body is valid UTF-8 and declares no other encoding
    Converted,  // utf8 holds the body in UTF-8; the parser must ignore the declaration
    Unknown,    // iconv knows no encoding by the label named
};

struct BodyConversion {
    BodyEncoding result = BodyEncoding::AsIs;
    std::string encoding;  // the label that applied, for messages
    std::string utf8;      // for Converted
};

// Decides how body is read. A byte-order mark wins, then the XML
// declaration; a body without either is read as UTF-8 when it is valid
// UTF-8, else in httpCharset (the charset of the response's Content-Type)
// when there is one. Labels are read as browsers read them
// (IconvNameOfLabel), and a byte sequence that is no character becomes
// U+FFFD where it stands instead of costing the whole document.
BodyConversion PrepareBodyForParser(std::string_view body, std::string_view httpCharset);

// The charset parameter of a Content-Type header value, unquoted; empty when
// there is none.
std::string CharsetOfContentType(std::string_view contentType);
