// Item extraction: reading the fields of items and entries, and merging new
// ones into the archive.
#include "RssItems.h"

#include <wx/xml/xml.h>

#include "AtomEntries.h"
#include "standalones.h"

namespace {

// Turns a parsed feed document into archive articles in two steps. The walk goes through siblings
// and their children depth first and collects items, with optional trace lines, into a FeedItems
// without touching the archive. The merge then looks each link up in the archive and appends those
// not found. Both steps rely on the same link normalisation, because the normalised link is the
// key by which an article is recognised.
struct Walk {
    const wxString& feedName;
    const ItemWalkOptions& options;
    FeedItems& found;

    void Trace(const wxString& text) { found.trace.push_back(text); }

    void Add(const wxXmlNode* node, const wxString& link, const wxString& title,
             const wxString& description, const wxString& creator) {
        if (options.trace)
            Trace(wxT("node '") + node->GetName() + wxT("':\n") + wxT("title = ") + title +
                  wxT("\n") + wxT("description = ") + description + wxT("\n") + wxT("link = ") +
                  link + wxT("\n") + wxT("creator = ") + creator + wxT("\n"));
        const std::string raw = ToUtf8(link);
        std::string stored = NormaliseLink(raw);
        std::string earlier = NormaliseLinkKeepingLeadingBlanks(raw);
        if (earlier == stored) earlier.clear();
        found.items.push_back({std::move(stored), ToUtf8(wxT("(") + feedName + wxT(") ") + title),
                               ToUtf8(description), ToUtf8(creator), std::move(earlier)});
    }

    void Run(wxXmlNode* node) {
        if (!node) return;
        if (options.trace) Trace(wxT("Recursively looping over all the nodes, looking for <item>'s..."));
        for (wxXmlNode* current = node; current; current = current->GetNext()) {
            if (current->GetName() == wxT("item")) {
                if (options.trace) Trace(wxT("Found an <item> in '") + feedName + wxT("'."));
                Add(current, ItemChildText(current, wxT("link")),
                    ItemChildText(current, wxT("title")),
                    ItemChildText(current, wxT("description")),
                    ItemChildText(current, wxT("dc:creator")));
            } else if (IsAtomEntry(current)) {
                if (options.trace) Trace(wxT("Found an <entry> in '") + feedName + wxT("'."));
                const AtomEntryFields entry = ReadAtomEntry(current, options.documentAddress);
                Add(current, entry.link, entry.title, entry.description, entry.creator);
            } else {
                if (options.trace) Trace(wxT("Looking into node '") + current->GetName() + wxT("'..."));
                // Only other nodes are descended into, so an item's own children are never walked.
                // A node without children passes null, which ends the recursion.
                Run(current->GetChildren());
            }
        }
    }
};

}  // namespace

wxString ItemChildText(wxXmlNode* node, const wxString& childName) {
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (child->GetName() == childName) return child->GetNodeContent().Trim(true);
    // Reached only when the child is absent; a child that is present but empty gives an empty
    // string instead.
    return wxT("(no ") + childName + wxT(")");
}

std::string NormaliseLinkKeepingLeadingBlanks(std::string link) {
    link.resize(TrimRight(link).size());
    SanitiseField(link);
    link.resize(TrimRight(link).size());
    return link;
}

std::string NormaliseLink(std::string link) {
    link = NormaliseLinkKeepingLeadingBlanks(std::move(link));
    size_t blanks = 0;
    while (blanks < link.size() && IsTrimSpace(link[blanks])) ++blanks;
    link.erase(0, blanks);
    return link;
}

FeedItems ExtractItems(wxXmlNode* node, const wxString& feedName, const ItemWalkOptions& options) {
    FeedItems found;
    Walk{feedName, options, found}.Run(node);
    return found;
}

int MergeFeedItems(std::vector<FeedItem>& items, ArticleList& archive,
                   const std::function<int()>& archiveLimit) {
    int added = 0;
    for (FeedItem& item : items) {
        // The lookup sees the articles appended earlier in this loop, not just those archived
        // before the call.
        if (archive.Find(item.link) >= 0) continue;
        if (!item.earlierLink.empty() && archive.Find(item.earlierLink) >= 0) continue;
        // Moves the strings out, so the caller must not read an added item's fields afterwards.
        archive.Append(std::move(item.link), std::move(item.title), std::move(item.description),
                       std::move(item.creator), "enabled");
        ++added;
        if (archiveLimit) {
            // Asked anew after each addition, so the limit may change during the merge. Zero still
            // trims; trimming does not lower the returned count.
            const int limit = archiveLimit();
            if (limit >= 0) archive.TrimOldArticles(limit);
        }
    }
    return added;
}

int MergeItems(wxXmlNode* node, const wxString& feedName, ArticleList& archive,
               const ItemMergeHooks& hooks) {
    ItemWalkOptions options;
    options.trace = static_cast<bool>(hooks.trace);
    options.documentAddress = hooks.documentAddress;
    FeedItems found = ExtractItems(node, feedName, options);
    // Without a trace hook the walk records no lines, so the empty function is never called.
    for (const wxString& line : found.trace) hooks.trace(line);
    return MergeFeedItems(found.items, archive, hooks.archiveLimit);
}
