#pragma once

#include <string>
#include <string_view>

namespace foldant {

// The MD5 digest of `data` (RFC 1321) as 16 raw bytes. Computed here rather than through the
// cryptography library because a join needs it for the file identifier alone, and readying the
// library costs more than the whole digest: it probes the processor and the system's settings.
std::string Md5(std::string_view data);

}  // namespace foldant
