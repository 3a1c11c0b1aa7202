/*
 * Routes each packable object into the current object stream and writes the rest straight to the
 * target. Each stream takes the number `next_` holds and then increments it, and every packed
 * object's place is recorded for the cross-reference stream.
 */
#include "pdf/write/packing_writer.h"

namespace foldant {

TPackingWriter::TPackingWriter(TSmartPDFWriter& target, int32_t firstFree)
    : target_(target), next_(firstFree) {}

void TPackingWriter::WriteObject(int32_t number, int32_t generation, std::string_view text) {
    if (!Packable(generation, text)) {
        target_.WriteObject(number, generation, text);
        return;
    }
    const auto place = static_cast<int64_t>(packer_.Count());
    packer_.Add(number, text);
    // The entry names `next_` because this stream gets that number only once it is written.
    packed_.push_back({number, TXRefStreamEntry::kPacked, next_, place});
    if (packer_.Full()) {
        WritePackedStream();
    }
}

void TPackingWriter::WritePackedStream() {
    if (packer_.Count() == 0) {
        return;
    }
    target_.WriteObject(next_++, 0, packer_.Take());
}

void TPackingWriter::WriteXRefAndTrailer(const TPDFDictionary& trailer) {
    WritePackedStream();
    target_.WriteXRefStream(trailer, packed_, next_, 0);
}

}  // namespace foldant
