#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/read/smart_pdf_reader.h"

namespace foldant {

// One signature of a file: a signature field whose value carries the signed byte ranges and
// the signature itself.
struct TSignature {
    // The field's full name, its ancestors' partial names joined by dots.
    std::string FieldName;
    std::string SubFilter;
    // A document timestamp ("/Type /DocTimeStamp") rather than a signer's signature.
    bool TimeStamp = false;
    std::vector<int64_t> ByteRange;
    // The byte ranges start at the file's first byte and end where a revision of the file ends
    // (after its end-of-file marker), leaving out only the signature's own value.
    bool CoversRevision = false;
};

// What the signatures of a file allow. Signed bytes must never be rewritten: the signature
// covers them byte for byte. A certified file forbids, at every permission level, the pages a
// join would add.
struct TSignatures {
    std::vector<TSignature> Items;
    bool Certified = false;
    // The certification's permission (1 no changes, 2 forms and signing, 3 also annotations);
    // 0 when the file is not certified.
    int32_t Permission = 0;
    // The object numbers of the signature fields that hold a value, a signature or not.
    std::vector<int32_t> ValuedFields;

    bool Signed() const { return !Items.empty() || Certified; }
};

// The signatures of the file behind `reader`, found through its catalog's form and "Perms".
// A file that cannot be read, or has no form, has none.
TSignatures ReadSignatures(TSmartPDFReader& reader);

}  // namespace foldant
