// TextSpan: a run of bytes of a text, by its first byte and the one after its last.
#pragma once

#include <cstddef>

struct TextSpan {
    size_t begin = 0;
    size_t end = 0;
};
