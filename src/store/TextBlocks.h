// TextBlocks: the memory that a list's records' bytes live in.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// The bytes a list's records point into: the blocks a file was read into
// and the blocks that appended fields are copied to. A block never moves or
// shrinks while it is held; all of them go together. They are shared, so
// that a whole save written on another thread keeps the bytes it reads.
class TextBlocks {
public:
    TextBlocks() = default;
    // A moved-from TextBlocks holds nothing and copies into blocks of its own.
    TextBlocks(TextBlocks&& other) noexcept;
    TextBlocks& operator=(TextBlocks&& other) noexcept;
    // Copies would share blocks that each fills: none are made.
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // A copy of text in the blocks.
    std::string_view Copy(std::string_view text);
    // A fresh block of size bytes, for a file to be read into.
    char* NewBlock(size_t size);
    void Clear();
    // Lets go of the newest blocks, at least one and as few as make bytes;
    // what remains of the blocks is not copied into again.
    void Release(size_t bytes);
    const std::vector<std::shared_ptr<char[]>>& Shared() const { return blocks; }
    // The bytes of all blocks together.
    size_t Held() const { return held; }

private:
    std::vector<std::shared_ptr<char[]>> blocks;
    std::vector<size_t> sizes;  // of each block
    size_t held = 0;
    char* spare = nullptr;  // the unused end of the last block Copy filled
    size_t spareBytes = 0;
    size_t nextSize = 4096;  // doubles up to 1 MiB as a list grows
};
