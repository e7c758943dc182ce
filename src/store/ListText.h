// The texts and rules of list-file lines that the list's loader, saver and
// records share; internal to the store.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Article.h"

namespace list_text {

// Texts nearly every record holds, shared by all lists rather than copied.
// No saving writes into them: they hold no "|" and no line end.
inline constexpr std::string_view kEnabled = "enabled";
inline constexpr std::string_view kDisabled = "disabled";
// What a feed record (a "link|title" line) holds in its other three fields.
inline constexpr std::string_view kNoField = " ";

inline bool IsShared(std::string_view field) {
    return field.data() == kEnabled.data() || field.data() == kDisabled.data() ||
           field.data() == kNoField.data();
}

// The bytes of text the record's fields take in the list's blocks.
inline size_t HeldBytesOf(const Article& a) {
    size_t bytes = 0;
    for (std::string_view f : {a.link, a.title, a.description, a.creator, a.state})
        if (!IsShared(f)) bytes += f.size();
    return bytes;
}

// The record of one list-file line, its fields viewing line; nothing for a
// line that holds none (see AppendListLine). asSaved becomes false unless
// the record is written back as exactly line. parts is scratch space.
std::optional<Article> RecordOfLine(std::string_view line, std::vector<std::string_view>& parts,
                                    bool& asSaved);

// Whether a last line without a line end is a whole record rather than what
// an interrupted append left: a five-field record that ends in its state
// ("enabled" or "disabled"), or a "link|title" line (the form a save writes
// for a record without the other fields) that ends on a whole character.
bool IsCompleteLastLine(std::string_view line);

// Replaces "|" and line ends in a field held by a list (its own bytes) by
// blanks, as SanitiseField does. Returns whether anything changed.
bool SanitiseStored(std::string_view field);

}  // namespace list_text
