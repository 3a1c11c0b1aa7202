#pragma once

#include <cstdint>

namespace foldant {

// Why a join or an encrypted copy gave no output, or left an input out; the numbers are the
// engine's answers.
enum Refusal : int32_t {
    kNoRefusal = 0,
    kNotReadable = 409,
    kEncrypted = 410,
    // The output could not be written completely: a full disk, a failed close, or a file that
    // does not read back with every page.
    kNotWritten = 411,
    // An input file could not be opened (missing, or held by another program).
    kNotOpened = 412,
    // The file is signed: its signatures cover its bytes as they stand, so a copy of its objects
    // in another file, or any rewrite of it, would break them. A signed first file of a join
    // takes the others as a revision of its own instead.
    kSigned = 413,
    // The first file is certified: its author allows no pages to be added.
    kCertified = 414,
};

}  // namespace foldant
