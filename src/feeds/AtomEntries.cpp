// Atom entries: namespaces resolved from the tree's xmlns attributes, text
// constructs, and link resolution with libcurl's URL parser.
#include "AtomEntries.h"

#include <vector>

#include <curl/curl.h>
#include <wx/base64.h>
#include <wx/xml/xml.h>

#include "AddressText.h"
#include "TextLines.h"
#include "standalones.h"

namespace {

// Turns one Atom entry element of a parsed wxXml tree into the UTF-8 strings of an
// AtomEntryFields. IsAtomEntry tells whether a node is an entry; ReadAtomEntry then walks its
// children, takes texts through TextOf, authors through AuthorNames and the link through
// ResolveInDocument. Namespaces and xml:base values are looked up by climbing the parents on each
// call, so a node must still hang in its document when it is passed in. The tree is only read, and
// the functions share no state but the namespace constants.
const wxString kAtomNamespace = wxT("http://www.w3.org/2005/Atom");
// Atom 0.3, the draft many older feeds still serve: the same entries, links
// and text constructs, with a mode attribute for escaped and base64 text.
const wxString kAtom03Namespace = wxT("http://purl.org/atom/ns#");
const wxString kXhtmlNamespace = wxT("http://www.w3.org/1999/xhtml");

// The empty result for a name without a colon makes NamespaceOf look for the default declaration,
// plain xmlns.
wxString PrefixOf(const wxString& name) {
    const size_t colon = name.find(':');
    return colon == wxString::npos ? wxString() : name.substr(0, colon);
}

wxString LocalNameOf(const wxString& name) {
    const size_t colon = name.find(':');
    return colon == wxString::npos ? name : name.substr(colon + 1);
}

// The namespace of an element's name: the nearest declaration of its prefix
// on the element or its ancestors.
wxString NamespaceOf(const wxXmlNode* node) {
    const wxString prefix = PrefixOf(node->GetName());
    const wxString attribute = prefix.empty() ? wxString(wxT("xmlns")) : wxT("xmlns:") + prefix;
    // The document node above the root is not an element, which ends the climb.
    for (const wxXmlNode* n = node; n && n->GetType() == wxXML_ELEMENT_NODE; n = n->GetParent()) {
        wxString value;
        // The nearest declaration wins even when its value is empty, so xmlns="" on an inner
        // element takes it out of an outer default namespace.
        if (n->GetAttribute(attribute, &value)) return value;
    }
    // An undeclared prefix ends here and matches none of the namespaces above.
    return wxString();
}

bool IsAtomNamespace(const wxString& ns) { return ns == kAtomNamespace || ns == kAtom03Namespace; }

bool IsAtomElement(const wxXmlNode* node, const wxChar* localName) {
    // The cheap name comparison comes before the climb through the ancestors.
    return node->GetType() == wxXML_ELEMENT_NODE && LocalNameOf(node->GetName()) == localName &&
           IsAtomNamespace(NamespaceOf(node));
}

const wxXmlNode* FirstAtomChild(const wxXmlNode* node, const wxChar* localName) {
    for (const wxXmlNode* c = node->GetChildren(); c; c = c->GetNext())
        if (IsAtomElement(c, localName)) return c;
    return nullptr;
}

void AppendEscaped(std::string& out, const wxString& text, bool attribute) {
    // Marks where the new text starts, so that markup already in out is not escaped again. With
    // out holding "<p>" and text "a<b", the search starts at 3 and finds the "<" at 4; out is cut
    // to "<p>a" and grows to "<p>a&lt;b".
    const size_t from = out.size();
    AppendAsUtf8(out, text);
    // The characters to escape are ASCII, bytes of their own in UTF-8.
    const size_t at = out.find_first_of(attribute ? "&<>\"" : "&<>", from);
    if (at == std::string::npos) return;
    const std::string rest = out.substr(at);
    out.resize(at);
    for (char c : rest) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (attribute && c == '"') out += "&quot;";
        else out += c;
    }
}

// XHTML content written back as markup, the form in which HTML reaches the
// archive from an RSS feed.
void AppendMarkup(std::string& out, const wxXmlNode* node) {
    // Writes the node and the siblings after it, so callers pass a first child; a null node writes
    // nothing.
    for (; node; node = node->GetNext()) {
        switch (node->GetType()) {
            case wxXML_TEXT_NODE:
            case wxXML_CDATA_SECTION_NODE:
                AppendEscaped(out, node->GetContent(), false);
                break;
            case wxXML_ELEMENT_NODE: {
                // XHTML names lose their prefix, "h:p" becoming "p", because the result is read as
                // HTML; names from other namespaces stay as written.
                const std::string name = ToUtf8(NamespaceOf(node) == kXhtmlNamespace
                                                    ? LocalNameOf(node->GetName())
                                                    : node->GetName());
                out += '<';
                out += name;
                for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext()) {
                    const wxString& key = a->GetName();
                    // Namespace declarations are left out: they are no part of the HTML, and the
                    // XHTML prefixes they declare are gone.
                    if (key == wxT("xmlns") || key.StartsWith(wxT("xmlns:"))) continue;
                    out += ' ';
                    AppendAsUtf8(out, key);
                    out += "=\"";
                    AppendEscaped(out, a->GetValue(), true);
                    out += '"';
                }
                if (!node->GetChildren()) {
                    out += "/>";
                    break;
                }
                out += '>';
                AppendMarkup(out, node->GetChildren());
                out += "</" + name + ">";
                break;
            }
            default:
                break;  // comments and processing instructions are no content
        }
    }
}

// The text of an Atom text construct (title, summary, content).
std::string TextOf(const wxXmlNode* element) {
    std::string text;
    const wxString type = element->GetAttribute(wxT("type"), wxT("text"));
    const wxString mode = element->GetAttribute(wxT("mode"), wxString());
    // The mode is tested before the type, so base64 content is decoded whatever type it names.
    if (mode == wxT("base64")) {
        // The text may be split over several nodes, and a base64 group may straddle two of them,
        // so it is joined before decoding.
        wxString encoded;
        for (const wxXmlNode* c = element->GetChildren(); c; c = c->GetNext())
            if (c->GetType() == wxXML_TEXT_NODE || c->GetType() == wxXML_CDATA_SECTION_NODE)
                encoded += c->GetContent();
        const wxMemoryBuffer bytes = wxBase64Decode(encoded, wxBase64DecodeMode_SkipWS);
        // The toolkit's rules: bytes that are not UTF-8 give no text.
        if (bytes.GetDataLen() > 0)
            text = ToUtf8(wxString::FromUTF8(static_cast<const char*>(bytes.GetData()),
                                             bytes.GetDataLen()));
    } else if (type == wxT("xhtml") || type == wxT("application/xhtml+xml") || mode == wxT("xml")) {
        // The content is wrapped in one XHTML div, which is not part of it.
        const wxXmlNode* inner = element->GetChildren();
        while (inner && inner->GetType() != wxXML_ELEMENT_NODE) inner = inner->GetNext();
        // The div is dropped only when no node follows it; otherwise the element's children are
        // written with the div among them.
        if (inner && !inner->GetNext() && LocalNameOf(inner->GetName()) == wxT("div") &&
            NamespaceOf(inner) == kXhtmlNamespace)
            AppendMarkup(text, inner->GetChildren());
        else
            AppendMarkup(text, element->GetChildren());
    } else {
        // Plain text and escaped HTML both arrive as the characters they hold;
        // markup written into a text construct unescaped is kept as markup,
        // as xhtml is, rather than dropped with its text.
        bool markup = false;
        // One child element makes the whole content markup, and its text is then escaped: "a & b"
        // alone stays as it is, but next to a <b> element it becomes "a &amp; b".
        for (const wxXmlNode* c = element->GetChildren(); c; c = c->GetNext())
            markup |= c->GetType() == wxXML_ELEMENT_NODE;
        if (markup) AppendMarkup(text, element->GetChildren());
        for (const wxXmlNode* c = element->GetChildren(); c && !markup; c = c->GetNext())
            if (c->GetType() == wxXML_TEXT_NODE || c->GetType() == wxXML_CDATA_SECTION_NODE)
                AppendAsUtf8(text, c->GetContent());
    }
    text.resize(TrimRight(text).size());
    return text;
}

// Joins the names of the node's direct author children in document order, as in "Ann, Bob". An
// author without a name, or with an empty one, adds no separator either.
std::string AuthorNames(const wxXmlNode* node) {
    std::string names;
    for (const wxXmlNode* c = node->GetChildren(); c; c = c->GetNext()) {
        if (!IsAtomElement(c, wxT("author"))) continue;
        const wxXmlNode* name = FirstAtomChild(c, wxT("name"));
        if (!name) continue;
        const std::string text = TextOf(name);
        if (text.empty()) continue;
        if (!names.empty()) names += ", ";
        names += text;
    }
    return names;
}

}  // namespace

std::string ResolveInDocument(const wxXmlNode* node, const std::string& documentAddress,
                              const std::string& reference) {
    // A reference with a scheme is already absolute, so no base applies.
    if (HasScheme(reference)) return reference;
    std::vector<std::string> bases;  // innermost first
    for (const wxXmlNode* n = node; n && n->GetType() == wxXML_ELEMENT_NODE; n = n->GetParent()) {
        wxString base;
        if (n->GetAttribute(wxT("xml:base"), &base)) bases.push_back(ToUtf8(base));
    }
    std::string base = documentAddress;
    // Each xml:base may be relative to the one outside it, so they are applied from the outermost
    // inwards. Outer "/a/", inner "b/" and reference "c" give the path /a/b/c on the document's
    // host.
    for (auto it = bases.rbegin(); it != bases.rend(); ++it) base = ResolveAddress(base, *it);
    std::string resolved = ResolveAddress(base, reference);
    if (!IsValidUtf8(resolved)) resolved = RepairUtf8(resolved);
    return resolved;
}

// Leaves out the tags of the element itself.
void AppendChildrenAsMarkup(std::string& out, const wxXmlNode* element) {
    AppendMarkup(out, element->GetChildren());
}

bool IsAtomEntry(const wxXmlNode* node) {
    if (!node || node->GetType() != wxXML_ELEMENT_NODE) return false;
    // The character before "entry" must be the prefix's colon: "atom:entry" has it at index 4 and
    // passes, "reentry" has an "e" at index 1 and fails. The length test keeps the index from
    // running below zero for the bare name.
    const wxString& name = node->GetName();
    // Most nodes are not entries: compare the name before looking for namespaces.
    if (!name.EndsWith(wxT("entry")) || (name.length() > 5 && name[name.length() - 6] != ':'))
        return false;
    return IsAtomNamespace(NamespaceOf(node));
}

// Falls back to the reference unchanged when there is no base or libcurl cannot resolve it. With
// base "page#a", the reference "#b" gives "page#b" and an empty one gives "page".
std::string ResolveAddress(const std::string& base, const std::string& reference) {
    if (base.empty() || HasScheme(reference)) return reference;
    // libcurl mishandles references that are only a fragment, or nothing.
    if (reference.empty() || reference[0] == '#')
        return base.substr(0, base.find('#')) + reference;
    CURLU* url = curl_url();
    if (!url) return reference;
    std::string resolved = reference;
    char* out = nullptr;
    // Setting a relative URL on a handle that already holds one makes libcurl resolve it against
    // that one, so the base must be set first. The flag lets through schemes libcurl has no
    // support for.
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
            CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &out, 0) == CURLUE_OK)
        resolved = out;
    // Freed only after its text was copied into resolved; it is still null if a step failed, which
    // curl_free accepts.
    curl_free(out);
    curl_url_cleanup(url);
    return resolved;
}

AtomEntryFields ReadAtomEntry(const wxXmlNode* entry, const std::string& documentAddress) {
    AtomEntryFields fields;
    const wxXmlNode* chosen = nullptr;
    const wxXmlNode* first = nullptr;
    const wxXmlNode* title = nullptr;
    const wxXmlNode* summary = nullptr;
    const wxXmlNode* content = nullptr;
    // One pass remembers the first element of each kind, so their order in the entry does not
    // matter. For the id, the first one with text counts.
    for (const wxXmlNode* c = entry->GetChildren(); c; c = c->GetNext()) {
        if (c->GetType() != wxXML_ELEMENT_NODE || !IsAtomNamespace(NamespaceOf(c))) continue;
        const wxString local = LocalNameOf(c->GetName());
        if (local == wxT("link") && c->HasAttribute(wxT("href"))) {
            if (!first) first = c;
            // A link without rel counts as alternate. After a rel="self" link, a plain one is
            // still chosen; if "self" is the only link, it is taken below as the first.
            const wxString rel = c->GetAttribute(wxT("rel"), wxT("alternate"));
            if (!chosen && rel == wxT("alternate")) chosen = c;
        } else if (local == wxT("title") && !title) {
            title = c;
        } else if (local == wxT("summary") && !summary) {
            summary = c;
        } else if (local == wxT("content") && !content) {
            content = c;
        } else if (local == wxT("id") && fields.id.empty()) {
            fields.id = TextOf(c);
        }
    }
    if (!chosen) chosen = first;
    if (chosen) {
        fields.link =
            ResolveInDocument(chosen, documentAddress, ToUtf8(chosen->GetAttribute(wxT("href"))));
        fields.link.resize(TrimRight(fields.link).size());
    }
    // The placeholder stands for a missing title; a title element that is present but empty gives
    // an empty string.
    fields.title = title ? TextOf(title) : "(no title)";
    if (summary) fields.description = TextOf(summary);
    else if (content) fields.description = TextOf(content);
    else fields.description = "(no description)";

    // The entry's own authors come first; without a name there, those of the nearest enclosing
    // feed are taken.
    fields.creator = AuthorNames(entry);
    if (fields.creator.empty()) {
        for (const wxXmlNode* n = entry->GetParent(); n && n->GetType() == wxXML_ELEMENT_NODE;
             n = n->GetParent()) {
            if (!IsAtomElement(n, wxT("feed"))) continue;
            fields.creator = AuthorNames(n);
            break;
        }
    }
    if (fields.creator.empty()) fields.creator = "(no dc:creator)";
    return fields;
}
