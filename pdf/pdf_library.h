#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/engine_result.h"
#include "pdf/io/byte_stream.h"
#include "pdf/io/refusal.h"

namespace foldant {

class TSmartPDFDocument;

// The engine facade. Each call answers one TEngineResult; the members FailureCode, ItemRefusals
// and OutputPages tell the same of the last call to callers that ask after it.
class TPdfLibrary {
  public:
    using Refusal = foldant::Refusal;
    using enum foldant::Refusal;

    virtual ~TPdfLibrary() = default;

    // All pages of `first` followed by those of every item that can be joined, in their order,
    // written to the empty `output` in one pass. An item that is none could not be opened
    // (kNotOpened). Nothing is written when no item can be joined (Failure is the last item's
    // refusal) or the output took not every byte (kNotWritten).
    TEngineResult Join(TByteStream& first, const std::vector<TByteStream*>& items,
                       TByteStream& output);
    // The pages and everything else a reader shows of `source`, written to the empty `output`
    // with each object a reader can reach once (pdf/write/compact_writer.h).
    TEngineResult CompactCopy(TByteStream& source, TByteStream& output);

    // All pages of `first` followed by all pages of `second`, written to the empty `output`.
    // 1 when the output was written; 0 after a refusal, with nothing written, or when the output
    // took not every byte (kNotWritten).
    int32_t JoinStreams(TByteStream& first, TByteStream& second, TByteStream& output);
    // Join, answering 1 when the output was written and 0 otherwise.
    int32_t JoinStreams(TByteStream& first, const std::vector<TByteStream*>& items,
                        TByteStream& output);
    // CompactCopy, answering as JoinStreams.
    int32_t CompactStream(TByteStream& source, TByteStream& output);

    // Why `input` cannot be the first file of a join: kEncrypted, or kNotReadable for a file that
    // is no PDF, has no page tree that can take pages, or leads from its catalog to an object
    // that cannot be read; kNoRefusal when it can.
    static Refusal InputRefusal(TByteStream& input);
    // Whether the catalog, the page tree and every object the catalog leads to can be read,
    // encrypted or not.
    static bool ReadsWhole(TByteStream& input);

    // Joins write each object a reader can reach once, as CompactStream does. A signed first
    // file is never compacted: the others are appended to it as a revision of its own.
    bool Compact = false;
    // Refuse a signed first file (kSigned for every item): set when the output is to be
    // rewritten afterwards, as an encrypted copy is.
    bool RefuseSignedFirst = false;
    // Whether joins and CompactStream pack small objects into compressed object streams and
    // write the cross-reference data as a stream; unset, they do when they compact. Never when
    // the first file declares the first archival conformance level, which forbids both.
    std::optional<bool> ObjectStreams;

    Refusal FailureCode = kNoRefusal;
    std::vector<Refusal> ItemRefusals;
    // The fields of the last join whose look could not be drawn from their value, by their full
    // names; the joined form then asks readers to draw the fields (pdf/join/form_looks.h).
    std::vector<std::string> UndrawnFields;
    // The pages the inputs of the last join showed, all of which its output must hold.
    int32_t OutputPages = 0;

  protected:
    // Keeps the result in the members above and answers it.
    const TEngineResult& Remember(const TEngineResult& result);
    // Whether a file written after `first` gets object streams; `compacting` is the default.
    bool PacksObjects(TSmartPDFDocument& first, bool compacting) const;
};

class TPdfLibraryEx : public TPdfLibrary {
  public:
    using TPdfLibrary::CompactCopy;
    using TPdfLibrary::Join;

    // The one-pass join over files named by Windows-1252 paths; an existing output is replaced.
    // Written only when the output was closed without error and reads back with every page. An
    // item that cannot be opened is left out (kNotOpened); the first file and the output raise
    // PdfError ("Error", with the path, the role FirstInput or Output and the error class).
    TEngineResult Join(const std::string& first, const std::vector<std::string>& items,
                       const std::string& output);
    // CompactCopy over files, with the promises of Join; the source is the first input.
    TEngineResult CompactCopy(const std::string& source, const std::string& output);
    // An encrypted copy of `source` with empty passwords (pdf/security/encrypted_copy.h); after a
    // refusal `destination` is left empty.
    TEngineResult Encrypt(const std::string& source, const std::string& destination,
                          uint8_t permissionFlags, uint8_t extraFlags, uint8_t level);

    // The join of two files; a second file that cannot be opened raises PdfError as an item.
    bool JoinFiles(const std::string& first, const std::string& second, const std::string& output);
    // Join over files, true when the output was written.
    bool JoinFiles(const std::string& first, const std::vector<std::string>& items,
                   const std::string& output);
    // CompactCopy over files, true when the output was written.
    bool CompactFile(const std::string& source, const std::string& output);
    // Encrypt, true when the copy was written; FailureCode tells why not.
    bool EncryptedCopy(const std::string& source, const std::string& destination,
                       uint8_t permissionFlags, uint8_t extraFlags, uint8_t level);

  private:
    TEngineResult JoinOpened(TByteStream& first, const std::vector<TByteStream*>& items,
                             const std::string& output);
};

}  // namespace foldant
