#pragma once

#include "pdf/read/smart_pdf_reader.h"

namespace foldant {

// Whether every object the catalog leads to, through the pages, their resources and whatever
// else, can be read: each number the file defines gives its object, and a stream its data. A
// join that wrote such an object as null or as a bare dictionary would lose what the user sees
// on a page. A number the file does not define leads nowhere, as the format says, and is no
// fault. A file without a catalog fails.
bool EveryReachableObjectReads(TSmartPDFReader& reader);

}  // namespace foldant
