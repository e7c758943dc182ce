// The synthetic archive: records built from a per-index random stream, and
// the list file writer used to put them on disk.
#include "ArchiveGenerator.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

// splitmix64: tiny, fast, and the same sequence on every platform, unlike
// the standard distributions.
class Random {
public:
    // Unsigned arithmetic wraps, so any seed is valid, zero included.
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must not be zero. For the small ranges used here the bias of the remainder is negligible.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
    // True for p of the 100 possible draws, so 0 never holds and 100 always does. It uses up one
    // draw whatever the result.
    bool Percent(unsigned p) { return Below(100) < p; }
    template <size_t N>
    std::string_view Pick(const std::string_view (&words)[N]) { return words[Below(N)]; }

private:
    uint64_t state;
};

constexpr uint64_t kSeed = 0x5155494C4C414E45ULL;

// Pick draws over the table's length, so adding or removing an entry in any of these tables
// changes the records. Entries must hold no '|' or line feed, because AppendListLine writes fields
// unescaped.
const std::string_view kFeeds[] = {"PRL", "PRB", "arXiv cond-mat", "Nature Physics",
                                   "New J. Phys.", "PRX Quantum", "J. Appl. Phys."};

const std::string_view kWords[] = {
    "dynamics", "topological", "phase", "transition", "superconducting", "lattice",
    "electron", "phonon", "coupling", "disorder", "thin", "films", "interface",
    "excitations", "scattering", "measurement", "anisotropy", "ordering", "correlated",
    "materials", "graphene", "heterostructures", "transport", "thermal", "optical",
    "response", "nonlinear", "frustrated", "ground", "state", "symmetry", "breaking",
    "entanglement", "kinetics", "diffusion", "the", "of", "in", "and", "a", "with",
    "for", "on", "by", "we", "show", "that", "observe", "report", "model", "theory",
    "experiment", "temperature", "pressure", "field", "energy", "band", "gap", "density",
    "wave", "order", "crystal", "defects", "relaxation", "high", "low", "strong", "weak"};

// What the archive really holds besides ASCII: umlauts, accents, Greek.
const std::string_view kNonAscii[] = {
    "Übergang", "Poincaré", "α-RuCl₃", "β-phase", "Δ-band", "Ψ-function", "Néel",
    "Schrödinger", "Møller", "γ-ray", "Curie–Weiss", "ħω", "κ-salt", "Čerenkov"};

const std::string_view kFirstNames[] = {"Anna", "José", "Jürgen", "Wei", "Priya",
                                        "Ελένη", "Olivier", "Marta", "Kenji", "Søren",
                                        "Fatima", "Łukasz", "Chloé", "Ivan"};
const std::string_view kLastNames[] = {"Schmidt", "Núñez", "Müller", "Zhang", "Raman",
                                       "Παπαδοπούλου", "Lefèvre", "Kowalska", "Tanaka",
                                       "Kierkegaard", "Haddad", "Wójcik", "Dubois", "Petrov"};

// Fills out up to targetLength bytes, counting what it already holds and finishing the last word,
// so the result can run over by part of a word. Lengths are in bytes, so a Greek letter counts as
// two.
void AppendWords(Random& r, std::string& out, size_t targetLength, unsigned nonAsciiPercent) {
    while (out.size() < targetLength) {
        // No space is added after the feed tag, which ends in one, or straight after "<p>".
        if (!out.empty() && out.back() != ' ' && out.back() != '>') out += ' ';
        out += r.Percent(nonAsciiPercent) ? r.Pick(kNonAscii) : r.Pick(kWords);
    }
}

std::string MakeTitle(Random& r) {
    std::string title;
    title.reserve(128);
    title += '(';
    title += r.Pick(kFeeds);
    title += ") ";
    // Shares picked so that the default filter ("quantum|magnet+spin",
    // reject "updated") keeps a few percent of the archive, as in real use.
    const unsigned topic = static_cast<unsigned>(r.Below(100));
    // The limits are cumulative: 0 to 5 gives "Quantum ", 6 to 8 spin waves, 9 to 12 "Spin ", 13
    // to 15 magnetization. A draw of 10 therefore starts with "Spin ", and the 84 values from 16
    // up add nothing.
    if (topic < 6) title += "Quantum ";
    else if (topic < 9) title += "Spin waves in magnetic ";
    else if (topic < 13) title += "Spin ";
    else if (topic < 16) title += "Magnetization of ";
    // The target of 75 to 124 bytes covers the tag and topic words already in the title.
    AppendWords(r, title, 75 + r.Below(50), 4);
    if (r.Percent(2)) title += " (updated)";
    return title;
}

std::string MakeDescription(Random& r) {
    std::string d;
    const size_t target = 700 + r.Below(600);
    // The 48 spare bytes cover the end of the last word, " quantum" and "</p>", so the string does
    // not reallocate while it grows.
    d.reserve(target + 48);
    const bool html = r.Percent(40);
    if (html) d += "<p>";
    AppendWords(r, d, target, 3);
    if (r.Percent(10)) d += " quantum";
    if (html) d += "</p>";
    return d;
}

std::string MakeCreator(Random& r) {
    std::string c;
    c.reserve(80);
    const size_t target = 40 + r.Below(40);
    // Whole names are added until the target of 40 to 79 bytes is reached, so the last one may run
    // past it.
    while (c.size() < target) {
        if (!c.empty()) c += ", ";
        c += r.Pick(kFirstNames);
        c += ' ';
        c += r.Pick(kLastNames);
    }
    return c;
}

std::string MakeLink(uint64_t index) {
    // 7919 is prime to 10^16, so distinct indexes give distinct, unsorted numbers.
    char digits[32];
    // Index 0 gives 0000000000104729 and index 1 gives 0000000000112648. The remainder keeps the
    // number within 16 digits, so all links have the same length.
    std::snprintf(digits, sizeof digits, "%016llu",
                  static_cast<unsigned long long>((index * 7919 + 104729) % 10000000000000000ULL));
    return std::string("https://example.org/abs/") + digits;
}

}  // namespace

SyntheticArticle MakeArticle(uint64_t index) {
    // The multiplier is odd, so distinct indexes give distinct seeds. Each record has its own
    // stream and can be made alone, in any order, without making those before it.
    Random r(kSeed ^ (index * 0xD1B54A32D192ED03ULL));
    // The fields share one stream, so the order of these calls is part of the record's content:
    // one more draw in MakeTitle changes the description, creator and state as well. After such a
    // change the version in ArchivePath's file name must change too, or a kept folder serves the
    // old records.
    std::string title = MakeTitle(r);
    std::string description = MakeDescription(r);
    std::string creator = MakeCreator(r);
    return {MakeLink(index), std::move(title), std::move(description), std::move(creator),
            r.Percent(90) ? "enabled" : "disabled"};
}

// The order is link, title, description, creator, state, with nothing escaped.
void AppendListLine(const SyntheticArticle& a, std::string& out) {
    out += a.link;
    out += '|';
    out += a.title;
    out += '|';
    out += a.description;
    out += '|';
    out += a.creator;
    out += '|';
    out += a.state;
    out += '\n';
}

uint64_t WriteArchive(const std::string& path, uint64_t count) {
    // The deleter closes the file when a write throws.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) throw std::runtime_error("cannot create " + path);
    std::string buffer;
    buffer.reserve(1 << 22);
    uint64_t written = 0;
    for (uint64_t i = 0; i < count; ++i) {
        AppendListLine(MakeArticle(i), buffer);
        // A record's line is well under 4,096 bytes, so flushing that far below the reserved 4 MiB
        // keeps the buffer from reallocating. The second condition writes the remainder after the
        // last record. With a count of 0 the loop never runs, and the file stays empty.
        if (buffer.size() >= (1 << 22) - 4096 || i + 1 == count) {
            if (std::fwrite(buffer.data(), 1, buffer.size(), f.get()) != buffer.size())
                throw std::runtime_error("cannot write " + path);
            written += buffer.size();
            buffer.clear();
        }
    }
    // Closed by hand because buffered bytes may reach the disk only now, and a failure here must
    // be reported. release() keeps the deleter from closing the file a second time.
    if (std::fclose(f.release()) != 0) throw std::runtime_error("cannot write " + path);
    return written;
}

namespace {

// Turns "<p>" into "&lt;p&gt;". Each input byte is looked at once, so the '&' of an entity just
// written is not escaped again. UTF-8 text passes through unchanged, as its multi-byte sequences
// hold no ASCII bytes. Quotes need no escaping in element text.
void AppendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out.push_back(c);
        }
    }
}

// Leaves the channel open for items; kFeedTail closes it. The dc namespace must be declared here
// for the dc:creator elements to be valid.
const char kFeedHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "<channel>\n<title>Bench feed</title>\n<link>https://example.org/</link>\n"
    "<description>Synthetic items</description>\n";
const char kFeedTail[] = "</channel>\n</rss>\n";

void AppendItem(std::string& out, uint64_t index) {
    const SyntheticArticle a = MakeArticle(index);
    // The archive's titles carry "(feed) ": the feed itself does not.
    const size_t tagEnd = a.title.find(") ");
    out += "<item>\n<title>";
    // Skips the two bytes of ") " as well, so "(PRL) Spin lattice" becomes "Spin lattice".
    AppendEscaped(out, tagEnd == std::string::npos ? a.title : a.title.substr(tagEnd + 2));
    out += "</title>\n<link>";
    // Links hold only letters, digits and URL punctuation without '&', so they go in unescaped.
    // The record's state is left out of the feed.
    out += a.link;
    out += "</link>\n<description>";
    AppendEscaped(out, a.description);
    out += "</description>\n<dc:creator>";
    AppendEscaped(out, a.creator);
    out += "</dc:creator>\n</item>\n";
}

}  // namespace

std::string MakeFeedDocument(const std::vector<uint64_t>& indexes) {
    std::string doc = kFeedHead;
    // An estimate of the bytes per item; a longer document merely reallocates.
    doc.reserve(indexes.size() * 1400 + 512);
    for (uint64_t i : indexes) AppendItem(doc, i);
    doc += kFeedTail;
    return doc;
}

std::string MakeFeedDocumentOfSize(size_t targetBytes) {
    std::string doc = kFeedHead;
    doc.reserve(targetBytes + 4096);
    // The size is checked before each item, so the document ends up over the target by at most one
    // item and the tail. A target smaller than the head gives a feed without items.
    for (uint64_t i = 0; doc.size() < targetBytes; ++i) AppendItem(doc, i);
    doc += kFeedTail;
    return doc;
}

std::string MakeEntityFeedDocument(size_t targetBytes) {
    // These pieces are already escaped and are appended as they are: "&amp;amp;" reaches the
    // reader of the parsed text as "&amp;".
    static const char* const kPieces[] = {"&lt;p&gt;", "&amp;amp;", "&#233;", "&#x3B1;",
                                          "&quot;", "&apos;", "word", " ", "&lt;/p&gt;",
                                          "&#8212;"};
    std::string doc = kFeedHead;
    doc.reserve(targetBytes + 4096);
    doc += "<item>\n<title>One long page</title>\n<link>https://example.org/page</link>\n"
           "<description>";
    // 7 and 10 share no factor, so every ten steps use each piece once, in the order 0, 7, 4, 1,
    // 8, 5, 2, 9, 6, 3. The 10 must match the number of pieces.
    for (size_t i = 0; doc.size() < targetBytes; ++i) doc += kPieces[(i * 7) % 10];
    doc += "</description>\n</item>\n";
    doc += kFeedTail;
    return doc;
}

}  // namespace bench
