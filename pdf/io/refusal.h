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
};

}  // namespace foldant
