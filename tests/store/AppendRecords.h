// The records the save kill test writes: record n is always the same bytes,
// so a file left by a killed writer can be checked against the sequence.
#pragma once

#include <string>

#include "Article.h"

namespace append_test {

inline std::string LinkOf(int n) { return "http://x/" + std::to_string(n); }

// Descriptions up to 96 KiB long, so a kill can fall inside one write.
inline std::string DescriptionOf(int n) {
    const size_t size = static_cast<size_t>((n * 7919) % (96 << 10));
    std::string d(size, static_cast<char>('a' + n % 26));
    if (size > 10) d[size / 2] = '|';  // sanitised to a blank on the way out
    return d;
}

// One step of the writer: record n appended, and every tenth step an older
// record disabled, which makes the next save a whole one.
inline void Step(ArticleList& list, int n) {
    list.Append(LinkOf(n), "title " + std::to_string(n), DescriptionOf(n), "c", "enabled");
    if (n % 10 == 9) list.Disable(LinkOf(n - 5));
}

// Whether record n of a list of count records is what the steps made.
inline bool IsRecord(const Article& a, int n, int count) {
    std::string description = DescriptionOf(n);
    if (description.size() > 10) description[description.size() / 2] = ' ';
    const bool disabled = n % 10 == 4 && n + 5 < count;
    return a.link == LinkOf(n) && a.title == "title " + std::to_string(n) &&
           a.description == description && a.creator == "c" &&
           a.state == (disabled ? "disabled" : "enabled");
}

}  // namespace append_test
