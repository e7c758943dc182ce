// Reading a feed body into items, the archive's form of a link, and the
// merge of new items into the archive.
#include "FeedItems.h"

#include <cstdint>
#include <cstdio>

#include <wx/xml/xml.h>

#include "FeedEncoding.h"
#include "FeedParse.h"
#include "ItemWalk.h"
#include "standalones.h"

FeedDocument ReadFeedItems(std::string_view body, std::string_view httpCharset,
                           const std::string& feedName, const ItemWalkOptions& options) {
    FeedDocument read;
    wxXmlDocument document;
    wxString error;
    read.parsed = ParseFeedDocument(body, document, &error, httpCharset);
    if (!read.parsed) {
        read.error = ToUtf8(error);
        // Asked again only here, on the failing path.
        read.unknownEncoding =
            PrepareBodyForParser(body, httpCharset).result == BodyEncoding::Unknown;
        return read;
    }
    read.found = ExtractItems(document.GetRoot(), feedName, options);
    return read;
}

std::string NormaliseLinkKeepingLeadingBlanks(std::string link) {
    link.resize(TrimRight(link).size());
    SanitiseField(link);
    link.resize(TrimRight(link).size());
    return link;
}

std::string NormaliseLink(std::string link) {
    link = NormaliseLinkKeepingLeadingBlanks(std::move(link));
    return std::string(Trim(link));
}

std::string ItemKey(std::string_view feedAddress, std::string_view identity) {
    // FNV-1a over both parts: stable across versions and machines, unlike
    // std::hash. Two 64-bit hashes with different bases make a clash between
    // two items of one feed practically impossible.
    auto hash = [&](uint64_t h) {
        auto mix = [&h](std::string_view s) {
            for (unsigned char c : s) {
                h ^= c;
                h *= 0x100000001b3ULL;
            }
        };
        mix(feedAddress);
        mix(std::string_view("\0", 1));
        mix(identity);
        return h;
    };
    char key[64];
    std::snprintf(key, sizeof key, "urn:quillane:item:%016llx%016llx",
                  static_cast<unsigned long long>(hash(0xcbf29ce484222325ULL)),
                  static_cast<unsigned long long>(hash(0x84222325cbf29ce4ULL)));
    return key;
}

int MergeFeedItems(std::vector<FeedItem>& items, ArticleList& archive,
                   const std::function<int()>& archiveLimit) {
    int added = 0;
    for (FeedItem& item : items) {
        if (archive.Find(item.link) >= 0) continue;
        if (!item.earlierLink.empty() && archive.Find(item.earlierLink) >= 0) continue;
        archive.Append(std::move(item.link), std::move(item.title), std::move(item.description),
                       std::move(item.creator), "enabled");
        ++added;
        if (archiveLimit) {
            const int limit = archiveLimit();
            if (limit >= 0) archive.TrimOldArticles(limit);
        }
    }
    return added;
}
