#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/io/byte_stream.h"
#include "pdf/objects/pdf_objects.h"
#include "pdf/read/sorted_int64_list.h"

namespace foldant {

struct TFileScan;

// Serves the objects of one PDF file by number, reading only the bytes each object needs.
class TSmartPDFReader {
  public:
    // Whether the file could be opened, and why not.
    enum OpenResult : int32_t {
        kOpened = 0,
        kNotPdf = 1,
        kDamaged = 2,
    };

    struct XRefEntry {
        int32_t number = 0;
        int64_t offset = 0;
        uint32_t generation = 0;
        char kind = 0;
    };

    using ObjectStreamCallback = std::function<void(int32_t number, TPDFStream& stream)>;

    // Opens at once; FailureCode tells whether the file is usable.
    explicit TSmartPDFReader(TByteStream& stream);

    int32_t ObjectCount() const;
    int32_t GetGeneration(int32_t n) const;
    // With a store: a fresh copy parsed into it. Without: the reader's own cached instance.
    TPDFObject* GetObject(int32_t n, TPDFStructure* store);
    std::string GetObjectText(int32_t n);
    // The object's text as a view into `region`, which receives the bytes read; it runs from
    // the object's body to where the next object starts.
    std::string_view ObjectText(int32_t n, std::string& region);
    // The same from only the first `limit` bytes of the region, for a look at a large
    // object's dictionary without its data.
    std::string_view ObjectHead(int32_t n, std::string& region, int64_t limit);
    // How many bytes the region of an object stored directly in the file holds, from its
    // entry's offset to where the next object starts; 0 for other objects.
    int64_t RegionSize(int32_t n) const;
    // `count` bytes at `start`, counted as the entries count offsets.
    std::string ReadFileBytes(int64_t start, int64_t count);
    TPDFDictionary* GetTrailerDictionary(std::string_view name);
    TPDFIndRef* GetTrailerReference(std::string_view name) const;

    const XRefEntry* Entry(int32_t n) const;

    std::string Version;
    TByteStream& Stream;
    std::unique_ptr<TPDFStructure> Store;
    TPDFDictionary* Trailer = nullptr;
    OpenResult FailureCode = kOpened;
    int64_t StartXRef = 0;
    ObjectStreamCallback OnObjectStreamLoaded;
    bool Encrypted = false;
    std::vector<XRefEntry> XRefTable;
    TSortedInt64List Offsets;
    std::vector<TPDFDictionary*> Trailers;
    bool HasXRefStream = false;
    int32_t HeaderOffset = 0;
    bool HeaderRelative = false;
    // The cross-reference data could not be trusted and the index was made by scanning the file.
    bool Rebuilt = false;
    // The page leaves CountPages found. The file does not change under its reader, so one walk
    // answers every count: the join's and the page labels'.
    std::optional<int32_t> CountedPages;

  private:
    // An unpacked object stream with the (number, offset) pairs of its header, read once.
    struct ObjectStreamEntry {
        TPDFStream* stream = nullptr;
        bool indexRead = false;
        bool valid = false;
        int64_t count = 0;
        int64_t first = 0;
        std::vector<int64_t> index;
        // Where each number stands in the index, for entries whose own index is wrong; made
        // when such an entry first comes.
        std::unordered_map<int64_t, uint32_t> byNumber;
    };

    void Open();
    bool ReadHeader();
    bool LoadXRef();
    bool ReadCrossReferences(int64_t baseOffset);
    void RepairOffByOne();
    // Whether every in-use entry leads to its own object header; entries that do are moved to
    // where the header's number begins.
    bool VerifyEntries();
    // Makes the index from the file's bytes alone: every object header, the last definition of a
    // number winning, the objects of the object streams, and the trailer.
    void Rebuild();
    void Define(const XRefEntry& entry, int64_t position);
    void FindTrailers(const TFileScan& scan);
    void UnpackObjectStreams(const TFileScan& scan);
    bool RootReadable();
    void TrailerFromCatalog(const TFileScan& scan);
    void OnEntry(int32_t n, int32_t generation, char kind, int64_t offset);
    TPDFObject* ReadObject(int32_t n, TPDFStructure& store);
    TPDFObject* GetCachedObject(int32_t n);
    std::string GetCompressedObjectText(int32_t streamNumber, int32_t n, uint32_t index);
    ObjectStreamEntry* LoadObjectStream(int32_t streamNumber);
    bool ReadObjectStreamIndex(ObjectStreamEntry& entry);

    int64_t fileSize_ = 0;
    // Every object read into the reader's store, by number. The store keeps what it once read,
    // so an object asked for again is handed out again rather than read into it once more.
    std::unordered_map<int32_t, TPDFObject*> cache_;
    std::unordered_map<int32_t, ObjectStreamEntry> objectStreams_;
    size_t objectStreamBytes_ = 0;
    // Objects being read right now: a stream whose Length leads back to itself reads as none.
    // A short list, as reads nest a few levels deep at most; each read holds the last place
    // while it runs, since a read inside it ends before it does.
    std::vector<int32_t> reading_;
    // While rebuilding: where the definition of each number that counts stands in the file.
    std::vector<int64_t> definedAt_;
};

}  // namespace foldant
