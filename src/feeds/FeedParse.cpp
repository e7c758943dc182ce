// Feed document parsing: expat callbacks that build the wxXmlNode tree.
#include "FeedParse.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <expat.h>
#include <wx/xml/xml.h>

#include "ExpatBody.h"
#include "FeedEncoding.h"
#include "HtmlEntities.h"
#include "standalones.h"

namespace {

// Expat hands out valid UTF-8 only. ToWx decodes it in one pass; the
// toolkit's converter takes two and a copy, a sixth of a large parse.
wxString FromUtf8(const char* s, size_t n) { return ToWx(std::string_view(s, n)); }
wxString FromUtf8(const char* s) { return ToWx(std::string_view(s)); }

// The library's loader drops text nodes made only of these.
bool IsWhiteOnly(const std::string& text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

struct OpenElement {
    wxXmlNode* node;
    wxXmlNode* lastChild;  // appending after it keeps long child lists linear
};

struct Builder {
    XML_Parser parser = nullptr;
    std::unique_ptr<wxXmlNode> root;
    std::vector<OpenElement> open;
    std::string text;           // character data not yet made into a node
    wxXmlNode* cdata = nullptr; // the CDATA section being read, if any
    std::string cdataText;
    size_t textBudget = 0;
    wxString failure;

    void Fail(const wxString& why) {
        if (failure.empty()) failure = why;
        XML_StopParser(parser, XML_FALSE);
    }

    int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser)); }

    // Adds node to the innermost open element; outside the root element only
    // the root itself is kept.
    void Attach(wxXmlNode* node) {
        if (open.empty()) {
            delete node;
            return;
        }
        OpenElement& parent = open.back();
        parent.node->InsertChildAfter(node, parent.lastChild);
        parent.lastChild = node;
    }

    void FlushText() {
        if (text.empty()) return;
        if (!open.empty() && !IsWhiteOnly(text))
            Attach(new wxXmlNode(wxXML_TEXT_NODE, wxT("text"), FromUtf8(text.data(), text.size()),
                                 Line()));
        text.clear();
    }

    bool Spend(size_t bytes) {
        if (bytes > textBudget) {
            Fail(wxT("the document's entities expand to too much text"));
            return false;
        }
        textBudget -= bytes;
        return true;
    }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** atts) {
    Builder& b = *static_cast<Builder*>(data);
    b.FlushText();
    if (b.open.size() >= kMaxFeedDepth) {
        b.Fail(wxT("elements nested too deeply"));
        return;
    }
    size_t count = 0;
    size_t valueBytes = 0;
    for (; atts[count]; count += 2) valueBytes += std::char_traits<char>::length(atts[count + 1]);
    if (!b.Spend(valueBytes)) return;
    // Built back to front so that each attribute is linked in constant time.
    wxXmlAttribute* attrs = nullptr;
    for (size_t i = count; i > 0; i -= 2)
        attrs = new wxXmlAttribute(FromUtf8(atts[i - 2]), FromUtf8(atts[i - 1]), attrs);
    auto* node = new wxXmlNode(nullptr, wxXML_ELEMENT_NODE, FromUtf8(name), wxEmptyString,
                               attrs, nullptr, b.Line());
    if (b.open.empty()) {
        if (b.root) {  // expat reports a second root as an error before this
            delete node;
            return;
        }
        b.root.reset(node);
    } else {
        b.Attach(node);
    }
    b.open.push_back({node, nullptr});
}

void XMLCALL EndElement(void* data, const XML_Char*) {
    Builder& b = *static_cast<Builder*>(data);
    b.FlushText();
    if (!b.open.empty()) b.open.pop_back();
}

void XMLCALL CharacterData(void* data, const XML_Char* s, int len) {
    Builder& b = *static_cast<Builder*>(data);
    if (!b.Spend(static_cast<size_t>(len))) return;
    (b.cdata ? b.cdataText : b.text).append(s, static_cast<size_t>(len));
}

void XMLCALL StartCdata(void* data) {
    Builder& b = *static_cast<Builder*>(data);
    b.FlushText();
    if (b.open.empty()) return;
    b.cdata = new wxXmlNode(wxXML_CDATA_SECTION_NODE, wxT("cdata"), wxEmptyString, b.Line());
    b.Attach(b.cdata);
    b.cdataText.clear();
}

void XMLCALL EndCdata(void* data) {
    Builder& b = *static_cast<Builder*>(data);
    if (!b.cdata) return;
    b.cdata->SetContent(FromUtf8(b.cdataText.data(), b.cdataText.size()));
    b.cdata = nullptr;
    b.cdataText.clear();
}

void XMLCALL Comment(void* data, const XML_Char* s) {
    Builder& b = *static_cast<Builder*>(data);
    b.FlushText();
    if (!b.open.empty())
        b.Attach(new wxXmlNode(wxXML_COMMENT_NODE, wxT("comment"), FromUtf8(s), b.Line()));
}

void XMLCALL ProcessingInstruction(void* data, const XML_Char* target, const XML_Char* s) {
    Builder& b = *static_cast<Builder*>(data);
    b.FlushText();
    if (!b.open.empty())
        b.Attach(new wxXmlNode(wxXML_PI_NODE, FromUtf8(target), FromUtf8(s), b.Line()));
}

// Lenient reading, for a document expat refused: what browsers and the
// common feed readers accept is made well-formed in a copy of the body.
//   - "&name;" of an HTML entity the document does not declare becomes a
//     character reference (so no entity is expanded, and the limits hold);
//   - an "&" that starts no reference becomes "&amp;";
//   - markup written unescaped into a title keeps only its text, and into a
//     description becomes the description's text, as if it had been escaped.
// CDATA sections, comments, processing instructions and the document type
// declaration are copied as they are.
class Repair {
public:
    explicit Repair(std::string_view in) : in(in) {}

    std::string Run() {
        out.reserve(in.size() + in.size() / 8);
        while (at < in.size()) {
            const char c = in[at];
            if (c == '&') {
                Ampersand();
            } else if (c == '<') {
                Markup();
            } else {
                out += c;
                ++at;
            }
        }
        return std::move(out);
    }

private:
    static bool NameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
    }

    bool At(std::string_view text) const { return in.substr(at, text.size()) == text; }

    // Copies through the first end after the current position, or to the end.
    void CopyThrough(std::string_view end) {
        const size_t stop = in.find(end, at);
        const size_t next = stop == std::string_view::npos ? in.size() : stop + end.size();
        out.append(in.substr(at, next - at));
        at = next;
    }

    void Ampersand() {
        size_t i = at + 1;
        if (i < in.size() && in[i] == '#') {
            ++i;
            const bool hex = i < in.size() && (in[i] == 'x' || in[i] == 'X');
            if (hex) ++i;
            const size_t digits = i;
            while (i < in.size() && (hex ? std::isxdigit(static_cast<unsigned char>(in[i]))
                                         : std::isdigit(static_cast<unsigned char>(in[i]))))
                ++i;
            if (i > digits && i < in.size() && in[i] == ';') {
                out.append(in.substr(at, i + 1 - at));
                at = i + 1;
                return;
            }
        } else {
            while (i < in.size() && NameChar(in[i])) ++i;
            if (i > at + 1 && i < in.size() && in[i] == ';') {
                const std::string_view name = in.substr(at + 1, i - at - 1);
                if (IsPredefined(name) || declared.count(std::string(name))) {
                    out.append(in.substr(at, i + 1 - at));
                    at = i + 1;
                    return;
                }
                const std::string_view html = HtmlEntityText(name);
                if (html.empty()) {
                    // No entity of any kind: the "&" is text.
                    out += "&amp;";
                    ++at;
                    return;
                }
                for (size_t k = 0; k < html.size();) {
                    char32_t cp;
                    const size_t n = DecodeUtf8(html, k, cp);
                    if (n == 0) break;
                    char ref[16];
                    std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
                    out += ref;
                    k += n;
                }
                at = i + 1;
                return;
            }
        }
        out += "&amp;";
        ++at;
    }

    static bool IsPredefined(std::string_view name) {
        return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
    }

    void Markup() {
        if (At("<![CDATA[")) return CopyThrough("]]>");
        if (At("<!--")) return CopyThrough("-->");
        if (At("<?")) return CopyThrough("?>");
        if (At("<!DOCTYPE")) return Doctype();
        for (const char* field : {"title", "description"}) {
            const std::string open = std::string("<") + field;
            if (!At(open)) continue;
            const size_t after = at + open.size();
            if (after >= in.size() || (in[after] != '>' && !IsXmlBlank(in[after]))) continue;
            const size_t tagEnd = in.find('>', after);
            if (tagEnd == std::string_view::npos || in[tagEnd - 1] == '/') break;
            const std::string close = std::string("</") + field + ">";
            const size_t closeAt = in.find(close, tagEnd + 1);
            if (closeAt == std::string_view::npos) break;
            const std::string_view content = in.substr(tagEnd + 1, closeAt - tagEnd - 1);
            if (!HasMarkup(content)) break;
            out.append(in.substr(at, tagEnd + 1 - at));
            if (field[0] == 't')
                out += Repair(WithoutTags(content)).Run();
            else
                AppendAsCdata(content);
            out += close;
            at = closeAt + close.size();
            return;
        }
        out += '<';
        ++at;
    }

    static bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Markup other than CDATA sections.
    static bool HasMarkup(std::string_view content) {
        for (size_t i = content.find('<'); i != std::string_view::npos; i = content.find('<', i + 1)) {
            if (content.substr(i, 9) != "<![CDATA[") return true;
            const size_t end = content.find("]]>", i);
            if (end == std::string_view::npos) return true;
            i = end;
        }
        return false;
    }

    // The text of content: tags dropped, CDATA sections as escaped text.
    static std::string WithoutTags(std::string_view content) {
        std::string text;
        for (size_t i = 0; i < content.size();) {
            if (content.substr(i, 9) == "<![CDATA[") {
                const size_t end = std::min(content.find("]]>", i), content.size());
                for (char c : content.substr(i + 9, end - i - 9)) {
                    if (c == '&') text += "&amp;";
                    else if (c == '<') text += "&lt;";
                    else text += c;
                }
                i = end == content.size() ? end : end + 3;
            } else if (content[i] == '<') {
                const size_t end = content.find('>', i);
                i = end == std::string_view::npos ? content.size() : end + 1;
            } else {
                text += content[i++];
            }
        }
        return text;
    }

    // Content as one CDATA section: sections inside it are unwrapped, and a
    // "]]>" in the text is split across two sections.
    void AppendAsCdata(std::string_view content) {
        std::string plain;
        for (size_t i = 0; i < content.size();) {
            if (content.substr(i, 9) == "<![CDATA[") {
                const size_t end = std::min(content.find("]]>", i), content.size());
                plain.append(content.substr(i + 9, end - i - 9));
                i = end == content.size() ? end : end + 3;
            } else {
                plain += content[i++];
            }
        }
        out += "<![CDATA[";
        for (size_t i = 0; i < plain.size(); ++i) {
            if (plain.compare(i, 3, "]]>") == 0) {
                out += "]]]]><![CDATA[>";
                i += 2;
            } else {
                out += plain[i];
            }
        }
        out += "]]>";
    }

    // Copied as it is; the entities it declares are the document's own.
    void Doctype() {
        size_t i = at;
        int depth = 0;
        for (; i < in.size(); ++i) {
            if (in[i] == '[') ++depth;
            else if (in[i] == ']') --depth;
            else if (in[i] == '>' && depth <= 0) break;
        }
        const std::string_view doctype = in.substr(at, std::min(i + 1, in.size()) - at);
        for (size_t e = doctype.find("<!ENTITY"); e != std::string_view::npos;
             e = doctype.find("<!ENTITY", e + 1)) {
            size_t n = e + 8;
            while (n < doctype.size() && IsXmlBlank(doctype[n])) ++n;
            const size_t start = n;
            while (n < doctype.size() && NameChar(doctype[n])) ++n;
            declared.insert(std::string(doctype.substr(start, n - start)));
        }
        out.append(doctype);
        at += doctype.size();
    }

    std::string_view in;
    size_t at = 0;
    std::string out;
    std::set<std::string> declared;
};

// One parse of body, which is in UTF-8 when utf8 is set. limit tells a
// refusal for one of the limits from a document that is not well-formed.
bool ParseOnce(std::string_view body, bool utf8, wxXmlDocument& doc, wxString* error,
               bool& limit) {
    limit = false;
    Builder b;
    b.textBudget = body.size() + kExpansionAllowance;
    b.parser = CreateDocumentParser(utf8);
    if (!b.parser) {
        if (error) *error = wxT("out of memory");
        return false;
    }
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(b.parser, CharacterData);
    XML_SetCdataSectionHandler(b.parser, StartCdata, EndCdata);
    XML_SetCommentHandler(b.parser, Comment);
    XML_SetProcessingInstructionHandler(b.parser, ProcessingInstruction);
    const bool ok = ParseInSlices(b.parser, body);
    if (!ok || !b.failure.empty() || !b.root) {
        limit = !b.failure.empty() ||
                XML_GetErrorCode(b.parser) == XML_ERROR_AMPLIFICATION_LIMIT_BREACH;
        if (error) {
            if (!b.failure.empty())
                *error = b.failure;
            else
                *error = ToWx(ExpatReason(b.parser));
        }
        XML_ParserFree(b.parser);
        return false;
    }
    XML_ParserFree(b.parser);
    doc.SetVersion(wxT("1.0"));
    doc.SetFileEncoding(wxT("UTF-8"));
    doc.SetRoot(b.root.release());
    return true;
}

}  // namespace

bool ParseFeedDocument(std::string_view body, wxXmlDocument& doc, wxString* error,
                       std::string_view httpCharset) {
    BodyConversion conversion = PrepareBodyForParser(body, httpCharset);
    if (conversion.result == BodyEncoding::Unknown) {
        if (error)
            *error = wxString::Format(wxT("the encoding '%s' is unknown"),
                                      FromUtf8(conversion.encoding.c_str()));
        return false;
    }
    // Everything but a valid UTF-8 body that needs nothing was converted.
    const bool converted = conversion.result == BodyEncoding::Converted;
    if (converted) body = conversion.utf8;
    wxString first;
    bool limit = false;
    if (ParseOnce(body, converted, doc, &first, limit)) return true;
    // A refusal for a limit stands; a document that is not well-formed gets
    // a lenient second reading, and keeps the first reading's reason.
    if (!limit) {
        const std::string repaired = Repair(body).Run();
        if (repaired != body && ParseOnce(repaired, converted, doc, nullptr, limit)) return true;
    }
    if (error) *error = first;
    return false;
}
