#include "pdf/objects/object_arena.h"

#include <algorithm>
#include <new>

namespace foldant {

namespace {

constexpr size_t kAlignment = alignof(std::max_align_t);
// Most stores hold a handful of objects; a store that grows gets ever larger blocks, up to a
// size where one more block costs nothing against the objects in it.
constexpr size_t kFirstBlock = 1024;
constexpr size_t kLargestBlock = 64 * 1024;

size_t Aligned(size_t size) {
    return (size + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

void* TObjectArena::Allocate(size_t size) {
    size = Aligned(std::max<size_t>(size, 1));
    while (current_ < blocks_.size()) {
        Block& block = blocks_[current_];
        if (block.size - used_ >= size) {
            void* room = block.bytes.get() + used_;
            used_ += size;
            return room;
        }
        ++current_;
        used_ = 0;
    }
    const size_t grown =
        blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * blocks_.back().size);
    const size_t blockSize = std::max(grown, size);
    auto* bytes = static_cast<std::byte*>(::operator new (blockSize, std::align_val_t{kAlignment}));
    blocks_.push_back({std::unique_ptr<std::byte[], Release>(bytes), blockSize});
    current_ = blocks_.size() - 1;
    used_ = size;
    return blocks_.back().bytes.get();
}

void TObjectArena::Release::operator()(std::byte* bytes) const {
    ::operator delete (bytes, std::align_val_t{kAlignment});
}

void TObjectArena::Reset() {
    current_ = 0;
    used_ = 0;
}

}  // namespace foldant
