#pragma once

#include <cstdint>
#include <vector>

#include "pdf/io/refusal.h"

namespace foldant {

// What one call of the engine (a join, a compact copy, an encrypted copy) did: whether its
// output holds the result and, when it does not, why; for a join also why each item was left
// out. A file that cannot be opened or created is no result but a PdfError, which names the
// file, its role in the call and the system's error class.
struct TEngineResult {
    // The output was written completely (and, for files, closed and read back whole).
    bool Written = false;
    // Why nothing was written: the refusal of the input, or kNotWritten when the output did not
    // take every byte. kNoRefusal when Written.
    Refusal Failure = kNoRefusal;
    // For a join, for each item in order: why it was left out, or kNoRefusal.
    std::vector<Refusal> ItemRefusals;
    // For a join, why nothing can be joined onto its first file (which then refuses every
    // item for the same reason), or kNoRefusal.
    Refusal FirstRefusal = kNoRefusal;
    // The pages the inputs gave, all of which the output must hold.
    int32_t OutputPages = 0;

    // An item that went into the written output.
    bool Joined(size_t item) const {
        return Written && item < ItemRefusals.size() && ItemRefusals[item] == kNoRefusal;
    }
};

}  // namespace foldant
