// Helpers of the filter's tests: repeated text, the ellipsis of a cut, and
// spans of text written and read as pairs, which checks compare and print.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "TextSpan.h"

inline const std::string kEllipsis = "\xE2\x80\xA6";

inline std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

using SpanPairs = std::vector<std::pair<size_t, size_t>>;

inline std::vector<TextSpan> Spans(std::initializer_list<std::pair<size_t, size_t>> spans) {
    std::vector<TextSpan> out;
    for (auto [b, e] : spans) out.push_back({b, e});
    return out;
}

inline SpanPairs Pairs(const std::vector<TextSpan>& spans) {
    SpanPairs out;
    for (const TextSpan& s : spans) out.emplace_back(s.begin, s.end);
    return out;
}
