#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foldant {

// Collects objects into one compressed object stream at a time. Small objects compress poorly
// alone but well together, and a packed object needs no "obj" line and no 20-byte table row.
class TObjectStreamPacker {
  public:
    // A stream holds at most this many objects, so a reader that wants one of them unpacks
    // little; more per stream adds little to the compression.
    static constexpr size_t kMaxObjects = 200;
    static constexpr size_t kMaxBytes = size_t{1} << 20;

    // Appends one object's body; its place in the stream is `Count() - 1` afterwards.
    void Add(int32_t number, std::string_view body);
    size_t Count() const { return numbers_.size(); }
    bool Full() const { return numbers_.size() >= kMaxObjects || data_.size() >= kMaxBytes; }
    // The numbers of the objects added since the last Take, in their order.
    const std::vector<int32_t>& Numbers() const { return numbers_; }
    // The body of the object stream holding the objects added so far, which are then gone.
    std::string Take();

  private:
    std::vector<int32_t> numbers_;
    std::vector<size_t> offsets_;
    std::string data_;
};

// Whether an object with this body and generation may live in an object stream: a stream may
// not, nor an object of a later generation, whose number an object stream cannot carry.
bool Packable(int32_t generation, std::string_view body);

}  // namespace foldant
