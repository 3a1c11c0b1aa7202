#pragma once

#include <cstdint>

#include "pdf/objects/pdf_objects.h"
#include "pdf/read/smart_pdf_reader.h"
#include "pdf/write/smart_pdf_writer.h"

namespace foldant {

// Adds one revision to an existing file without touching a byte of it, as a signed file needs:
// its signatures cover its bytes exactly. The file's bytes are copied as they stand, the new
// and changed objects follow (handed to the writer by the caller), then a cross-reference
// section of the kind the file's last one is (a table after a table, a stream after a stream)
// that points back to that section.
class TIncrementalUpdate {
  public:
    // Why the update could not be made.
    enum class Result {
        kWritten,
        // The original's bytes could not be read again.
        kOriginalUnreadable,
        // The target refused some of the bytes (a full disk, for one).
        kNotWritten,
    };

    TIncrementalUpdate(TSmartPDFReader& original, TSmartPDFWriter& writer);

    // Copies the original whole; the objects of the new revision go to the writer after it.
    Result CopyOriginal();
    // Writes the cross-reference section over the objects written since CopyOriginal and ends
    // the file. `trailer` holds what the new trailer says besides the section's own entries
    // ("Root", "Info", "ID", "Size"); "Prev" is set here, and "Size" grows by one for a stream.
    Result Finish(TPDFDictionary& trailer);

    // Whether the original's newest section is a cross-reference stream.
    bool LastSectionIsStream() const { return lastIsStream_; }

  private:
    void WriteXRefStream(TPDFDictionary& trailer);

    TSmartPDFReader& original_;
    TSmartPDFWriter& writer_;
    // Offsets in the original count from its header when the header does not open the file;
    // the new section counts the same way.
    int64_t baseOffset_ = 0;
    bool lastIsStream_ = false;
    // The first object record of the new revision.
    size_t firstRecord_ = 0;
};

}  // namespace foldant
