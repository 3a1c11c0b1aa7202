#pragma once

#include <cstdint>

#include "pdf/read/smart_pdf_reader.h"

namespace foldant {

// What of a document a join must carry beyond its pages: page labels, a structure tree,
// optional content and attached files.
struct TDocumentFeatures {
    bool Labels = false;
    bool Tagged = false;
    bool Layers = false;
    // The entries of the embedded-file name tree.
    int32_t AttachedFiles = 0;
};

TDocumentFeatures ReadDocumentFeatures(TSmartPDFReader& reader);

}  // namespace foldant
