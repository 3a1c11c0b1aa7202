#include "pdf/write/skeleton_pool.h"

#include <stdexcept>

namespace foldant {

namespace {

// Chunks never grow past the room reserved for them, so views into them stay valid.
constexpr size_t kChunkBytes = size_t{64} << 10;

}  // namespace

uint64_t TSkeletonPool::Add(std::string_view text) {
    if (const auto found = handles_.find(text); found != handles_.end()) {
        return found->second;
    }
    if (text.size() > kChunkBytes) {
        throw std::length_error("a text too long for the skeleton pool");
    }
    if (chunks_.empty() || chunks_.back().size() + text.size() > kChunkBytes) {
        chunks_.emplace_back().reserve(kChunkBytes);
    }
    std::string& chunk = chunks_.back();
    const uint64_t handle = (static_cast<uint64_t>(chunks_.size() - 1) << 32) | chunk.size();
    const size_t at = chunk.size();
    chunk.append(text);
    handles_.emplace(std::string_view(chunk.data() + at, text.size()), handle);
    return handle;
}

std::string_view TSkeletonPool::View(uint64_t handle, size_t size) const {
    const std::string& chunk = chunks_.at(static_cast<size_t>(handle >> 32));
    return std::string_view(chunk).substr(static_cast<size_t>(handle & 0xFFFFFFFFu), size);
}

void TSkeletonPool::StopAdding() {
    std::unordered_map<std::string_view, uint64_t>().swap(handles_);
}

}  // namespace foldant
