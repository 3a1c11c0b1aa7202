#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/io/byte_stream.h"
#include "pdf/objects/pdf_objects.h"
#include "pdf/write/xref_stream.h"

namespace foldant {

// Writes a complete PDF file in one forward pass: header, indirect objects handed over as
// finished text, a classic cross-reference table, the trailer and the end-of-file marker. It
// keeps one small record per written object and a block of pending output bytes.
class TSmartPDFWriter {
  public:
    // Takes the target's current position as the position of the first byte it writes.
    explicit TSmartPDFWriter(TByteStream& target);
    // Hands pending bytes to the target; errors are swallowed here, so callers that need to
    // know call WriteXRefAndTrailer (or Flush) first.
    ~TSmartPDFWriter();
    TSmartPDFWriter(const TSmartPDFWriter&) = delete;
    TSmartPDFWriter& operator=(const TSmartPDFWriter&) = delete;

    void WriteHeader(std::string_view version);
    void WriteObject(int32_t number, int32_t generation, std::string_view text);
    // Bytes that are no object of their own: an earlier revision copied as it stands, or the
    // end of a section written by hand.
    void WriteRaw(std::string_view bytes) { Put(bytes); }
    // With `fullTable` one section 0..M with free entries for the gaps, and "Size" set to M + 1;
    // otherwise subsections over the runs of written numbers and the trailer as given.
    void WriteXRefAndTrailer(TPDFDictionary& trailer, bool fullTable, int64_t baseOffset);
    // The cross-reference data as a stream object numbered `number`, written last: the rows of
    // the objects written here, `packed` for those that live in object streams, and the
    // trailer's entries; "Size" is the trailer's or one past the highest number, whichever is
    // larger. Then the end of the file.
    void WriteXRefStream(const TPDFDictionary& trailer, const std::vector<TXRefStreamEntry>& packed,
                         int32_t number, int64_t baseOffset);
    void Flush();

    // Where the next byte goes in the target.
    int64_t Position() const { return position_; }
    // Whether the target refused some of the bytes handed to it (a full disk, for one); the
    // file is then incomplete and must not be used.
    bool WriteFailed() const { return writeFailed_; }

    TByteStream& Target;
    std::vector<int64_t> Offsets;
    std::vector<int32_t> Generations;
    std::vector<int32_t> Numbers;
    std::vector<int32_t> Lengths;

  private:
    void Put(std::string_view bytes);
    // Written records ordered by number; for a number written twice, the first record.
    std::vector<size_t> RecordsByNumber() const;
    void WriteSubsections(const std::vector<size_t>& order, int64_t baseOffset);
    void WriteFullTable(const std::vector<size_t>& order, int64_t baseOffset);

    void HandOver(std::string_view bytes);

    std::string pending_;
    int64_t position_ = 0;
    bool writeFailed_ = false;
};

// One 20-byte cross-reference entry.
std::string XRefEntryText(int64_t first, int64_t second, char kind);

}  // namespace foldant
