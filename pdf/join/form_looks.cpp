/*
 * Counts the documents whose form has a non-empty field array. When at least two do, each of those
 * whose form asks readers to draw is given its drawn appearances, and the field names reported as
 * undrawn are collected in document order.
 */
#include "pdf/join/form_looks.h"

#include <algorithm>

namespace foldant {

namespace {

// FieldsArray is consulted only when the document has a form dictionary.
bool HasFields(TSmartPDFDocument& document) {
    TPDFArray* fields = document.FormDict != nullptr ? document.FieldsArray() : nullptr;
    return fields != nullptr && fields->Count() > 0;
}

}  // namespace

std::vector<std::string> DrawFieldsLeftToReaders(const std::vector<TSmartPDFDocument*>& documents) {
    std::vector<std::string> undrawn;
    const auto withFields = std::count_if(documents.begin(), documents.end(),
                                          [](TSmartPDFDocument* d) { return HasFields(*d); });
    // With one form or none there is no shared request to worry about, so nothing is drawn.
    if (withFields < 2) {
        return undrawn;
    }
    for (TSmartPDFDocument* document : documents) {
        if (HasFields(*document) && document->NeedAppearances()) {
            std::vector<std::string> names = document->DrawFieldAppearances();
            undrawn.insert(undrawn.end(), names.begin(), names.end());
        }
    }
    return undrawn;
}

}  // namespace foldant
