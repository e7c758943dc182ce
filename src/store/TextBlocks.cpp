// TextBlocks: copying text into blocks that never move.
#include "TextBlocks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kFirstCopyBlock = 4096;
constexpr size_t kMaxCopyBlock = 1 << 20;

}  // namespace

// The spare pointer stays valid because it points into a heap block, which moving the vectors
// leaves in place. The source must give it up, or both objects would fill the same bytes.
TextBlocks::TextBlocks(TextBlocks&& other) noexcept
    : blocks(std::move(other.blocks)),
      sizes(std::move(other.sizes)),
      held(std::exchange(other.held, 0)),
      spare(std::exchange(other.spare, nullptr)),
      spareBytes(std::exchange(other.spareBytes, 0)),
      nextSize(std::exchange(other.nextSize, kFirstCopyBlock)) {
    other.blocks.clear();
    other.sizes.clear();
}

TextBlocks& TextBlocks::operator=(TextBlocks&& other) noexcept {
    if (this != &other) {
        // After the swaps, taken holds this object's former blocks and drops its references to
        // them at the end of this scope.
        TextBlocks taken(std::move(other));
        std::swap(blocks, taken.blocks);
        std::swap(sizes, taken.sizes);
        std::swap(held, taken.held);
        std::swap(spare, taken.spare);
        std::swap(spareBytes, taken.spareBytes);
        std::swap(nextSize, taken.nextSize);
    }
    return *this;
}

std::string_view TextBlocks::Copy(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > spareBytes) {
        // With nextSize 4096 and 1000 bytes spare, a 3000-byte text gets its own block, while 1500
        // bytes open a shared one, leaving 2596 spare and nextSize 8192.
        if (text.size() > nextSize / 2) {
            // A big field gets a block of its own; the spare end stays for the next ones.
            char* own = NewBlock(text.size());
            std::memcpy(own, text.data(), text.size());
            return {own, text.size()};
        }
        spare = NewBlock(nextSize);
        spareBytes = nextSize;
        nextSize = std::min(nextSize * 2, kMaxCopyBlock);
    }
    char* at = spare;
    std::memcpy(at, text.data(), text.size());
    spare += text.size();
    spareBytes -= text.size();
    return {at, text.size()};
}

char* TextBlocks::NewBlock(size_t size) {
    // Not zeroed: the pages are only touched as they are filled.
    blocks.emplace_back(new char[size ? size : 1]);
    // Kept in step with blocks, so that held stays the sum of sizes.
    sizes.push_back(size);
    held += size;
    return blocks.back().get();
}

void TextBlocks::Clear() { *this = TextBlocks(); }

void TextBlocks::Release(size_t bytes) {
    spare = nullptr;
    spareBytes = 0;
    size_t released = 0;
    // With blocks of 4096, 8192 and 16384 bytes, Release(20000) drops the last two, 24576 bytes.
    while (!blocks.empty() && (released == 0 || released < bytes)) {
        released += sizes.back();
        held -= sizes.back();
        blocks.pop_back();
        sizes.pop_back();
    }
}
