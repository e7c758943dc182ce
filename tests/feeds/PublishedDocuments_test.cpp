// Item extraction against a published corpus of item-level RSS and Atom test
// documents (tests/data/gofeed, MIT licensed): every item each document holds
// arrives once, under a link of its own, with its title and address.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Article.h"
#include "CoreTestSupport.h"
#include "FeedItems.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kCorpus = QUILLANE_TEST_DATA "/gofeed";
const std::string kKeyPrefix = "urn:quillane:item:";

// Documents the program reads differently from the corpus's own reading, on
// purpose, with the reason.
const std::map<std::string, std::string> kKnown = {
    {"atom/atom10_feed_entry_source_logo.xml",
     "not well-formed: </link> closes <logo>; only titles and descriptions are read leniently"},
    {"atom/atom10_feed_entry_source_title_html_escaped_markup.xml",
     "not well-formed: </subtitle> closes <title> inside the entry's source"},
    {"atom/atom10_feed_entry_source_title_text.xml",
     "not well-formed: </subtitle> closes <title> inside the entry's source"},
    {"atom/atom10_feed_entry_title_base64.xml",
     "an Atom 1.0 title is text, html or xhtml; a media type (base64) is for content only"},
    {"atom/atom10_feed_entry_title_base64_escaped_markup.xml",
     "an Atom 1.0 title is text, html or xhtml; a media type (base64) is for content only"},
    {"atom/entry_id_xml_base.xml",
     "an atom:id must be absolute; a relative one is no address, and the entry is archived "
     "under its key"},
};

// What the corpus's expected reading says of one item: its title, and the
// web address a reader opens for it, when it has one.
struct Expected {
    std::string title;
    std::string address;
};

bool IsWebAddress(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

// The words of a text: markup left out, runs of white space made one blank.
std::string Words(const std::string& text) {
    std::string out;
    bool inTag = false;
    for (char c : text) {
        if (c == '<') inTag = true;
        if (inTag) {
            inTag = c != '>';
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The address of an item by the corpus's reading: RSS's link, else a guid
// that is a permalink or web address, else the enclosure; Atom's alternate
// link (a link without rel is one), else an id that is a web address.
std::string AddressOf(const json& item) {
    auto text = [&](const char* key) {
        return item.contains(key) && item[key].is_string() ? item[key].get<std::string>()
                                                           : std::string();
    };
    if (!text("link").empty()) return text("link");
    if (item.contains("guid") && item["guid"].is_object()) {
        const json& guid = item["guid"];
        const std::string value = guid.value("value", "");
        const std::string permalink = guid.value("isPermalink", guid.value("isPermaLink", ""));
        if (!value.empty() && (IsWebAddress(value) || permalink != "false")) return value;
    }
    if (item.contains("enclosure")) return item["enclosure"].value("url", "");
    if (item.contains("links") && item["links"].is_array()) {
        for (const json& link : item["links"])
            if (link.value("rel", "alternate") == "alternate" && !link.value("href", "").empty())
                return link["href"].get<std::string>();
    }
    if (IsWebAddress(text("id"))) return text("id");
    return std::string();
}

std::vector<Expected> ExpectedItems(const json& reading) {
    std::vector<Expected> items;
    const char* key = reading.contains("entries") ? "entries" : "items";
    if (!reading.contains(key)) return items;
    for (const json& item : reading[key])
        items.push_back({item.contains("title") && item["title"].is_string()
                             ? item["title"].get<std::string>()
                             : std::string(),
                         AddressOf(item)});
    return items;
}

std::vector<std::string> Documents() {
    std::vector<std::string> names;
    for (const char* folder : {"rss", "atom"})
        for (const auto& entry : fs::directory_iterator(kCorpus + "/" + folder))
            if (entry.path().extension() == ".xml")
                names.push_back(std::string(folder) + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PublishedDocuments, EveryItemArrivesOnceWithItsTitleAndAddress) {
    const std::vector<std::string> names = Documents();
    // A corpus that went missing must not pass as read.
    ASSERT_GE(names.size(), 190u);
    ArticleList archive;
    // The archive keeps one article per address: items of different documents
    // that name the same page are one article; every item without an address
    // is an article of its own.
    std::set<std::string> addresses, keys;
    size_t expectedTotal = 0, linkless = 0, readDocuments = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (kKnown.count(name)) continue;
        const std::string stem = name.substr(0, name.size() - 4);
        const std::vector<Expected> expected =
            ExpectedItems(json::parse(ReadAll(kCorpus + "/" + stem + ".json")));
        expectedTotal += expected.size();
        for (const Expected& e : expected) {
            if (IsWebAddress(e.address)) addresses.insert(e.address);
            else ++linkless;
        }

        // Each document is its own feed, served from the corpus's own site.
        ItemWalkOptions options;
        options.feedAddress = "http://127.0.0.1/corpus/" + name;
        options.documentAddress = "http://example.org/" + name;
        FeedDocument read = ReadFeedItems(ReadAll(kCorpus + "/" + name), "", "c", options);
        EXPECT_TRUE(read.parsed) << read.error;
        EXPECT_EQ(read.found.items.size(), expected.size());
        if (read.found.items.size() != expected.size()) continue;
        bool ok = true;
        for (size_t i = 0; i < expected.size(); ++i) {
            const FeedItem& item = read.found.items[i];
            if (IsWebAddress(expected[i].address)) {
                EXPECT_EQ(item.link, expected[i].address);
                ok &= item.link == expected[i].address;
            } else {
                // Nothing to open: archived once under a key of its own.
                const bool own = item.link.rfind(kKeyPrefix, 0) == 0 && keys.insert(item.link).second;
                EXPECT_TRUE(own) << item.link;
                ok &= own;
            }
            // The corpus keeps a title's markup as written and rewrites links
            // inside it; the words are the same.
            const std::string title = item.title.substr(4);
            const std::string want = Words(expected[i].title);
            if (want.empty()) continue;
            EXPECT_FALSE(Words(title).empty()) << "expected " << want;
            const bool same = Words(title) == want;
            EXPECT_TRUE(same) << "title \"" << title << "\", expected \"" << want << "\"";
            ok &= same;
        }
        MergeFeedItems(read.found.items, archive, nullptr);
        readDocuments += ok;
    }
    EXPECT_EQ(archive.GetCount(), static_cast<int>(addresses.size() + linkless));
    EXPECT_EQ(readDocuments, names.size() - kKnown.size());
    std::printf("%zu of %zu documents read; %zu items, %d articles archived of %zu expected\n",
                readDocuments, names.size(), expectedTotal, archive.GetCount(),
                addresses.size() + linkless);
}

}  // namespace
