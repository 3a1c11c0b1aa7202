#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/objects/pdf_objects.h"
#include "pdf/write/object_stream_packer.h"
#include "pdf/write/smart_pdf_writer.h"
#include "pdf/write/xref_stream.h"

namespace foldant {

// Takes objects as TSmartPDFWriter does and writes those that may be packed into compressed
// object streams, the others as they come, and at the end a cross-reference stream in place of
// the table. The target's header must name version 1.5 or later.
class TPackingWriter {
  public:
    // Numbers from `firstFree` on are free for the object streams and the cross-reference
    // stream.
    TPackingWriter(TSmartPDFWriter& target, int32_t firstFree);

    void WriteObject(int32_t number, int32_t generation, std::string_view text);
    // Writes the last object stream and the cross-reference stream with the trailer's entries;
    // "Size" covers the streams' own numbers.
    void WriteXRefAndTrailer(const TPDFDictionary& trailer);

  private:
    void WritePackedStream();

    TSmartPDFWriter& target_;
    TObjectStreamPacker packer_;
    std::vector<TXRefStreamEntry> packed_;
    int32_t next_;
};

}  // namespace foldant
