// RSS item extraction: reading an item's fields and merging new items.
#include "RssItems.h"

#include <wx/xml/xml.h>

#include "standalones.h"

wxString ItemChildText(wxXmlNode* node, const wxString& childName) {
    for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        if (child->GetName() == childName) return child->GetNodeContent().Trim(true);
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

int MergeItems(wxXmlNode* node, const wxString& feedName, ArticleList& archive,
               const ItemMergeHooks& hooks) {
    if (!node) return 0;
    const auto trace = [&](const wxString& text) {
        if (hooks.trace) hooks.trace(text);
    };
    trace(wxT("Recursively looping over all the nodes, looking for <item>'s..."));
    int added = 0;
    for (wxXmlNode* current = node; current; current = current->GetNext()) {
        if (current->GetName() != wxT("item")) {
            if (hooks.trace) trace(wxT("Looking into node '") + current->GetName() + wxT("'..."));
            added += MergeItems(current->GetChildren(), feedName, archive, hooks);
            continue;
        }
        if (hooks.trace) trace(wxT("Found an <item> in '") + feedName + wxT("'."));
        const wxString link = ItemChildText(current, wxT("link"));
        const wxString title = ItemChildText(current, wxT("title"));
        const wxString description = ItemChildText(current, wxT("description"));
        const wxString creator = ItemChildText(current, wxT("dc:creator"));
        if (hooks.trace)
            trace(wxT("node '") + current->GetName() + wxT("':\n") + wxT("title = ") + title +
                  wxT("\n") + wxT("description = ") + description + wxT("\n") + wxT("link = ") +
                  link + wxT("\n") + wxT("creator = ") + creator + wxT("\n"));
        const std::string raw = ToUtf8(link);
        std::string storedLink = NormaliseLink(raw);
        if (archive.Find(storedLink) >= 0) continue;
        if (!raw.empty() && IsTrimSpace(raw.front()) &&
            archive.Find(NormaliseLinkKeepingLeadingBlanks(raw)) >= 0)
            continue;
        archive.Append(std::move(storedLink),
                       ToUtf8(wxT("(") + feedName + wxT(") ") + title), ToUtf8(description),
                       ToUtf8(creator), "enabled");
        ++added;
        if (hooks.archiveLimit) {
            const int limit = hooks.archiveLimit();
            if (limit >= 0) archive.TrimOldArticles(limit);
        }
    }
    return added;
}
