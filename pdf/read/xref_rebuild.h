#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdf/io/byte_stream.h"

namespace foldant {

// An object header "N G obj" as it stands in a file.
struct TObjectHeader {
    int32_t number = 0;
    int32_t generation = 0;
    // Where the number begins, counted from the start of the text that was read.
    size_t start = 0;
};

// The header at the start of `text`, after any blanks and comment lines; none when something
// else stands there. A cross-reference entry is trusted only when its offset leads to one.
std::optional<TObjectHeader> ReadObjectHeader(std::string_view text);

// What one pass over a whole file finds when its cross-reference data cannot be trusted: every
// object header, and the places where the trailer, a cross-reference stream, an object stream or
// the catalog may be. All positions are file positions, in file order.
struct TFileScan {
    struct Header {
        int32_t number = 0;
        int32_t generation = 0;
        int64_t offset = 0;
    };
    std::vector<Header> headers;
    // Just after each "trailer" keyword.
    std::vector<int64_t> trailers;
    // Each name /XRef, /ObjStm and /Catalog; the object it belongs to is the last header before.
    std::vector<int64_t> xrefStreams;
    std::vector<int64_t> objectStreams;
    std::vector<int64_t> catalogs;

    // The header of the object in which `position` lies; none before the first header.
    const Header* HeaderBefore(int64_t position) const;
};

// Scans the file once, in large windows, without building any object. Takes time in proportion
// to the file's size whatever its bytes are.
TFileScan ScanFile(TByteStream& stream);

}  // namespace foldant
