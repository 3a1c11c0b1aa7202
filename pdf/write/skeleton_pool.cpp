/*
 * Stores each distinct text once, appended to chunks of fixed room, and finds texts again through
 * a hash multimap. A handle packs the chunk index into the high 32 bits and the offset into the
 * low 32, so chunk 2, offset 100 gives (2 << 32) | 100.
 */
#include "pdf/write/skeleton_pool.h"

#include <stdexcept>

#include "pdf/write/body_digest.h"

namespace foldant {

namespace {

// Chunks never grow past the room reserved for them, so views into them stay valid.
constexpr size_t kChunkBytes = size_t{64} << 10;

}  // namespace

uint64_t TSkeletonPool::Add(std::string_view text) {
    const uint64_t hash = DigestOf(text).first;
    const auto [first, last] = handles_.equal_range(hash);
    for (auto held = first; held != last; ++held) {
        // Hashes may collide, so a match needs the same size and the same bytes.
        if (held->second.size == text.size() && View(held->second.handle, text.size()) == text) {
            return held->second.handle;
        }
    }
    if (text.size() > kChunkBytes) {
        throw std::length_error("a text too long for the skeleton pool");
    }
    // A text that would overrun the last chunk starts a new one reserved to full room. Appending
    // therefore never reallocates, and earlier views stay valid.
    if (chunks_.empty() || chunks_.back().size() + text.size() > kChunkBytes) {
        chunks_.emplace_back().reserve(kChunkBytes);
    }
    std::string& chunk = chunks_.back();
    const uint64_t handle = (static_cast<uint64_t>(chunks_.size() - 1) << 32) | chunk.size();
    chunk.append(text);
    handles_.emplace(hash, Held{handle, text.size()});
    return handle;
}

std::string_view TSkeletonPool::View(uint64_t handle, size_t size) const {
    const std::string& chunk = chunks_.at(static_cast<size_t>(handle >> 32));
    return std::string_view(chunk).substr(static_cast<size_t>(handle & 0xFFFFFFFFu), size);
}

void TSkeletonPool::StopAdding() {
    std::unordered_multimap<uint64_t, Held>().swap(handles_);
}

}  // namespace foldant
