// The item walk over a document tree: which elements are items, and how each
// field of an item is read. Fields are read straight into UTF-8: the tree
// holds wide strings, and each copy on the way cost as much as the reading.
#include "ItemWalk.h"

#include <cwchar>

#include <wx/xml/xml.h>

#include "AtomEntries.h"
#include "standalones.h"

namespace {

// Whether name is literal: the length first, since most names differ in it.
template <size_t N>
bool NameIs(const wxString& name, const wchar_t (&literal)[N]) {
    return name.length() == N - 1 && std::wmemcmp(name.wc_str(), literal, N - 1) == 0;
}

// The children of an RSS item that the walk reads, found in one look. A
// title, description or creator is the first child of that name of any
// kind, as ItemChildText reads it; the others must be elements.
struct RssChildren {
    const wxXmlNode* title = nullptr;
    const wxXmlNode* description = nullptr;
    const wxXmlNode* creator = nullptr;
    const wxXmlNode* creatorElement = nullptr;
    const wxXmlNode* author = nullptr;
    const wxXmlNode* link = nullptr;
    const wxXmlNode* guid = nullptr;
    const wxXmlNode* enclosure = nullptr;

    explicit RssChildren(const wxXmlNode* item) {
        for (const wxXmlNode* c = item->GetChildren(); c; c = c->GetNext()) {
            const wxString& name = c->GetName();
            const bool element = c->GetType() == wxXML_ELEMENT_NODE;
            if (NameIs(name, L"title")) Take(title, c);
            else if (NameIs(name, L"description")) Take(description, c);
            else if (NameIs(name, L"dc:creator")) {
                Take(creator, c);
                if (element) Take(creatorElement, c);
            } else if (!element) continue;
            else if (NameIs(name, L"link")) Take(link, c);
            else if (NameIs(name, L"guid")) Take(guid, c);
            else if (NameIs(name, L"author")) Take(author, c);
            else if (NameIs(name, L"enclosure")) Take(enclosure, c);
        }
    }

private:
    static void Take(const wxXmlNode*& slot, const wxXmlNode* node) {
        if (!slot) slot = node;
    }
};

bool HasElementChild(const wxXmlNode* node) {
    for (const wxXmlNode* c = node->GetChildren(); c; c = c->GetNext())
        if (c->GetType() == wxXML_ELEMENT_NODE) return true;
    return false;
}

// Every piece of text below node, in document order, without the markup.
void AppendText(std::string& out, const wxXmlNode* node) {
    for (const wxXmlNode* c = node->GetChildren(); c; c = c->GetNext()) {
        if (c->GetType() == wxXML_TEXT_NODE || c->GetType() == wxXML_CDATA_SECTION_NODE)
            AppendAsUtf8(out, c->GetContent());
        else if (c->GetType() == wxXML_ELEMENT_NODE)
            AppendText(out, c);
    }
}

// Removes the white space at the end of out, but nothing before from.
void TrimEndFrom(std::string& out, size_t from) {
    out.resize(from + TrimRight(std::string_view(out).substr(from)).size());
}

// Appends the text of element, its trailing white space removed.
void AppendFieldText(std::string& out, const wxXmlNode* element, bool keepMarkup) {
    const size_t from = out.size();
    // HTML written into the field unescaped: the markup is the content.
    if (keepMarkup && HasElementChild(element)) AppendChildrenAsMarkup(out, element);
    else AppendText(out, element);
    TrimEndFrom(out, from);
}

std::string FieldText(const wxXmlNode* element) {
    std::string text;
    AppendFieldText(text, element, false);
    return text;
}

// Appends the text of child, which the item names childName, or what says
// that the item has none.
void AppendChildText(std::string& out, const wxXmlNode* child, const wchar_t* childName,
                     bool keepMarkup = false) {
    if (!child) {
        out += "(no ";
        AppendAsUtf8(out, childName);
        out += ')';
        return;
    }
    AppendFieldText(out, child, keepMarkup);
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool IsWebAddress(std::string_view text) {
    return StartsWithIgnoringAsciiCase(text, "http://") ||
           StartsWithIgnoringAsciiCase(text, "https://");
}

// RSS 2.0's author is an e-mail address with the name in brackets after it.
std::string AuthorName(const std::string& author) {
    const size_t open = author.find('(');
    const size_t close = author.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open + 1) {
        std::string name = std::string(Trim(std::string_view(author).substr(open + 1, close - open - 1)));
        if (!name.empty()) return name;
    }
    return author;
}

std::string TextIdentity(std::string_view title, std::string_view description) {
    std::string identity = "text\n";
    identity.append(title).append("\n").append(description);
    return identity;
}

struct Walk {
    const std::string& feedName;
    const ItemWalkOptions& options;
    FeedItems& found;

    void Trace(std::string text) { found.trace.push_back(std::move(text)); }

    // The title field of an item as the archive holds it, before the
    // title's text.
    std::string TitleTag() const { return "(" + feedName + ") "; }

    // tagged: the title with its tag, which is tagLength bytes; link: the
    // item's address, resolved; empty when it has none, and then identity
    // names it for its key.
    void Add(const wxXmlNode* node, const std::string& link, const std::string& identity,
             std::string tagged, size_t tagLength, std::string description,
             std::string creator) {
        if (options.trace)
            Trace(ToUtf8(wxT("node '") + node->GetName() + wxT("':\n")) + "title = " +
                  tagged.substr(tagLength) + "\ndescription = " + description + "\nlink = " +
                  link + "\ncreator = " + creator + "\n");
        std::string stored;
        std::string earlier;
        if (link.empty()) {
            stored = ItemKey(options.feedAddress, identity);
        } else {
            stored = NormaliseLink(link);
            earlier = NormaliseLinkKeepingLeadingBlanks(link);
            if (earlier == stored) earlier.clear();
        }
        found.items.push_back({std::move(stored), std::move(tagged), std::move(description),
                               std::move(creator), std::move(earlier)});
    }

    std::string Resolved(const wxXmlNode* at, const std::string& reference) const {
        return ResolveInDocument(at, options.documentAddress, reference);
    }

    void AddRssItem(const wxXmlNode* item) {
        const RssChildren children(item);
        std::string tagged = TitleTag();
        const size_t tagLength = tagged.size();
        AppendChildText(tagged, children.title, L"title");
        std::string description;
        AppendChildText(description, children.description, L"description", true);
        std::string creator;
        AppendChildText(creator, children.creator, L"dc:creator");
        if (!children.creatorElement && children.author) {
            std::string name = AuthorName(FieldText(children.author));
            if (!name.empty()) creator = std::move(name);
        }

        std::string link;
        std::string guidText;
        if (children.link) {
            // Resolved with its leading blanks, as earlier versions stored it.
            const std::string text = FieldText(children.link);
            if (!text.empty()) link = Resolved(children.link, text);
        }
        const wxXmlNode* guid = children.guid;
        if (guid) guidText = std::string(Trim(FieldText(guid)));
        if (link.empty() && !guidText.empty() &&
            (guid->GetAttribute(wxT("isPermaLink"), wxT("true")) == wxT("true") ||
             IsWebAddress(guidText)))
            link = Resolved(guid, guidText);
        if (link.empty() && children.enclosure) {
            const std::string url(Trim(ToUtf8(children.enclosure->GetAttribute(wxT("url")))));
            if (!url.empty()) link = Resolved(children.enclosure, url);
        }
        std::string identity;
        if (link.empty())
            identity = !guidText.empty()
                           ? "guid\n" + guidText
                           : TextIdentity(std::string_view(tagged).substr(tagLength), description);
        Add(item, link, identity, std::move(tagged), tagLength, std::move(description),
            std::move(creator));
    }

    void AddAtomEntry(const wxXmlNode* entry) {
        AtomEntryFields fields = ReadAtomEntry(entry, options.documentAddress);
        std::string link = fields.link;
        const std::string id(Trim(fields.id));
        if (link.empty() && IsWebAddress(id)) link = id;
        std::string identity;
        if (link.empty())
            identity = !id.empty() ? "guid\n" + id : TextIdentity(fields.title, fields.description);
        std::string tagged = TitleTag();
        const size_t tagLength = tagged.size();
        tagged += fields.title;
        Add(entry, link, identity, std::move(tagged), tagLength, std::move(fields.description),
            std::move(fields.creator));
    }

    void Run(const wxXmlNode* node) {
        if (!node) return;
        if (options.trace) Trace("Recursively looping over all the nodes, looking for <item>'s...");
        for (const wxXmlNode* current = node; current; current = current->GetNext()) {
            if (NameIs(current->GetName(), L"item")) {
                if (options.trace) Trace("Found an <item> in '" + feedName + "'.");
                AddRssItem(current);
            } else if (IsAtomEntry(current)) {
                if (options.trace) Trace("Found an <entry> in '" + feedName + "'.");
                AddAtomEntry(current);
            } else {
                if (options.trace)
                    Trace(ToUtf8(wxT("Looking into node '") + current->GetName() + wxT("'...")));
                Run(current->GetChildren());
            }
        }
    }
};

}  // namespace

std::string ItemChildText(const wxXmlNode* node, const wxString& childName) {
    const wxXmlNode* child = node->GetChildren();
    while (child && child->GetName() != childName) child = child->GetNext();
    std::string text;
    AppendChildText(text, child, childName.wc_str(), childName == wxT("description"));
    return text;
}

FeedItems ExtractItems(const wxXmlNode* node, const std::string& feedName,
                       const ItemWalkOptions& options) {
    FeedItems found;
    Walk{feedName, options, found}.Run(node);
    return found;
}
