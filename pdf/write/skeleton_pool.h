#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace foldant {

// The texts of small objects, each distinct text kept once. A join of files that share
// objects, or of one file more than once, holds many bodies that read alike once their
// references are cut out; this keeps their bytes once and without an allocation each.
class TSkeletonPool {
  public:
    // The handle of `text`: the same for every text with the same bytes.
    uint64_t Add(std::string_view text);
    // The text of `handle`, `size` bytes long; valid as long as the pool.
    std::string_view View(uint64_t handle, size_t size) const;
    // Drops what finds texts already held; Add is not to be called after.
    void StopAdding();

  private:
    std::vector<std::string> chunks_;
    struct Held {
        uint64_t handle = 0;
        size_t size = 0;
    };
    // The texts held, by a hash of their bytes, worked out once per text added.
    std::unordered_multimap<uint64_t, Held> handles_;
};

}  // namespace foldant
