#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/objects/pdf_objects.h"

namespace foldant {

// One row of a cross-reference stream.
struct TXRefStreamEntry {
    enum Kind : uint8_t { kFree = 0, kInFile = 1, kPacked = 2 };

    int32_t number = 0;
    Kind kind = kInFile;
    // kInFile: the byte offset and the generation; kPacked: the number of the object stream and
    // the place in it; kFree: the next free number and the generation for its next use.
    int64_t first = 0;
    int64_t second = 0;
};

// The body of a cross-reference stream object listing `entries` (any order; for a number given
// twice the first row counts), carrying the trailer's entries (those that describe an older
// cross-reference section excepted) and `size` as its "Size". The rows are packed as narrow as
// their values allow, grouped into subsections over runs of consecutive numbers, and
// compressed with the row predictor, which turns the rising offsets into small differences.
// Object 0, the head of the free list, is added when missing.
std::string XRefStreamText(std::vector<TXRefStreamEntry> entries, const TPDFDictionary& trailer,
                           int32_t size);

}  // namespace foldant
