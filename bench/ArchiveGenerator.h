// Deterministic, realistic archive records for the benchmarks: record i is
// always the same bytes, so an archive, a feed carrying some of its items and
// a later run all agree without storing anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Article.h"

namespace bench {

// Record number `index` of the synthetic archive. Links are unique per index
// ("https://example.org/abs/" and 16 digits, 40 bytes); titles about 100
// bytes carry a feed tag as the update pass builds it, and some carry the
// default filter's words ("quantum", "magnet", "spin") or the reject word
// ("updated"); descriptions about 1,000 bytes and creators about 60 bytes
// hold some non-ASCII text; state is mostly "enabled". The fields are its
// own: an Article only views bytes an ArticleList holds.
struct SyntheticArticle {
    std::string link;
    std::string title;
    std::string description;
    std::string creator;
    std::string state;
};
SyntheticArticle MakeArticle(uint64_t index);

// One line of the list file for `a`, line feed included.
void AppendListLine(const SyntheticArticle& a, std::string& out);

// Writes records 0 to count - 1 as "User/master.txt" would hold them and
// returns the number of bytes written; throws std::runtime_error on failure.
uint64_t WriteArchive(const std::string& path, uint64_t count);

// An RSS 2.0 document as a feed serves it, with one item for each of the
// records numbered in indexes, in that order: title without the feed tag the
// update pass adds, the description's markup escaped as entities, the
// creator as dc:creator.
std::string MakeFeedDocument(const std::vector<uint64_t>& indexes);

// A feed document of about targetBytes: items for records 0, 1, 2, ...
std::string MakeFeedDocumentOfSize(size_t targetBytes);

// A feed with one item whose description of about targetBytes is mostly
// entities ("&lt;", "&amp;", "&#233;", ...), as a feed that escapes a whole
// HTML page serves it.
std::string MakeEntityFeedDocument(size_t targetBytes);

}  // namespace bench
