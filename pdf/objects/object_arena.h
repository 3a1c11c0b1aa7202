#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace foldant {

// The memory a store makes its objects in: handed out in order from a few large blocks and taken
// back all at once when the store is emptied, instead of one allocation and one release per
// object. Parsing builds and drops tens of thousands of small objects, and the allocator's
// bookkeeping for each cost more than building them. Blocks are kept for reuse until the arena
// goes, so a store emptied page by page reuses the same memory.
class TObjectArena {
  public:
    TObjectArena() = default;
    TObjectArena(const TObjectArena&) = delete;
    TObjectArena& operator=(const TObjectArena&) = delete;

    // Room for `size` bytes, aligned for any object, valid until Reset or the arena's end.
    void* Allocate(size_t size);
    // Makes every block free again; the objects made in them must have been destroyed.
    void Reset();

  private:
    struct Release {
        void operator()(std::byte* bytes) const;
    };
    struct Block {
        std::unique_ptr<std::byte[], Release> bytes;
        size_t size;
    };

    std::vector<Block> blocks_;
    // The block handed out from, and how much of it is taken.
    size_t current_ = 0;
    size_t used_ = 0;
};

}  // namespace foldant
