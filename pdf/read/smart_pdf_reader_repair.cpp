#include <algorithm>
#include <unordered_set>

#include "pdf/read/smart_pdf_reader.h"
#include "pdf/read/xref_rebuild.h"
#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

// Bytes read at an entry's offset to find its header: blanks and comment lines may stand first.
constexpr int64_t kHeaderBytes = 256;
// The headers of objects that lie this close together are read with one read: a file of many
// small objects costs a read per span, not one per object, and one of large objects reads only
// the bytes at each offset.
constexpr int64_t kHeaderSpan = 64 * 1024;
// Only the newest of the places that may hold the trailer are tried: a hostile file may name
// thousands, and each costs a read and a parse.
constexpr size_t kTrailerTries = 16;
constexpr int64_t kTrailerBytes = 64 * 1024;

}  // namespace

bool TSmartPDFReader::VerifyEntries() {
    const int64_t shift = HeaderRelative ? HeaderOffset : 0;
    std::vector<int64_t> offsets = Offsets.Values();
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    // For each distinct offset, the number of the header there (0: none) and where it begins.
    std::vector<std::pair<int32_t, int64_t>> headers(offsets.size(), {0, 0});
    std::string span;
    for (size_t i = 0; i < offsets.size();) {
        if (offsets[i] <= 0) {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < offsets.size() && offsets[last + 1] - offsets[i] < kHeaderSpan) {
            ++last;
        }
        const int64_t spanStart = offsets[i];
        ReadBytesInto(Stream, spanStart + shift, offsets[last] - spanStart + kHeaderBytes, span);
        for (; i <= last; ++i) {
            const auto from = std::min(static_cast<size_t>(offsets[i] - spanStart), span.size());
            const std::string_view text =
                std::string_view(span).substr(from, static_cast<size_t>(kHeaderBytes));
            if (std::optional<TObjectHeader> header = ReadObjectHeader(text)) {
                headers[i] = {header->number, offsets[i] + static_cast<int64_t>(header->start)};
            }
        }
    }
    const auto headerAt = [&](int64_t offset) -> const std::pair<int32_t, int64_t>* {
        auto found = std::lower_bound(offsets.begin(), offsets.end(), offset);
        return found != offsets.end() && *found == offset
                   ? &headers[static_cast<size_t>(found - offsets.begin())]
                   : nullptr;
    };
    for (size_t n = 1; n < XRefTable.size(); ++n) {
        XRefEntry& entry = XRefTable[n];
        if (entry.kind == 'n') {
            const std::pair<int32_t, int64_t>* header = headerAt(entry.offset);
            if (header == nullptr || header->first != static_cast<int32_t>(n)) {
                return false;
            }
        } else if (entry.kind == 'c') {
            if (entry.offset < 1 || static_cast<size_t>(entry.offset) >= XRefTable.size() ||
                XRefTable[static_cast<size_t>(entry.offset)].kind != 'n') {
                return false;
            }
        }
    }
    // A trailer that names a catalog the entries do not define is as damaged as a wrong entry.
    if (const TPDFIndRef* root = GetTrailerReference(kRoot)) {
        const XRefEntry* catalog = Entry(root->RefNumber);
        if (catalog == nullptr || (catalog->kind != 'n' && catalog->kind != 'c')) {
            return false;
        }
    }
    for (size_t n = 1; n < XRefTable.size(); ++n) {
        if (XRefTable[n].kind == 'n') {
            XRefTable[n].offset = headerAt(XRefTable[n].offset)->second;
        }
    }
    Offsets.Clear();
    for (const auto& [number, start] : headers) {
        if (number != 0) {
            Offsets.Add(start);
        }
    }
    return true;
}

void TSmartPDFReader::Define(const XRefEntry& entry, int64_t position) {
    const auto n = static_cast<size_t>(entry.number);
    if (XRefTable.size() <= n) {
        XRefTable.resize(n + 1);
        definedAt_.resize(n + 1, -1);
    }
    if (XRefTable[n].number == entry.number && definedAt_[n] > position) {
        return;
    }
    XRefTable[n] = entry;
    definedAt_[n] = position;
}

void TSmartPDFReader::Rebuild() {
    Rebuilt = true;
    HeaderRelative = false;
    XRefTable.clear();
    definedAt_.clear();
    Offsets.Clear();
    cache_.clear();
    const TFileScan scan = ScanFile(Stream);
    for (const TFileScan::Header& header : scan.headers) {
        Define({header.number, header.offset, static_cast<uint32_t>(header.generation), 'n'},
               header.offset);
        Offsets.Add(header.offset);
    }
    Offsets.Sort();
    HasXRefStream = !scan.xrefStreams.empty();
    FindTrailers(scan);
    // The objects of an encrypted file's object streams can be unpacked only once the security
    // handler is hooked in, which happens after the reader has opened.
    const bool encrypted = std::any_of(Trailers.begin(), Trailers.end(), [](TPDFDictionary* t) {
        return t->IndexOfKey(kEncrypt) >= 0;
    });
    if (!encrypted) {
        UnpackObjectStreams(scan);
    }
    if (!RootReadable()) {
        TrailerFromCatalog(scan);
    }
    definedAt_.clear();
    definedAt_.shrink_to_fit();
}

// The trailer dictionaries and cross-reference stream dictionaries of the file, newest first.
void TSmartPDFReader::FindTrailers(const TFileScan& scan) {
    std::vector<std::pair<int64_t, TPDFDictionary*>> found;
    const size_t firstTrailer =
        scan.trailers.size() - std::min(scan.trailers.size(), kTrailerTries);
    for (size_t i = firstTrailer; i < scan.trailers.size(); ++i) {
        const std::string text = ReadBytesAt(Stream, scan.trailers[i], kTrailerBytes);
        const size_t open = text.find("<<");
        if (open == std::string::npos) {
            continue;
        }
        if (auto* dictionary =
                As<TPDFDictionary>(&Store->Parse(std::string_view(text).substr(open)))) {
            found.emplace_back(scan.trailers[i], dictionary);
        }
    }
    const size_t firstStream =
        scan.xrefStreams.size() - std::min(scan.xrefStreams.size(), kTrailerTries);
    std::unordered_set<int32_t> tried;
    for (size_t i = firstStream; i < scan.xrefStreams.size(); ++i) {
        const TFileScan::Header* header = scan.HeaderBefore(scan.xrefStreams[i]);
        if (header == nullptr || !tried.insert(header->number).second) {
            continue;
        }
        TPDFObject* object = GetObject(header->number, Store.get());
        auto* dictionary = As<TPDFDictionary>(object);
        if (auto* stream = As<TPDFStream>(object)) {
            dictionary = stream->Dictionary;
        }
        if (dictionary != nullptr && dictionary->GetTypeName() == "XRef") {
            found.emplace_back(header->offset, dictionary);
        }
    }
    if (found.empty()) {
        return;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The newest dictionary that names a catalog is the trailer; the others stay to be asked
    // for what it lacks.
    auto withRoot = std::find_if(found.begin(), found.end(), [](const auto& item) {
        return As<TPDFIndRef>(item.second->GetValue(kRoot)) != nullptr;
    });
    if (withRoot != found.end()) {
        std::rotate(found.begin(), withRoot, withRoot + 1);
    }
    Trailers.clear();
    for (const auto& item : found) {
        Trailers.push_back(item.second);
    }
}

void TSmartPDFReader::UnpackObjectStreams(const TFileScan& scan) {
    std::unordered_set<int32_t> seen;
    for (int64_t position : scan.objectStreams) {
        const TFileScan::Header* header = scan.HeaderBefore(position);
        if (header == nullptr || !seen.insert(header->number).second) {
            continue;
        }
        const int32_t streamNumber = header->number;
        ObjectStreamEntry* entry = LoadObjectStream(streamNumber);
        if (entry == nullptr || !ReadObjectStreamIndex(*entry)) {
            continue;
        }
        const int64_t definedAt = definedAt_[static_cast<size_t>(streamNumber)];
        for (int64_t i = 0; i < entry->count; ++i) {
            const int64_t number = entry->index[static_cast<size_t>(2 * i)];
            if (number < 1 || number > kMaxObjectNumber || number == streamNumber) {
                continue;
            }
            Define({static_cast<int32_t>(number), streamNumber, static_cast<uint32_t>(i), 'c'},
                   definedAt);
        }
    }
}

bool TSmartPDFReader::RootReadable() {
    const TPDFIndRef* root = GetTrailerReference(kRoot);
    return root != nullptr && As<TPDFDictionary>(GetObject(root->RefNumber, nullptr)) != nullptr;
}

// Without a trailer that leads to the catalog, the catalog is the newest object that says it is
// one; it becomes the root of a trailer of its own.
void TSmartPDFReader::TrailerFromCatalog(const TFileScan& scan) {
    int32_t catalog = 0;
    for (auto at = scan.catalogs.rbegin(); at != scan.catalogs.rend() && catalog == 0; ++at) {
        const TFileScan::Header* header = scan.HeaderBefore(*at);
        auto* dictionary =
            header != nullptr ? As<TPDFDictionary>(GetObject(header->number, nullptr)) : nullptr;
        if (dictionary != nullptr && dictionary->GetTypeName() == "Catalog") {
            catalog = header->number;
        }
    }
    for (size_t n = XRefTable.size(); n-- > 1 && catalog == 0;) {
        if (XRefTable[n].kind != 'c' ||
            GetObjectText(static_cast<int32_t>(n)).find("/Catalog") == std::string::npos) {
            continue;
        }
        auto* dictionary = As<TPDFDictionary>(GetObject(static_cast<int32_t>(n), nullptr));
        if (dictionary != nullptr && dictionary->GetTypeName() == "Catalog") {
            catalog = static_cast<int32_t>(n);
        }
    }
    if (catalog == 0) {
        return;
    }
    TPDFDictionary& trailer = Store->NewDictionary();
    trailer.SetEntry(Store->NewName(std::string(kRoot)),
                     Store->NewReference(catalog, GetGeneration(catalog)));
    if (TPDFIndRef* info = GetTrailerReference(kInfo)) {
        trailer.SetEntry(Store->NewName(std::string(kInfo)),
                         Store->NewReference(info->RefNumber, info->RefGeneration));
    }
    Trailers.insert(Trailers.begin(), &trailer);
}

}  // namespace foldant
