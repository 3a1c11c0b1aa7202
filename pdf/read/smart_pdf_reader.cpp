/*
 * Opens a PDF from a byte stream and serves its objects by number. Construction checks the header,
 * then reads the cross-reference sections from startxref into XRefTable and the trailer list,
 * rebuilding instead when that fails or the entries do not verify; Offsets holds the sorted object
 * starts, so each object's byte region ends where the next known object begins. Objects are parsed
 * on demand either into a caller's store or into the reader's own Store, whose results stay cached
 * for the reader's life, and compressed objects come from object streams that are unpacked once
 * and kept. A stack of numbers being read stops reference loops and deep nesting.
 */
#include "pdf/read/smart_pdf_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/filters/pdf_filters.h"
#include "pdf/read/object_body.h"
#include "pdf/read/xref_reader.h"
#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

// The first `count` numbers of an object stream's header when it holds nothing but whole
// numbers and whitespace, as writers make it; none otherwise, and the header is then read as
// any other text is.
std::optional<std::vector<int64_t>> PlainNumbers(std::string_view header, int64_t count) {
    // Eighteen digits always fit in int64; a longer run stops the digit loop, and the digit that
    // follows then fails the whitespace test, sending the header to the full parser.
    constexpr size_t kLongestPlain = 18;
    std::vector<int64_t> numbers;
    // A damaged count may promise more than the header can hold.
    numbers.reserve(std::min(static_cast<size_t>(count), header.size() / 2 + 1));
    size_t at = 0;
    while (at < header.size()) {
        if (IsPdfWhitespace(header[at])) {
            ++at;
            continue;
        }
        const size_t start = at;
        int64_t value = 0;
        while (at < header.size() && IsDigit(header[at]) && at - start < kLongestPlain) {
            value = value * 10 + (header[at] - '0');
            ++at;
        }
        // A token that is not a bare run of digits, such as -3 or 1.5, sends the whole header to
        // ParsedNumbers.
        if (at == start || (at < header.size() && !IsPdfWhitespace(header[at]))) {
            return std::nullopt;
        }
        // Numbers past count are still checked for form but not kept: count 4 over the header 10 0
        // 11 57 12 90 keeps 10 0 11 57.
        if (static_cast<int64_t>(numbers.size()) < count) {
            numbers.push_back(value);
        }
    }
    if (static_cast<int64_t>(numbers.size()) < count) {
        return std::nullopt;
    }
    return numbers;
}

// The same for any header: its first `count` objects, each number as an integer and anything
// else as 0; none when the header does not read as that many objects.
std::optional<std::vector<int64_t>> ParsedNumbers(std::string_view header, int64_t count) {
    TPDFStructure scratch;
    // Wrapping the header in brackets lets the general parser read all of its tokens as one array.
    const std::string text = "[ " + std::string(header) + " ]";
    auto* items = As<TPDFArray>(&scratch.Parse(text));
    if (items == nullptr || items->Count() < count) {
        return std::nullopt;
    }
    std::vector<int64_t> numbers(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        auto* number = As<TPDFNumeric>(items->Item(static_cast<int32_t>(i)));
        // An item that is not a number becomes 0, so an odd token affects only its own slot.
        numbers[static_cast<size_t>(i)] = number != nullptr ? number->AsInteger() : 0;
    }
    return numbers;
}

// The highest object number the format allows; larger numbers are damage, and honouring them
// would size the object table from a single number in the file.
// Unpacked object streams stay in memory for the reader's life; past this total, further object
// streams are not unpacked.
constexpr size_t kObjectStreamBudget = size_t{512} << 20;
// Nested reads (a stream's Length, an object stream) deeper than this read as none.
constexpr size_t kMaxNestedReads = 32;

// Keeps the leading digits and dots of at most 10 characters, allowing a single dot: 1.7 followed
// by a line end gives 1.7, while 1.7.2 gives an empty version.
std::string VersionFrom(std::string_view text) {
    text = text.substr(0, 10);
    size_t n = 0;
    int points = 0;
    while (n < text.size() && (IsDigit(text[n]) || text[n] == '.')) {
        points += text[n] == '.' ? 1 : 0;
        ++n;
    }
    return points <= 1 ? std::string(text.substr(0, n)) : std::string();
}

}  // namespace

TSmartPDFReader::TSmartPDFReader(TByteStream& stream)
    : Stream(stream), Store(std::make_unique<TPDFStructure>()) {
    // References met while parsing into Store resolve through the cache, so objects in Store refer
    // only to other cached objects.
    Store->OnResolveReference = [this](TPDFIndRef&, int32_t number, int32_t) {
        return GetObject(number, nullptr);
    };
    Open();
}

void TSmartPDFReader::Open() {
    fileSize_ = Stream.Size();
    // A file without a readable header is refused before its cross references are looked at.
    if (!ReadHeader()) {
        FailureCode = kNotPdf;
    } else if (!LoadXRef() || Trailers.empty()) {
        FailureCode = kDamaged;
    } else {
        // The front trailer becomes Trailer; the others remain in Trailers for lookups that
        // Trailer cannot answer.
        Trailer = Trailers.front();
    }
    // Stays false when no trailer was found.
    Encrypted = Trailer != nullptr && Trailer->IndexOfKey(kEncrypt) >= 0;
}

bool TSmartPDFReader::ReadHeader() {
    // The marker may sit anywhere in the first 1024 bytes; a PostScript header counts only when
    // PDF- and a version follow within 20 bytes of it.
    const std::string head = ReadBytesAt(Stream, 0, 1024);
    const size_t pdf = head.find("%PDF-");
    const size_t postScript = head.find("%!PS-Adobe-");
    if (pdf == std::string::npos && postScript == std::string::npos) {
        return false;
    }
    // -1 when only the PostScript marker was found.
    HeaderOffset = pdf == std::string::npos ? -1 : static_cast<int32_t>(pdf);
    if (pdf != std::string::npos) {
        Version = VersionFrom(std::string_view(head).substr(pdf + 5));
    }
    if (Version.empty() && postScript != std::string::npos) {
        const std::string_view after = std::string_view(head).substr(postScript + 11);
        const size_t marker = after.substr(0, 20).find("PDF-");
        if (marker != std::string_view::npos) {
            Version = VersionFrom(after.substr(marker + 4));
        }
    }
    return !Version.empty();
}

bool TSmartPDFReader::LoadXRef() {
    try {
        TPDFXRefReader finder(Stream, *Store);
        // Any exception from the search leaves no usable startxref, which leads straight to a
        // rebuild.
        StartXRef = finder.FindStartXRef();
    } catch (const std::exception&) {
        StartXRef = 0;
    }
    bool read = false;
    if (StartXRef > 0) {
        read = ReadCrossReferences(0);
        // When nothing was read at plain offsets and the header is not at byte 0, the chain is
        // read again with offsets counted from the header; HeaderRelative then shifts every later
        // file read by HeaderOffset.
        if (XRefTable.empty() && HeaderOffset > 0) {
            read = ReadCrossReferences(HeaderOffset);
            HeaderRelative = !XRefTable.empty();
        }
        RepairOffByOne();
    }
    // What the file says about itself is used only when every part of it holds. An encrypted
    // file is refused by every join and copy unread, so its entries are left as they are.
    const bool encrypted = !Trailers.empty() && Trailers.front()->IndexOfKey(kEncrypt) >= 0;
    if (!read || Trailers.empty() || (!encrypted && !VerifyEntries())) {
        Rebuild();
    }
    // Offsets is sorted once all entries are in, before RegionSize looks up the next start.
    Offsets.Sort();
    return !Trailers.empty();
}

bool TSmartPDFReader::ReadCrossReferences(int64_t baseOffset) {
    TPDFXRefReader reader(Stream, *Store);
    reader.BaseOffset = baseOffset;
    // Each entry passes through OnEntry, which bounds and filters it before it lands in XRefTable.
    reader.OnEntry = [this](int32_t n, int32_t generation, char kind, int64_t offset) {
        OnEntry(n, generation, kind, offset);
    };
    reader.OnTrailer = [this](TPDFDictionary& trailer) { Trailers.push_back(&trailer); };
    const bool result = reader.ReadSection(StartXRef);
    HasXRefStream = reader.HasXRefStream;
    return result;
}

// A first subsection numbered from 1 although it starts with the free head: every entry sits
// one number too high.
void TSmartPDFReader::RepairOffByOne() {
    // Requires entry 0 to be empty, entry 1 to look like the free head (offset 0, generation
    // 65535), and entry 2's offset to lead to the text 1 0 obj.
    if (XRefTable.size() < 3) {
        return;
    }
    const XRefEntry& zero = XRefTable[0];
    const XRefEntry& one = XRefTable[1];
    if (zero.offset != 0 || zero.generation != 0 || one.offset != 0 || one.generation != 65535 ||
        ReadFileBytes(XRefTable[2].offset, 7) != "1 0 obj") {
        return;
    }
    // Each entry moves down one slot and its number drops by one, so the entry stored at 2 that
    // points at 1 0 obj becomes entry 1.
    for (size_t i = 0; i + 1 < XRefTable.size(); ++i) {
        XRefTable[i] = XRefTable[i + 1];
        XRefTable[i].number -= 1;
    }
}

void TSmartPDFReader::OnEntry(int32_t n, int32_t generation, char kind, int64_t offset) {
    // Numbers outside 0 to kMaxObjectNumber are dropped, so one damaged number cannot size the
    // table.
    if (n < 0 || n > kMaxObjectNumber) {
        return;
    }
    // The table grows to the highest number seen; the gaps stay as default entries.
    if (XRefTable.size() < static_cast<size_t>(n) + 1) {
        XRefTable.resize(static_cast<size_t>(n) + 1);
    }
    // Only an in-use entry's offset is a file position; a compressed entry's is the number of
    // its object stream, which may well exceed the file size.
    if (kind != 'c' && offset > fileSize_) {
        kind = 'n';
        offset = 0;
        generation = 0;
    }
    // Only in-use offsets go into Offsets, where they mark where the object before them ends.
    if (kind == 'n') {
        Offsets.Add(offset);
    }
    XRefEntry& entry = XRefTable[static_cast<size_t>(n)];
    // Once a number's entry is set, later entries for it are ignored, so the first section to list
    // an object decides it; slot 0 is never filled.
    if (n == 0 || entry.number == n) {
        return;
    }
    entry = {n, offset, static_cast<uint32_t>(generation), kind};
}

int32_t TSmartPDFReader::ObjectCount() const {
    // Slot 0 holds no object, so the count is the table size less one.
    return XRefTable.empty() ? 0 : static_cast<int32_t>(XRefTable.size()) - 1;
}

const TSmartPDFReader::XRefEntry* TSmartPDFReader::Entry(int32_t n) const {
    // Object 0 and numbers past the table have no entry.
    return n >= 1 && static_cast<size_t>(n) < XRefTable.size() ? &XRefTable[static_cast<size_t>(n)]
                                                               : nullptr;
}

int32_t TSmartPDFReader::GetGeneration(int32_t n) const {
    const XRefEntry* entry = Entry(n);
    // A compressed entry's generation field holds its index within the object stream, so it
    // reports 0.
    return entry == nullptr || entry->kind == 'c' ? 0 : static_cast<int32_t>(entry->generation);
}

std::string TSmartPDFReader::ReadFileBytes(int64_t start, int64_t count) {
    return ReadBytesAt(Stream, start + (HeaderRelative ? HeaderOffset : 0), count);
}

std::string TSmartPDFReader::GetObjectText(int32_t n) {
    std::string region;
    return std::string(ObjectText(n, region));
}

// The returned view points into region and is valid only while region is unchanged.
std::string_view TSmartPDFReader::ObjectText(int32_t n, std::string& region) {
    const XRefEntry* entry = Entry(n);
    if (entry == nullptr || entry->kind == 'f') {
        region.clear();
        return {};
    }
    if (entry->kind == 'c') {
        // For a compressed entry the offset is the number of its object stream, bounded like any
        // object number, and the generation field holds the index within that stream.
        if (entry->offset < 1 || entry->offset > kMaxObjectNumber) {
            return {};
        }
        region = GetCompressedObjectText(static_cast<int32_t>(entry->offset), n, entry->generation);
        return region;
    }
    // Offset 0 is the header: unset entries and entries that pointed outside the file hold no
    // object there, and reading the header region for each of them would cost its bytes again
    // and again.
    const int64_t start = entry->offset;
    if (start <= 0) {
        region.clear();
        return {};
    }
    // The bytes read run from the object's start to just before the next known object start, or to
    // the file's end.
    ReadBytesInto(Stream, start + (HeaderRelative ? HeaderOffset : 0), RegionSize(n), region);
    return ObjectBodyView(region);
}

std::string_view TSmartPDFReader::ObjectHead(int32_t n, std::string& region, int64_t limit) {
    const XRefEntry* entry = Entry(n);
    // Compressed objects have no head here: their bytes live inside an unpacked stream rather than
    // at a file position.
    if (entry == nullptr || entry->kind == 'f' || entry->kind == 'c' || entry->offset <= 0) {
        region.clear();
        return {};
    }
    ReadBytesInto(Stream, entry->offset + (HeaderRelative ? HeaderOffset : 0),
                  std::min(limit, RegionSize(n)), region);
    return ObjectBodyView(region);
}

// An object at 1000 whose next known start is 1500 gets 500 bytes, 1000 to 1499; when the next
// start is not past it, the region runs to the file's end.
int64_t TSmartPDFReader::RegionSize(int32_t n) const {
    const XRefEntry* entry = Entry(n);
    if (entry == nullptr || entry->kind == 'f' || entry->kind == 'c' || entry->offset <= 0) {
        return 0;
    }
    const int64_t start = entry->offset;
    int64_t end = Offsets.NextAfter(start) - 1;
    if (end <= start) {
        end = fileSize_;
    }
    return end - start + 1;
}

TPDFObject* TSmartPDFReader::ReadObject(int32_t n, TPDFStructure& store) {
    // A number already being read is refused, which stops an object whose stream Length refers
    // back to itself, as is nesting deeper than kMaxNestedReads.
    if (reading_.size() >= kMaxNestedReads ||
        std::find(reading_.begin(), reading_.end(), n) != reading_.end()) {
        return nullptr;
    }
    reading_.push_back(n);
    // The guard pops the number on every return path, including the early returns below.
    struct Leave {
        std::vector<int32_t>& reading;
        ~Leave() { reading.pop_back(); }
    } leave{reading_};

    std::string region;
    const std::string_view text = ObjectText(n, region);
    if (text.empty()) {
        return nullptr;
    }
    TPDFObject& object = store.Parse(text);
    auto* dictionary = As<TPDFDictionary>(&object);
    if (dictionary == nullptr) {
        return &object;
    }
    int64_t start = 0;
    int64_t length = 0;
    // Length objects are read through the cache, not the caller's store.
    const auto resolveLength = [this](TPDFIndRef&, int32_t number, int32_t) {
        return GetCachedObject(number);
    };
    if (!LocateStreamData(text, start, length, resolveLength)) {
        return &object;
    }
    // Data is taken from position start - 1 of the text, clamped to its size; substr then caps
    // length at what the text holds.
    const auto from =
        static_cast<size_t>(std::min<int64_t>(start - 1, static_cast<int64_t>(text.size())));
    return &store.NewStreamFrom(std::string(text.substr(from, static_cast<size_t>(length))),
                                *dictionary);
}

TPDFObject* TSmartPDFReader::GetCachedObject(int32_t n) {
    // Only successful reads are cached, so a number that fails is read again on each request.
    if (const auto found = cache_.find(n); found != cache_.end()) {
        return found->second;
    }
    TPDFObject* object = ReadObject(n, *Store);
    if (object != nullptr) {
        cache_.emplace(n, object);
    }
    return object;
}

TPDFObject* TSmartPDFReader::GetObject(int32_t n, TPDFStructure* store) {
    // With a store, the object belongs to that store; without one, it comes from and stays in the
    // reader's cache.
    return store != nullptr ? ReadObject(n, *store) : GetCachedObject(n);
}

TSmartPDFReader::ObjectStreamEntry* TSmartPDFReader::LoadObjectStream(int32_t streamNumber) {
    if (auto found = objectStreams_.find(streamNumber); found != objectStreams_.end()) {
        return &found->second;
    }
    // Once more than 512 MiB have been unpacked, no new stream is loaded, but streams already
    // loaded are still served.
    if (objectStreamBytes_ > kObjectStreamBudget) {
        return nullptr;
    }
    auto* stream = As<TPDFStream>(GetObject(streamNumber, nullptr));
    if (stream == nullptr) {
        return nullptr;
    }
    ObjectStreamEntry& entry = objectStreams_[streamNumber];
    entry.stream = stream;
    // The callback sees the stream before its data is decoded.
    if (Encrypted && OnObjectStreamLoaded) {
        OnObjectStreamLoaded(streamNumber, *stream);
    }
    // The decoded data replaces the stored data and counts toward the budget.
    stream->SetData(stream->GetDecodedData(), false);
    objectStreamBytes_ += stream->Data.size();
    return &entry;
}

bool TSmartPDFReader::ReadObjectStreamIndex(ObjectStreamEntry& entry) {
    // The index is parsed once; a failed parse is remembered and not retried.
    if (entry.indexRead) {
        return entry.valid;
    }
    entry.indexRead = true;
    TPDFStream& stream = *entry.stream;
    auto* count = As<TPDFNumeric>(stream.Dictionary->GetValue(kN));
    auto* first = As<TPDFNumeric>(stream.Dictionary->GetValue(kFirst));
    if (stream.GetTypeName() != "ObjStm" || count == nullptr || first == nullptr) {
        return false;
    }
    entry.count = count->AsInteger();
    entry.first = first->AsInteger();
    // A stream whose N is 0 or whose First is negative has no objects to find.
    if (entry.count <= 0 || entry.first < 0) {
        return false;
    }
    const std::string_view header =
        std::string_view(stream.Data).substr(0, static_cast<size_t>(entry.first));
    std::optional<std::vector<int64_t>> pairs = PlainNumbers(header, 2 * entry.count);
    if (!pairs) {
        pairs = ParsedNumbers(header, 2 * entry.count);
    }
    if (!pairs) {
        return false;
    }
    entry.index = std::move(*pairs);
    entry.valid = true;
    return true;
}

std::string TSmartPDFReader::GetCompressedObjectText(int32_t streamNumber, int32_t n,
                                                     uint32_t index) {
    ObjectStreamEntry* entry = LoadObjectStream(streamNumber);
    if (entry == nullptr || !ReadObjectStreamIndex(*entry)) {
        return {};
    }
    const std::vector<int64_t>& pairs = entry->index;
    // An entry whose index does not hold its number still names the stream that holds it;
    // readers find it there by its number.
    if (static_cast<int64_t>(index) >= entry->count || pairs[2 * index] != n) {
        if (entry->byNumber.empty()) {
            for (int64_t i = 0; i < entry->count; ++i) {
                // With duplicate numbers, emplace keeps the first position.
                entry->byNumber.emplace(pairs[static_cast<size_t>(2 * i)],
                                        static_cast<uint32_t>(i));
            }
        }
        const auto found = entry->byNumber.find(n);
        if (found == entry->byNumber.end()) {
            return {};
        }
        index = found->second;
    }
    const std::string& data = entry->stream->Data;
    const int64_t size = static_cast<int64_t>(data.size());
    // An object ends where the next one in the index starts, or at the data's end for the last;
    // offsets 0 and 35 with First 120 give bytes 120 to 154 for the first object.
    const int64_t start = pairs[2 * index + 1] + entry->first;
    int64_t end =
        static_cast<int64_t>(index) + 1 < entry->count ? pairs[2 * index + 3] + entry->first : size;
    end = std::min(end, size);
    // Offsets that run backwards or past the data give empty text.
    if (start < 0 || start >= end) {
        return {};
    }
    return data.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Trailer is tried first, then every collected trailer; the first one that has the key decides,
// even when its value is not a dictionary.
TPDFDictionary* TSmartPDFReader::GetTrailerDictionary(std::string_view name) {
    std::vector<TPDFDictionary*> order;
    if (Trailer != nullptr) {
        order.push_back(Trailer);
    }
    order.insert(order.end(), Trailers.begin(), Trailers.end());
    for (TPDFDictionary* trailer : order) {
        TPDFObject* value = trailer->GetValue(name);
        if (value == nullptr) {
            continue;
        }
        if (auto* reference = As<TPDFIndRef>(value)) {
            value = GetObject(reference->RefNumber, nullptr);
        }
        return As<TPDFDictionary>(value);
    }
    return nullptr;
}

// Only a reference value is returned, trying Trailer and then the rest; a trailer holding the key
// as a direct value is passed over.
TPDFIndRef* TSmartPDFReader::GetTrailerReference(std::string_view name) const {
    if (Trailer != nullptr) {
        if (auto* reference = As<TPDFIndRef>(Trailer->GetValue(name))) {
            return reference;
        }
    }
    for (TPDFDictionary* trailer : Trailers) {
        if (auto* reference = As<TPDFIndRef>(trailer->GetValue(name))) {
            return reference;
        }
    }
    return nullptr;
}

}  // namespace foldant
