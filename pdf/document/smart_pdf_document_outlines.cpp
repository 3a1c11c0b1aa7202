/*
 * Reads the document outline: the outline dictionary reached through the catalog's Outlines
 * reference, and the top-level items chained from First along Next. An inline Outlines dictionary
 * is not followed.
 */
#include <unordered_set>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

TPDFDictionary* TSmartPDFDocument::OutlineDictionary() {
    if (Catalog == nullptr) {
        return nullptr;
    }
    auto* reference = As<TPDFIndRef>(Catalog->GetValue(kOutlines));
    return reference != nullptr ? As<TPDFDictionary>(GetObject(reference->RefNumber, nullptr))
                                : nullptr;
}

bool TSmartPDFDocument::HasOutlines() {
    TPDFDictionary* outlines = OutlineDictionary();
    // An outline counts only when both First and Last are references.
    return outlines != nullptr && As<TPDFIndRef>(outlines->GetValue(kFirst)) != nullptr &&
           As<TPDFIndRef>(outlines->GetValue(kLast)) != nullptr;
}

std::vector<TPDFIndRef*> TSmartPDFDocument::TopLevelOutlineItems() {
    std::vector<TPDFIndRef*> items;
    TPDFDictionary* outlines = OutlineDictionary();
    if (outlines == nullptr) {
        return items;
    }
    std::unordered_set<int32_t> seen;
    auto* item = As<TPDFIndRef>(outlines->GetValue(kFirst));
    // The set of numbers already seen stops the walk at a cycle, so each item is listed once; a
    // Next that is missing or not a reference ends the chain.
    while (item != nullptr && seen.insert(item->RefNumber).second) {
        items.push_back(item);
        auto* dictionary = As<TPDFDictionary>(GetObject(item->RefNumber, nullptr));
        item = dictionary != nullptr ? As<TPDFIndRef>(dictionary->GetValue(kNext)) : nullptr;
    }
    return items;
}

}  // namespace foldant
