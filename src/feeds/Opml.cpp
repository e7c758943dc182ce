// OPML: written by hand (a handful of attributes), read with expat.
#include "Opml.h"

#include <set>

#include <expat.h>

#include "AddressText.h"
#include "Downloads.h"
#include "ExpatBody.h"
#include "FeedEncoding.h"
#include "FeedParse.h"
#include "standalones.h"

namespace {

// Makes text valid UTF-8 and XML-safe inside a double-quoted attribute.
void AppendAttribute(std::string& out, std::string_view text) {
    // Repairing comes first because the loop looks at single bytes. Those of multi-byte characters
    // are 0x80 or above and pass through unchanged, thanks to the unsigned comparison in the
    // default case.
    const std::string valid = RepairUtf8(text);
    for (char c : valid) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // An XML parser turns a literal tab or line break in an attribute value into a blank;
            // written as a character reference it survives reading.
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default:
                // Other control characters cannot appear in XML 1.0 at all.
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
}

// The state expat's callbacks share through the user data pointer. A non-empty failure means the
// document is refused, and the first reason given is the one kept.
struct Reader {
    XML_Parser parser = nullptr;
    size_t depth = 0;
    size_t textBudget = 0;  // attribute text still allowed, entities expanded
    std::string failure;
    std::vector<OpmlFeed> feeds;

    void Fail(std::string why) {
        if (failure.empty()) failure = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** atts) {
    Reader& r = *static_cast<Reader*>(data);
    // Expat may still deliver some callbacks after XML_StopParser, so a refused document must not
    // collect further feeds here.
    if (!r.failure.empty()) return;
    ++r.depth;
    if (r.depth > kMaxFeedDepth) {
        r.Fail("its outlines are nested more than " + std::to_string(kMaxFeedDepth) + " deep");
        return;
    }
    // Names and values alternate in atts, and both are charged, for every element and not just
    // outlines. The test precedes the subtraction because an unsigned budget would wrap around:
    // with 10 left, "xmlUrl" leaves 4, and a value of 5 bytes is refused.
    for (int i = 0; atts[i]; ++i) {
        const size_t n = std::char_traits<XML_Char>::length(atts[i]);
        if (n > r.textBudget) {
            r.Fail("its entities expand to far more text than the file holds");
            return;
        }
        r.textBudget -= n;
    }
    // The outermost element has depth 1, since depth was raised above. Its name must match
    // exactly, whereas attribute names are compared without regard to case.
    if (r.depth == 1) {
        if (std::string_view(name) != "opml") {
            r.failure = "it is no OPML file (its outermost element is <" + std::string(name) + ">)";
            XML_StopParser(r.parser, XML_FALSE);
        }
        return;
    }
    if (std::string_view(name) != "outline") return;
    const XML_Char* url = nullptr;
    const XML_Char* title = nullptr;
    const XML_Char* text = nullptr;
    // Steps over name and value pairs. XML treats "xmlUrl" and "XMLURL" as different attributes,
    // so both can be present; the later one wins.
    for (int i = 0; atts[i]; i += 2) {
        if (EqualsIgnoringAsciiCase(atts[i], "xmlUrl")) url = atts[i + 1];
        else if (EqualsIgnoringAsciiCase(atts[i], "title")) title = atts[i + 1];
        else if (EqualsIgnoringAsciiCase(atts[i], "text")) text = atts[i + 1];
    }
    if (!url) return;  // a folder, or a link that is no feed
    OpmlFeed feed;
    feed.address = url;
    // An empty title counts as missing. With neither title nor text the name stays empty, and
    // AddOpmlFeeds puts the address in its place.
    feed.name = title && *title ? title : (text ? text : "");
    r.feeds.push_back(std::move(feed));
}

void XMLCALL EndElement(void* data, const XML_Char*) { --static_cast<Reader*>(data)->depth; }

}  // namespace

std::string WriteOpml(const ArticleList& feeds) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<opml version=\"2.0\">\n"
        "  <head>\n"
        "    <title>Quillane feeds</title>\n"
        "  </head>\n"
        "  <body>\n";
    for (const Article& feed : feeds.Items()) {
        out += "    <outline type=\"rss\" text=\"";
        AppendAttribute(out, feed.title);
        out += "\" title=\"";
        AppendAttribute(out, feed.title);
        out += "\" xmlUrl=\"";
        AppendAttribute(out, feed.link);
        out += "\"/>\n";
    }
    out += "  </body>\n</opml>\n";
    return out;
}

OpmlRead ReadOpml(std::string_view bytes) {
    OpmlRead result;
    const BodyConversion conversion = PrepareBodyForParser(bytes, {});
    if (conversion.result == BodyEncoding::Unknown) {
        result.error = "its encoding '" + conversion.encoding + "' is unknown";
        return result;
    }
    const bool converted = conversion.result == BodyEncoding::Converted;
    // From here bytes may point into conversion, which therefore has to live until parsing is
    // over.
    if (converted) bytes = conversion.utf8;

    Reader r;
    // Attributes spelled out in full cannot exceed the document's own size, so only added text,
    // such as expanded entities, needs the allowance. The size is that after conversion to UTF-8,
    // the form that is parsed.
    r.textBudget = bytes.size() + kExpansionAllowance;
    r.parser = CreateDocumentParser(converted);
    if (!r.parser) {
        result.error = "out of memory";
        return result;
    }
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, StartElement, EndElement);
    const bool ok = ParseInSlices(r.parser, bytes);
    // Checked before ok: stopping the parser makes the parse fail too, and expat's reason would
    // then only say that it was aborted.
    if (!r.failure.empty()) {
        result.error = r.failure;
    } else if (!ok) {
        result.error = ExpatReason(r.parser);
    } else {
        result.ok = true;
        // Feeds are handed over only on success, so a document that breaks off halfway yields none
        // of those read before the error.
        result.feeds = std::move(r.feeds);
    }
    XML_ParserFree(r.parser);
    return result;
}

OpmlImport AddOpmlFeeds(const std::vector<OpmlFeed>& found, ArticleList& feeds) {
    OpmlImport counts;
    std::set<std::string> listed;
    // Seeded with the stored links, then extended by each feed added, so one set catches both
    // feeds already listed and repeats within the file.
    for (const Article& feed : feeds.Items()) listed.emplace(feed.link);
    for (const OpmlFeed& feed : found) {
        // "|" and control characters percent-encoded before the list's own
        // sanitising could make them blanks.
        std::string address = ListableAddress(std::string(Trim(feed.address)));
        SanitiseField(address);
        if (address.empty()) {
            ++counts.skipped;
            continue;
        }
        const std::string scheme = SchemeOf(address);
        if (address.size() > kMaxAddressBytes || IsSillyAddress(address) ||
            (scheme != "http" && scheme != "https" && scheme != "ftp")) {
            // Shortens only the reported text: an address of 201 bytes is shown as its first 200
            // and an ellipsis.
            counts.refused.push_back(address.size() > 200 ? address.substr(0, 200) + "\u2026"
                                                          : address);
            continue;
        }
        std::string name = feed.name;
        SanitiseField(name);
        name = std::string(TrimRight(name));
        if (name.empty()) name = address;
        // Compared in the cleaned form that is stored, so two spellings that clean up alike count
        // as one feed. Refused addresses never get this far and are reported each time they occur.
        if (!listed.insert(address).second) {
            ++counts.skipped;
            continue;
        }
        feeds.Append(address, name, " ", " ", " ");
        ++counts.added;
    }
    return counts;
}
