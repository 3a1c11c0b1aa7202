#pragma once

#include <string>
#include <string_view>

namespace foldant {

// `bytes` compressed into the zlib format every Flate reader takes, by a compressor made for
// speed: one look for an earlier match of four bytes or more per position, and per block the
// cheapest of dynamic codes, the fixed codes and storing the bytes as they are. It writes files
// about as small as zlib's fastest level in a fraction of its time.
std::string FastFlateEncode(std::string_view bytes);

}  // namespace foldant
