// Feed body encodings: reading the XML declaration and converting with iconv.
#include "FeedEncoding.h"

#include <cerrno>

#include <iconv.h>

#include "TextLines.h"
#include "standalones.h"

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Converts with iconv, refusing any byte that is not a character of from.
BodyEncoding ConvertToUtf8(std::string_view body, const std::string& from, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return BodyEncoding::Unknown;
    out.clear();
    out.resize(body.size() + body.size() / 2 + 16);
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    size_t used = 0;
    BodyEncoding result = BodyEncoding::Converted;
    while (inLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        result = BodyEncoding::Invalid;  // EILSEQ, or EINVAL for a cut-off character
        break;
    }
    if (result == BodyEncoding::Converted) {
        // Flushes any shift state (ISO-2022 encodings).
        out.resize(used + 16);
        char* dst = out.data() + used;
        size_t dstLeft = 16;
        if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
            result = BodyEncoding::Invalid;
        used = out.size() - dstLeft;
    }
    iconv_close(cd);
    out.resize(result == BodyEncoding::Converted ? used : 0);
    return result;
}

}  // namespace

std::string DeclaredEncoding(std::string_view body) {
    if (!StartsWith(body, "<?xml") || body.size() < 6 || !IsXmlSpace(body[5])) return {};
    const size_t end = body.find("?>");
    if (end == std::string_view::npos) return {};
    std::string_view rest = body.substr(5, end - 5);
    // Pseudo-attributes: name = "value" or name = 'value'.
    while (true) {
        while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) return {};
        size_t nameEnd = 0;
        while (nameEnd < rest.size() && rest[nameEnd] != '=' && !IsXmlSpace(rest[nameEnd]))
            ++nameEnd;
        const std::string_view name = rest.substr(0, nameEnd);
        rest.remove_prefix(nameEnd);
        while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '=') return {};
        rest.remove_prefix(1);
        while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return {};
        const char quote = rest.front();
        const size_t close = rest.find(quote, 1);
        if (close == std::string_view::npos) return {};
        if (name == "encoding") return std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
    }
}

bool ParserReadsEncoding(std::string_view name) {
    for (const char* known : {"UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE", "ISO-8859-1", "US-ASCII"})
        if (EqualsIgnoringAsciiCase(name, known)) return true;
    return false;
}

BodyConversion PrepareBodyForParser(std::string_view body, std::string_view httpCharset) {
    BodyConversion c;
    // A byte-order mark, or UTF-16 without one: expat tells these apart itself.
    if (StartsWith(body, "\xEF\xBB\xBF") || StartsWith(body, "\xFE\xFF") ||
        StartsWith(body, "\xFF\xFE") || StartsWith(body, std::string_view("<\0", 2)) ||
        StartsWith(body, std::string_view("\0<", 2)))
        return c;
    std::string name = DeclaredEncoding(body);
    if (name.empty()) {
        // Without a declaration a document is UTF-8 to the parser. Servers
        // often send a wrong charset for such documents, so it only counts
        // for a body that is no UTF-8.
        if (httpCharset.empty() || IsValidUtf8(body)) return c;
        name = std::string(httpCharset);
    } else if (ParserReadsEncoding(name)) {
        c.encoding = name;
        return c;
    }
    c.encoding = name;
    c.result = ConvertToUtf8(body, name, c.utf8);
    return c;
}

std::string CharsetOfContentType(std::string_view contentType) {
    size_t at = contentType.find(';');
    while (at != std::string_view::npos) {
        std::string_view param = contentType.substr(at + 1);
        const size_t next = param.find(';');
        std::string_view piece = param.substr(0, next);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = piece.substr(0, eq);
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
            if (EqualsIgnoringAsciiCase(key, "charset")) {
                std::string_view value = piece.substr(eq + 1);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                    value.remove_suffix(1);
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                return std::string(value);
            }
        }
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    return {};
}
