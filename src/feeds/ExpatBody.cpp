// Running expat over a document in memory, in slices.
#include "ExpatBody.h"

#include <algorithm>

XML_Parser CreateDocumentParser(bool convertedToUtf8) {
    XML_Parser parser = XML_ParserCreate(convertedToUtf8 ? "UTF-8" : nullptr);
    if (parser) XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    return parser;
}

bool ParseInSlices(XML_Parser parser, std::string_view bytes) {
    // 64 KiB slices: expat's buffer then stays in the cache (one call for a
    // 20 MB document takes twice as long), and XML_Parse takes an int length.
    constexpr size_t kSlice = 64u << 10;
    size_t at = 0;
    do {
        const size_t n = std::min(kSlice, bytes.size() - at);
        const bool last = at + n == bytes.size();
        if (XML_Parse(parser, bytes.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK)
            return false;
        at += n;
    } while (at < bytes.size());
    return true;
}

std::string ExpatReason(XML_Parser parser) {
    return std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
           std::to_string(XML_GetCurrentLineNumber(parser));
}
