#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/pdf_library.h"
#include "pdf/read/smart_pdf_reader.h"

// The whole reading side over one file: header, cross-reference chain, the rebuilt index, and
// every object. Its seeds (fuzz_pdf_xref_seeds) are small files damaged as files from the field
// are.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    foldant::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    foldant::TSmartPDFReader reader(stream);
    const int32_t count = std::min(reader.ObjectCount(), 2000);
    for (int32_t n = 1; n <= count; ++n) {
        foldant::TPDFStructure store;
        reader.GetObject(n, &store);
        reader.GetObject(n, nullptr);
    }
    // Whether the catalog leads only to objects that read, as a join asks before it copies.
    foldant::TMemoryStream again(std::string(reinterpret_cast<const char*>(data), size));
    foldant::TPdfLibrary::InputRefusal(again);
    return 0;
}
