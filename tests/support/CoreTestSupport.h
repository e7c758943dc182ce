// Small helpers shared by the core tests.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Article.h"

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A record's five fields as owned strings, for comparing lists.
using Record = std::array<std::string, 5>;

inline std::vector<Record> RecordsOf(const ArticleList& list) {
    std::vector<Record> out;
    for (const Article& a : list.Items())
        out.push_back({std::string(a.link), std::string(a.title), std::string(a.description),
                       std::string(a.creator), std::string(a.state)});
    return out;
}

// The file's inode: a save that replaced the file gives it a new one, an
// append keeps it. 0 when there is no file.
inline uint64_t InodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// The bytes a whole save of list must write, built here from the list-file
// format rather than by the writer under test: one line per record,
// "link|title|description|creator|state", or "link|title" for a record whose
// other three fields are single blanks, with every "|", line feed and
// carriage return inside a field written as a blank.
inline std::string FullSaveOf(const ArticleList& list) {
    const auto field = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c == '|' || c == '\n' || c == '\r') c = ' ';
        return out;
    };
    std::string bytes;
    for (const Article& a : list.Items()) {
        bytes += field(a.link) + "|" + field(a.title);
        if (!(a.description == " " && a.creator == " " && a.state == " "))
            bytes += "|" + field(a.description) + "|" + field(a.creator) + "|" + field(a.state);
        bytes += "\n";
    }
    return bytes;
}

// Test names from the cases' descriptions ("what"): "empty title" -> "EmptyTitle".
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}
