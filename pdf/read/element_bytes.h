#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace foldant {

// What the bytes of a structure element say about its kids, read without building it: the
// object numbers it refers to under K, in order. A walk over a tagged file's tree meets every
// element, and building each with all its entries was most of such a walk. The bytes are taken
// only when they say plainly what the object is: a well-formed dictionary without escapes in
// its names, Type absent or StructElem, and K at most once, either absent or a marked-content
// number, a reference, or an array of those two. Anything else gets no answer and is to be read
// whole.
class TElementBytes {
  public:
    static std::optional<TElementBytes> Read(std::string_view body);

    const std::vector<int32_t>& Kids() const { return kids_; }

  private:
    TElementBytes() = default;
    friend class TElementBytesReader;

    std::vector<int32_t> kids_;
};

}  // namespace foldant
