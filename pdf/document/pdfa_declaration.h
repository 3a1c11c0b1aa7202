#pragma once

#include <string_view>

#include "pdf/document/smart_pdf_document.h"

namespace foldant {

// Whether the XMP packet says the file conforms to the first part of the archival standard
// (pdfaid:part 1, as an attribute or as an element). That part forbids object streams and
// cross-reference streams, so a file that claims it must not get them.
bool DeclaresPdfA1(std::string_view xmp);
// The same for the document's own metadata stream (the catalog's "Metadata"); false when it
// has none or it cannot be read.
bool DeclaresPdfA1(TSmartPDFDocument& document);

}  // namespace foldant
