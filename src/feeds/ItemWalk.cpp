// The item walk over a document tree: which elements are items, and how each
// field of an item is read.
#include "ItemWalk.h"

#include <wx/xml/xml.h>

#include "AtomEntries.h"
#include "standalones.h"

namespace {

// Only direct children that are elements count, and the name is compared exactly, prefix included,
// so "dc:creator" has to be written just so in the feed. Null means there is no such child, which
// the placeholder text of ItemChildText can't tell as clearly.
const wxXmlNode* FirstChild(const wxXmlNode* node, const wxString& name) {
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name) return child;
    return nullptr;
}

bool HasElementChild(const wxXmlNode* node) {
    for (const wxXmlNode* c = node->GetChildren(); c; c = c->GetNext())
        if (c->GetType() == wxXML_ELEMENT_NODE) return true;
    return false;
}

// Every piece of text below node, in document order, without the markup.
void AppendText(wxString& out, const wxXmlNode* node) {
    for (const wxXmlNode* c = node->GetChildren(); c; c = c->GetNext()) {
        // Comments and processing instructions fall through both tests and add nothing. Pieces are
        // joined with no blank between them: "<b>a</b>c" gives "ac".
        if (c->GetType() == wxXML_TEXT_NODE || c->GetType() == wxXML_CDATA_SECTION_NODE)
            out += c->GetContent();
        else if (c->GetType() == wxXML_ELEMENT_NODE)
            AppendText(out, c);
    }
}

// Trim(true) cuts the right end only, so leading blanks stay for the callers to deal with. HTML
// that was escaped or put in CDATA holds no element children and takes the plain text path even
// with keepMarkup, where it comes out as the markup it spells.
wxString FieldText(const wxXmlNode* element, bool keepMarkup) {
    // HTML written into the field unescaped: the markup is the content.
    if (keepMarkup && HasElementChild(element)) return ChildrenAsMarkup(element).Trim(true);
    wxString text;
    AppendText(text, element);
    return text.Trim(true);
}

// Tells a guid or Atom id that can be opened from one that only names the item, such as a "urn:"
// one. Just the copy is lowered; the caller's text keeps its case.
bool IsWebAddress(const wxString& text) {
    wxString lower = text;
    lower.MakeLower();
    return lower.StartsWith(wxT("http://")) || lower.StartsWith(wxT("https://"));
}

// RSS 2.0's author is an e-mail address with the name in brackets after it.
wxString AuthorName(const wxString& author) {
    const size_t open = author.find('(');
    const size_t close = author.rfind(')');
    // For "x (Ann)" open is 2 and close is 6, so three characters from 3 on give "Ann". The test
    // rejects "()" and a ")" that comes before the "(", for which the unsigned length would wrap.
    // Brackets that hold only blanks leave the whole author text as the name.
    if (open != wxString::npos && close != wxString::npos && close > open + 1) {
        wxString name = author.substr(open + 1, close - open - 1);
        name.Trim(true).Trim(false);
        if (!name.empty()) return name;
    }
    return author;
}

// The state of one walk, held by reference: the name, the options and the result must all outlive
// it, as they do inside ExtractItems.
struct Walk {
    const wxString& feedName;
    const ItemWalkOptions& options;
    FeedItems& found;

    void Trace(const wxString& text) { found.trace.push_back(ToUtf8(text)); }

    // link: the item's address, resolved; empty when it has none, and then
    // identity names it for its key.
    void Add(const wxXmlNode* node, const wxString& link, const wxString& identity,
             const wxString& title, const wxString& description, const wxString& creator) {
        if (options.trace)
            Trace(wxT("node '") + node->GetName() + wxT("':\n") + wxT("title = ") + title +
                  wxT("\n") + wxT("description = ") + description + wxT("\n") + wxT("link = ") +
                  link + wxT("\n") + wxT("creator = ") + creator + wxT("\n"));
        std::string stored;
        std::string earlier;
        // An item without a link still needs a key that stays the same from one update to the
        // next, so it is made from the feed's address and the item's identity.
        if (link.empty()) {
            stored = ItemKey(options.feedAddress, ToUtf8(identity));
        } else {
            const std::string raw = ToUtf8(link);
            stored = NormaliseLink(raw);
            earlier = NormaliseLinkKeepingLeadingBlanks(raw);
            // A second key is kept only where the two ways of normalising differ, so a non-empty
            // one always means another key than stored.
            if (earlier == stored) earlier.clear();
        }
        found.items.push_back({std::move(stored), ToUtf8(wxT("(") + feedName + wxT(") ") + title),
                               ToUtf8(description), ToUtf8(creator), std::move(earlier)});
    }

    wxString Resolved(const wxXmlNode* at, const wxString& reference) {
        return ToWx(ResolveInDocument(at, options.documentAddress, ToUtf8(reference)));
    }

    // The address is looked for in link, then guid, then enclosure, and the first that yields one
    // wins. A later source is only tried while link is still empty.
    void AddRssItem(const wxXmlNode* item) {
        const wxString title = ItemChildText(item, wxT("title"));
        const wxString description = ItemChildText(item, wxT("description"));
        wxString creator = ItemChildText(item, wxT("dc:creator"));
        // The element is tested, not the text, because ItemChildText has already put "(no
        // dc:creator)" there for a missing one. A dc:creator that is present but empty therefore
        // still wins over author, and an empty author leaves the placeholder standing.
        if (!FirstChild(item, wxT("dc:creator")))
            if (const wxXmlNode* author = FirstChild(item, wxT("author"))) {
                const wxString name = AuthorName(FieldText(author, false));
                if (!name.empty()) creator = name;
            }

        wxString link;
        wxString guidText;
        // The stripped copy serves only to see whether there is any text; Resolved gets the text
        // with its leading blanks.
        if (const wxXmlNode* l = FirstChild(item, wxT("link"))) {
            const wxString text = FieldText(l, false);
            if (!text.Strip(wxString::both).empty()) link = Resolved(l, text);
        }
        const wxXmlNode* guid = FirstChild(item, wxT("guid"));
        if (guid) guidText = FieldText(guid, false).Strip(wxString::both);
        if (link.empty() && !guidText.empty() &&
            (guid->GetAttribute(wxT("isPermaLink"), wxT("true")) == wxT("true") ||
             IsWebAddress(guidText)))
            link = Resolved(guid, guidText);
        if (link.empty())
            if (const wxXmlNode* enclosure = FirstChild(item, wxT("enclosure"))) {
                const wxString url = enclosure->GetAttribute(wxT("url")).Strip(wxString::both);
                if (!url.empty()) link = Resolved(enclosure, url);
            }
        // The "guid" and "text" prefixes keep a guid from ever equaling an identity made of title
        // and description. Without a guid, a changed title or description makes another identity.
        const wxString identity =
            !guidText.empty() ? wxT("guid\n") + guidText
                              : wxT("text\n") + title + wxT("\n") + description;
        Add(item, link, identity, title, description, creator);
    }

    void AddAtomEntry(const wxXmlNode* entry) {
        const AtomEntryFields fields = ReadAtomEntry(entry, options.documentAddress);
        wxString link = fields.link;
        const wxString id = fields.id.Strip(wxString::both);
        // An id that is a web address is already absolute, so it is used without going through
        // Resolved.
        if (link.empty() && IsWebAddress(id)) link = id;
        const wxString identity = !id.empty() ? wxT("guid\n") + id
                                              : wxT("text\n") + fields.title + wxT("\n") +
                                                    fields.description;
        Add(entry, link, identity, fields.title, fields.description, fields.creator);
    }

    // Siblings are taken by the loop and levels by recursion, so the stack grows with the depth of
    // the tree and not with the number of items.
    void Run(const wxXmlNode* node) {
        if (!node) return;
        if (options.trace) Trace(wxT("Recursively looping over all the nodes, looking for <item>'s..."));
        for (const wxXmlNode* current = node; current; current = current->GetNext()) {
            // Items are matched at whatever depth they stand, so those of RSS 1.0, which lie
            // beside the channel and not in it, are found as well.
            if (current->GetName() == wxT("item")) {
                if (options.trace) Trace(wxT("Found an <item> in '") + feedName + wxT("'."));
                AddRssItem(current);
            } else if (IsAtomEntry(current)) {
                if (options.trace) Trace(wxT("Found an <entry> in '") + feedName + wxT("'."));
                AddAtomEntry(current);
            } else {
                // Text nodes and empty elements come here too; they have no children, and Run
                // returns at once on null.
                if (options.trace) Trace(wxT("Looking into node '") + current->GetName() + wxT("'..."));
                Run(current->GetChildren());
            }
        }
    }
};

}  // namespace

wxString ItemChildText(const wxXmlNode* node, const wxString& childName) {
    // The first child of that name decides even when it is empty: an empty title gives an empty
    // text, not "(no title)".
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (child->GetName() == childName) return FieldText(child, childName == wxT("description"));
    return wxT("(no ") + childName + wxT(")");
}

FeedItems ExtractItems(const wxXmlNode* node, const wxString& feedName,
                       const ItemWalkOptions& options) {
    FeedItems found;
    // Walk fills found through its reference. A null node leaves it empty, without even a trace
    // line.
    Walk{feedName, options, found}.Run(node);
    return found;
}
