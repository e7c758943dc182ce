// Feed document parsing: expat callbacks that build the wxXmlNode tree.
#include "FeedParse.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <expat.h>
#include <wx/xml/xml.h>

#include "FeedEncoding.h"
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

}  // namespace

bool ParseFeedDocument(std::string_view body, wxXmlDocument& doc, wxString* error,
                       std::string_view httpCharset) {
    BodyConversion conversion = PrepareBodyForParser(body, httpCharset);
    if (conversion.result == BodyEncoding::Unknown || conversion.result == BodyEncoding::Invalid) {
        if (error)
            *error = wxString::Format(conversion.result == BodyEncoding::Unknown
                                          ? wxT("the encoding '%s' is unknown")
                                          : wxT("the document is no valid %s text"),
                                      FromUtf8(conversion.encoding.c_str()));
        return false;
    }
    const bool converted = conversion.result == BodyEncoding::Converted;
    if (converted) body = conversion.utf8;
    Builder b;
    b.textBudget = body.size() + kExpansionAllowance;
    // For a converted body the declaration still names the old encoding.
    b.parser = XML_ParserCreate(converted ? "UTF-8" : nullptr);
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
    // No external entity handler is set, so external entities are never read.
    XML_SetParamEntityParsing(b.parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in 64 KiB slices: expat's buffer then stays in the cache (one call
    // for a 20 MB document takes twice as long), and XML_Parse takes an int length.
    constexpr size_t kSlice = 64u << 10;
    bool ok = true;
    size_t at = 0;
    do {
        const size_t n = std::min(kSlice, body.size() - at);
        const bool last = at + n == body.size();
        if (XML_Parse(b.parser, body.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            ok = false;
            break;
        }
        at += n;
    } while (at < body.size());

    if (!ok || !b.failure.empty() || !b.root) {
        if (error) {
            if (!b.failure.empty())
                *error = b.failure;
            else
                *error = wxString::Format(wxT("%s at line %lu"),
                                          FromUtf8(XML_ErrorString(XML_GetErrorCode(b.parser))),
                                          static_cast<unsigned long>(
                                              XML_GetCurrentLineNumber(b.parser)));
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
