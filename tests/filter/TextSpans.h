// Spans of text written and read as pairs in the filter's tests, which
// compare and print them.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "TextSpan.h"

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
