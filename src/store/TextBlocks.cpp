// TextBlocks: copying text into blocks that never move, and letting them go.
#include "TextBlocks.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

// Equal to nextSize's initial value in the header, so that a moved-from object grows its blocks
// again just as a new one does.
constexpr size_t kFirstCopyBlock = 4096;
// Reached after eight doublings of 4096; from then on each fresh copy block has this size.
constexpr size_t kMaxCopyBlock = 1 << 20;

}  // namespace

TextBlocks::TextBlocks(TextBlocks&& other) noexcept
    : blocks(std::move(other.blocks)),
      sizes(std::move(other.sizes)),
      users(std::move(other.users)),
      held(std::exchange(other.held, 0)),
      spare(std::exchange(other.spare, nullptr)),
      spareBytes(std::exchange(other.spareBytes, 0)),
      spareBlock(std::exchange(other.spareBlock, 0)),
      nextSize(std::exchange(other.nextSize, kFirstCopyBlock)),
      reuse(std::move(other.reuse)),
      reuseSizes(std::move(other.reuseSizes)),
      keptBytes(std::exchange(other.keptBytes, 0)) {
    // The counters above are already reset, so the lists must be empty too: their entries and held
    // describe the same blocks.
    other.blocks.clear();
    other.sizes.clear();
    other.users.clear();
    other.reuse.clear();
    other.reuseSizes.clear();
}

TextBlocks& TextBlocks::operator=(TextBlocks&& other) noexcept {
    if (this != &other) {
        // Emptying other into a local first leaves it reset; the swaps then hand this object's old
        // blocks to the local, which drops them on return.
        TextBlocks taken(std::move(other));
        std::swap(blocks, taken.blocks);
        std::swap(sizes, taken.sizes);
        std::swap(users, taken.users);
        std::swap(held, taken.held);
        std::swap(spare, taken.spare);
        std::swap(spareBytes, taken.spareBytes);
        std::swap(spareBlock, taken.spareBlock);
        std::swap(nextSize, taken.nextSize);
        std::swap(reuse, taken.reuse);
        std::swap(reuseSizes, taken.reuseSizes);
        std::swap(keptBytes, taken.keptBytes);
    }
    return *this;
}

// With nextSize 4096 and 100 spare bytes, a text of 3000 (over 2048) gets its own block and the
// 100 stay usable; one of 1500 starts a new copy block and the 100 are given up.
std::string_view TextBlocks::Copy(std::string_view text, uint64_t user) {
    if (text.empty()) return {};
    if (text.size() > spareBytes) {
        if (text.size() > nextSize / 2) {
            // A big field gets a block of its own; the spare end stays for the next ones.
            char* own = NewBlock(text.size());
            // NewBlock has just added this entry; spareBlock still names the older block that
            // small texts go on filling.
            users.back() = user;
            std::memcpy(own, text.data(), text.size());
            return {own, text.size()};
        }
        NextCopyBlock();
    }
    // Records share a copy block, so the highest position counts: a lower one would let the block
    // go while a later record still views it.
    users[spareBlock] = std::max(users[spareBlock], user);
    char* at = spare;
    std::memcpy(at, text.data(), text.size());
    spare += text.size();
    spareBytes -= text.size();
    return {at, text.size()};
}

void TextBlocks::NextCopyBlock() {
    if (!reuse.empty()) {
        spare = reuse.back().get();
        spareBytes = reuseSizes.back();
        blocks.push_back(std::move(reuse.back()));
        sizes.push_back(reuseSizes.back());
        users.push_back(0);
        // held stays as it is, having counted this block while it was kept.
        keptBytes -= reuseSizes.back();
        reuse.pop_back();
        reuseSizes.pop_back();
    } else {
        spare = NewBlock(nextSize);
        spareBytes = nextSize;
    }
    spareBlock = blocks.size() - 1;
    nextSize = std::min(nextSize * 2, kMaxCopyBlock);
}

// A size of 0 still allocates one byte but counts as 0. One index describes the same block in
// blocks, sizes and users, so the three must change together.
char* TextBlocks::NewBlock(size_t size) {
    // Not zeroed: the pages are only touched as they are filled.
    blocks.emplace_back(new char[size ? size : 1]);
    sizes.push_back(size);
    users.push_back(0);
    held += size;
    return blocks.back().get();
}

// Needs at least one block.
void TextBlocks::NoteUser(uint64_t user) { users.back() = std::max(users.back(), user); }

void TextBlocks::Clear() { *this = TextBlocks(); }

TextBlocks TextBlocks::Retire() {
    TextBlocks retired;
    // The blocks the earliest records are the last users of at the back,
    // where LetGo takes them from.
    std::vector<size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Last users 5, 9, 2 become 9, 5, 2, so the block of 2 goes first.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return users[a] > users[b]; });
    for (size_t i : order) {
        retired.blocks.push_back(std::move(blocks[i]));
        retired.sizes.push_back(sizes[i]);
        retired.users.push_back(users[i]);
        retired.held += sizes[i];
    }
    blocks.clear();
    sizes.clear();
    users.clear();
    // The blocks in reuse stay here, ready for the next copies.
    held = keptBytes;
    spare = nullptr;
    // spareBlock is now stale, but with no spare bytes the next Copy that needs it sets it first.
    spareBytes = 0;
    return retired;
}

void TextBlocks::PopBlock() {
    held -= sizes.back();
    blocks.pop_back();
    sizes.pop_back();
    users.pop_back();
}

void TextBlocks::LetGo(uint64_t before, size_t bytes) {
    // Sorted by Retire, the blocks in front of one still in use are in use as well, so the loop
    // can end there. With blocks of 100 and bytes 150, two go.
    for (size_t released = 0; !blocks.empty() && users.back() < before && (released == 0 || released < bytes);) {
        released += sizes.back();
        PopBlock();
    }
}

void TextBlocks::LetGoInto(uint64_t before, size_t keep, TextBlocks& into) {
    for (bool first = true; !blocks.empty() && users.back() < before && (first || !into.Keeps(keep));
         first = false) {
        const size_t size = sizes.back();
        // Nothing else holds it: no copy reads it (copies are let go on the
        // list's thread, or after a join with the thread that read them).
        if (!into.Keeps(keep) && size >= into.nextSize && blocks.back().use_count() == 1) {
            into.reuse.push_back(std::move(blocks.back()));
            into.reuseSizes.push_back(size);
            into.keptBytes += size;
            // Counted here and taken off this object's held by PopBlock, which then removes the
            // emptied pointer.
            into.held += size;
        }
        PopBlock();
    }
}

void TextBlocks::DropKept() {
    // Must come before keptBytes is zeroed; blocks that records view are not touched.
    held -= keptBytes;
    keptBytes = 0;
    reuse.clear();
    reuseSizes.clear();
}
