#pragma once

#include <cstdint>
#include <string_view>

namespace foldant {

// A 128-bit digest of an object's bytes, so that large objects can be compared without being
// held: two independent 64-bit hashes over the same bytes.
struct TBodyDigest {
    uint64_t first = 0;
    uint64_t second = 0;

    bool operator==(const TBodyDigest&) const = default;
};

TBodyDigest DigestOf(std::string_view bytes);

}  // namespace foldant
