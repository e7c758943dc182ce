// Feed body encodings: reading the XML declaration and converting with iconv.
#include "FeedEncoding.h"

#include <cerrno>

#include <iconv.h>

#include "TextLines.h"
#include "standalones.h"

namespace {

// The four characters XML counts as white space, tested directly so that the locale has no say, as
// it would with isspace.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Works for an s shorter than prefix too: substr clamps the length, and the shorter piece then
// compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The WHATWG Encoding Standard's labels, as browsers read them, with the
// iconv name of the encoding each stands for. Where the standard's decoder is
// a superset of the encoding a label names (windows-1252 for latin-1 and
// ASCII, the Windows code pages for Shift_JIS and EUC-KR, GB18030 for GBK and
// GB2312), iconv is given the superset.
struct Label {
    // Written in lower case without blanks; IconvNameOfLabel trims the label it looks up and
    // compares without regard to letter case.
    const char* label;
    // PrepareBodyForParser compares this exactly with "UTF-8", "UTF-16LE" and "UTF-16BE", so those
    // three must keep their spelling here.
    const char* iconvName;
};

// Searched from the front, the first match deciding. A label missing here still reaches iconv
// under its own name, so a row matters where browsers read a label differently from iconv, as with
// "iso-8859-1", which goes to CP1252.
const Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"}, {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"},
    {"iso-ir-126", "ISO-8859-7"}, {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"},
    {"iso_8859-7", "ISO-8859-7"}, {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"}, {"iso-8859-8-i", "ISO-8859-8"}, {"logical", "ISO-8859-8"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "MACINTOSH"}, {"mac", "MACINTOSH"}, {"macintosh", "MACINTOSH"},
    {"x-mac-roman", "MACINTOSH"},
    {"dos-874", "CP874"}, {"iso-8859-11", "CP874"}, {"iso8859-11", "CP874"}, {"iso885911", "CP874"},
    {"tis-620", "CP874"}, {"windows-874", "CP874"},
    {"cp1250", "CP1250"}, {"windows-1250", "CP1250"}, {"x-cp1250", "CP1250"},
    {"cp1251", "CP1251"}, {"windows-1251", "CP1251"}, {"x-cp1251", "CP1251"},
    {"ansi_x3.4-1968", "CP1252"}, {"ascii", "CP1252"}, {"cp1252", "CP1252"}, {"cp819", "CP1252"},
    {"csisolatin1", "CP1252"}, {"ibm819", "CP1252"}, {"iso-8859-1", "CP1252"},
    {"iso-ir-100", "CP1252"}, {"iso8859-1", "CP1252"}, {"iso88591", "CP1252"},
    {"iso_8859-1", "CP1252"}, {"iso_8859-1:1987", "CP1252"}, {"l1", "CP1252"},
    {"latin1", "CP1252"}, {"us-ascii", "CP1252"}, {"windows-1252", "CP1252"},
    {"x-cp1252", "CP1252"},
    {"cp1253", "CP1253"}, {"windows-1253", "CP1253"}, {"x-cp1253", "CP1253"},
    {"cp1254", "CP1254"}, {"csisolatin5", "CP1254"}, {"iso-8859-9", "CP1254"},
    {"iso-ir-148", "CP1254"}, {"iso8859-9", "CP1254"}, {"iso88599", "CP1254"},
    {"iso_8859-9", "CP1254"}, {"iso_8859-9:1989", "CP1254"}, {"l5", "CP1254"},
    {"latin5", "CP1254"}, {"windows-1254", "CP1254"}, {"x-cp1254", "CP1254"},
    {"cp1255", "CP1255"}, {"windows-1255", "CP1255"}, {"x-cp1255", "CP1255"},
    {"cp1256", "CP1256"}, {"windows-1256", "CP1256"}, {"x-cp1256", "CP1256"},
    {"cp1257", "CP1257"}, {"windows-1257", "CP1257"}, {"x-cp1257", "CP1257"},
    {"cp1258", "CP1258"}, {"windows-1258", "CP1258"}, {"x-cp1258", "CP1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"}, {"x-mac-ukrainian", "MAC-CYRILLIC"},
    {"chinese", "GB18030"}, {"csgb2312", "GB18030"}, {"csiso58gb231280", "GB18030"},
    {"gb2312", "GB18030"}, {"gb_2312", "GB18030"}, {"gb_2312-80", "GB18030"}, {"gbk", "GB18030"},
    {"iso-ir-58", "GB18030"}, {"x-gbk", "GB18030"}, {"gb18030", "GB18030"},
    {"big5", "BIG5-HKSCS"}, {"big5-hkscs", "BIG5-HKSCS"}, {"cn-big5", "BIG5-HKSCS"},
    {"csbig5", "BIG5-HKSCS"}, {"x-x-big5", "BIG5-HKSCS"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "CP932"}, {"ms932", "CP932"}, {"ms_kanji", "CP932"}, {"shift-jis", "CP932"},
    {"shift_jis", "CP932"}, {"sjis", "CP932"}, {"windows-31j", "CP932"}, {"x-sjis", "CP932"},
    {"cseuckr", "CP949"}, {"csksc56011987", "CP949"}, {"euc-kr", "CP949"}, {"iso-ir-149", "CP949"},
    {"korean", "CP949"}, {"ks_c_5601-1987", "CP949"}, {"ks_c_5601-1989", "CP949"},
    {"ksc5601", "CP949"}, {"ksc_5601", "CP949"}, {"windows-949", "CP949"},
    {"utf-16be", "UTF-16BE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
};

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Converts with iconv; a byte sequence that is no character of from becomes
// U+FFFD, and the conversion goes on after its first byte.
BodyEncoding ConvertToUtf8(std::string_view body, const std::string& from, std::string& out) {
    // A name iconv does not know ends the conversion before out is touched, so the caller's string
    // stays as it was.
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return BodyEncoding::Unknown;
    out.clear();
    // A first guess that often spares a second allocation: a body of 1000 bytes gets 1516. The 16
    // also keeps the size above zero, which the doubling below needs in order to grow.
    out.resize(body.size() + body.size() / 2 + 16);
    // iconv takes a pointer to non-const char for its input but does not write through it.
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    size_t used = 0;
    // Makes sure that at least this many bytes are free after used. It may move the buffer, so
    // pointers into out have to be taken again afterwards.
    auto room = [&](size_t bytes) {
        if (out.size() - used < bytes) out.resize(out.size() * 2 + bytes);
    };
    while (inLeft > 0) {
        // Taken afresh in each round, because a resize in the round before may have moved the
        // buffer.
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        // Right after a failure as well: iconv advances its pointers past everything it converted
        // before it stopped, so that output is kept.
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) continue;
        // Only the output was full. The input pointer stands at the first character not yet
        // converted, so the next round carries on there with twice the space.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ, or EINVAL for a character cut off at the end.
        room(3);
        // Overwrites three bytes with three, so the size of out does not change. For the EUC-JP
        // bytes 'A', 0xFF, 'B', used goes from 1 to 4 here and ends at 5.
        out.replace(used, 3, kReplacement);
        used += 3;
        // Skipping a single byte keeps a good character that follows directly after a stray lead
        // byte, and guarantees that the loop comes to an end.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    }
    // Flushes any shift state (ISO-2022 encodings).
    room(16);
    // These must follow the call of room above, which may have moved the buffer.
    char* dst = out.data() + used;
    size_t dstLeft = out.size() - used;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    used = out.size() - dstLeft;
    iconv_close(cd);
    // Cuts off the spare space, which would otherwise reach the parser as NUL bytes after the
    // document.
    out.resize(used);
    return BodyEncoding::Converted;
}

}  // namespace

// Steps through the pseudo-attributes in order until one is named "encoding"; anything malformed
// on the way gives an empty result. From <?xml version="1.0" encoding="koi8-r"?> it skips version
// and returns koi8-r. It compares single bytes, so it finds nothing in UTF-16, which
// PrepareBodyForParser recognises before calling it.
std::string DeclaredEncoding(std::string_view body) {
    // The white space required after "<?xml" keeps a processing instruction such as
    // <?xml-stylesheet ...?> from passing as the declaration. The size is tested first so that
    // body[5] exists.
    if (!StartsWith(body, "<?xml") || body.size() < 6 || !IsXmlSpace(body[5])) return {};
    const size_t end = body.find("?>");
    if (end == std::string_view::npos) return {};
    // Ends before "?>", so an unclosed quote cannot run on into the document.
    std::string_view rest = body.substr(5, end - 5);
    // Pseudo-attributes: name = "value" or name = 'value'.
    while (true) {
        while (!rest.empty() && IsXmlSpace(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) return {};
        // The name ends at white space as well as at '=', so that encoding = "x" is read like
        // encoding="x".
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
        // The search starts behind the opening quote and wants the same kind of quote, so the
        // other kind may stand inside the value.
        const size_t close = rest.find(quote, 1);
        if (close == std::string_view::npos) return {};
        // close counts from the opening quote: for "utf-8" with its quotes it is 6, and five
        // characters are taken from position 1. The name has to match in letter case, as XML
        // demands.
        if (name == "encoding") return std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
    }
}

// " Latin1 " gives CP1252 by the table; a label the table lacks comes back without the white space
// around it, but with its letter case kept.
std::string IconvNameOfLabel(std::string_view label) {
    while (!label.empty() && IsXmlSpace(label.front())) label.remove_prefix(1);
    while (!label.empty() && IsXmlSpace(label.back())) label.remove_suffix(1);
    for (const Label& l : kLabels)
        if (EqualsIgnoringAsciiCase(label, l.label)) return l.iconvName;
    return std::string(label);
}

BodyConversion PrepareBodyForParser(std::string_view body, std::string_view httpCharset) {
    BodyConversion c;
    // Set in advance for the branches below that fill utf8 and return; only a valid UTF-8 body and
    // the final conversion change it.
    c.result = BodyEncoding::Converted;
    // A byte-order mark wins over any declaration.
    if (StartsWith(body, "\xEF\xBB\xBF")) {
        c.encoding = "UTF-8";
        c.utf8 = RepairUtf8(body.substr(3));
        return c;
    }
    // A body without a mark is taken for UTF-16 when its first two bytes are '<' and a NUL, in
    // either order. The explicit length 2 is essential: built from the bare literal, "\0<" would
    // be an empty prefix, which every body starts with.
    const char* utf16 = StartsWith(body, "\xFE\xFF") || StartsWith(body, std::string_view("\0<", 2))
                            ? "UTF-16BE"
                            : StartsWith(body, "\xFF\xFE") || StartsWith(body, std::string_view("<\0", 2))
                                  ? "UTF-16LE"
                                  : nullptr;
    if (utf16) {
        c.encoding = utf16;
        // Of the four beginnings matched above, those with a mark start with 0xFE or 0xFF. The
        // mark is dropped because iconv, given a name with a fixed byte order, would pass it on as
        // a character: FF FE 3C 00 becomes just "<".
        const bool mark = body[0] != '<' && body[0] != '\0';
        ConvertToUtf8(body.substr(mark ? 2 : 0), c.encoding, c.utf8);
        return c;
    }
    std::string label = DeclaredEncoding(body);
    const bool validUtf8 = IsValidUtf8(body);
    // Without a declaration a document is UTF-8 to the parser. Servers often
    // send a wrong charset for such documents, so it only counts for a body
    // that is no UTF-8.
    if (label.empty() && !validUtf8) label = std::string(httpCharset);
    // Keeps the label as the document or server wrote it, for messages; the iconv name is used
    // only for the choices below. A body that is not valid UTF-8 and has neither declaration nor
    // charset lands here as UTF-8 and is repaired.
    c.encoding = label.empty() ? std::string("UTF-8") : label;
    const std::string name = IconvNameOfLabel(c.encoding);
    if (name == "UTF-8") {
        // utf8 stays empty in this case, which spares a copy: the caller parses body itself.
        if (validUtf8) {
            c.result = BodyEncoding::AsIs;
            return c;
        }
        c.utf8 = RepairUtf8(body);
        return c;
    }
    // The declaration of a UTF-16 label on bytes that read as ASCII is wrong.
    if (name == "UTF-16LE" || name == "UTF-16BE") {
        // Read in pairs, such bytes would turn into unrelated characters: "<?" taken as UTF-16LE
        // is the single character U+3F3C.
        c.utf8 = RepairUtf8(body);
        return c;
    }
    // Becomes Unknown, with utf8 left empty, when iconv refuses the name.
    c.result = ConvertToUtf8(body, name, c.utf8);
    return c;
}

// Walks the parameters after the first ';' and returns the first one named charset, in any letter
// case: text/xml; Charset="utf-8" gives utf-8. An empty value looks the same to the caller as no
// charset.
std::string CharsetOfContentType(std::string_view contentType) {
    size_t at = contentType.find(';');
    while (at != std::string_view::npos) {
        std::string_view param = contentType.substr(at + 1);
        const size_t next = param.find(';');
        // For the last parameter next is npos, and substr then takes all that is left.
        std::string_view piece = param.substr(0, next);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = piece.substr(0, eq);
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
            if (EqualsIgnoringAsciiCase(key, "charset")) {
                std::string_view value = piece.substr(eq + 1);
                // Blanks go before the quotes are looked at, since quotes count only at both ends
                // of the value.
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                    value.remove_suffix(1);
                // The size test keeps a lone quote character from serving as both the opening and
                // the closing one.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                return std::string(value);
            }
        }
        // next counts from the start of param, which is at + 1. In "a;b;c" at is 1 and next is 1,
        // so the following ';' is at 3.
        at = next == std::string_view::npos ? next : at + 1 + next;
    }
    return {};
}
