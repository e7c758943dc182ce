// TextBlocks: the memory that a list's records' bytes live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The bytes a list's records point into: the blocks a file was read into
// and the blocks that appended fields are copied to. A block never moves or
// shrinks while it is held. They are shared, so that a whole save written
// on another thread keeps the bytes it reads; a block nobody else holds any
// longer may be filled again once no record views it.
//
// Each block remembers the last record (by the list's positions, which
// only ever stay or fall) whose bytes went into it, so that a reclaim
// moving records out in the order of their positions knows which blocks it
// is done with before it has moved them all.
class TextBlocks {
public:
    TextBlocks() = default;
    // A moved-from TextBlocks holds nothing and copies into blocks of its own.
    TextBlocks(TextBlocks&& other) noexcept;
    TextBlocks& operator=(TextBlocks&& other) noexcept;
    // Copies would share blocks that each fills: none are made.
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // A copy of text in the blocks, for the record at position user.
    std::string_view Copy(std::string_view text, uint64_t user);
    // A fresh block of size bytes, for a file to be read into.
    char* NewBlock(size_t size);
    // The record at position user views the newest block.
    void NoteUser(uint64_t user);
    void Clear();

    // Hands every block over, to be let go by LetGo once no record views
    // it; from then on copies go into other blocks.
    TextBlocks Retire();
    // Both let go of blocks that no record from position before on views,
    // at least one if there is any; only for what Retire gave. LetGo lets
    // go of as few as make bytes. LetGoInto goes on until into keeps two
    // blocks and at least keep bytes to copy into next: blocks that nothing
    // else holds and that are as large as into's next copy block are kept
    // there instead of going back to the system, as their pages are in
    // memory already (two at least, as the block a move would fill next
    // may still be viewed by records the move has not reached).
    void LetGo(uint64_t before, size_t bytes);
    void LetGoInto(uint64_t before, size_t keep, TextBlocks& into);
    // Lets go of the blocks kept to copy into.
    void DropKept();

    const std::vector<std::shared_ptr<char[]>>& Shared() const { return blocks; }
    // The bytes of all blocks together, those kept for reuse among them.
    size_t Held() const { return held; }

private:
    // A block for copies: one kept for reuse, or a fresh one.
    void NextCopyBlock();
    bool Keeps(size_t bytes) const { return reuse.size() >= 2 && keptBytes >= bytes; }
    void PopBlock();

    std::vector<std::shared_ptr<char[]>> blocks;
    std::vector<size_t> sizes;      // of each block
    std::vector<uint64_t> users;    // the last user of each block
    size_t held = 0;
    char* spare = nullptr;          // the unused end of the last block Copy filled
    size_t spareBytes = 0;
    size_t spareBlock = 0;          // which block that is
    size_t nextSize = 4096;         // doubles up to 1 MiB as a list grows
    // Blocks let go by a reclaim, to copy into next, their sizes and bytes.
    std::vector<std::shared_ptr<char[]>> reuse;
    std::vector<size_t> reuseSizes;
    size_t keptBytes = 0;
};
