/*
 * Answers which document-wide parts a join must carry by looking at catalog entries: page labels
 * and a structure tree count when their entries resolve to dictionaries, layers when the
 * optional-content groups array has items, and attached files as the number of entries in the
 * embedded-file name tree.
 */
#include "pdf/read/document_features.h"

#include "pdf/read/name_tree.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

TDocumentFeatures ReadDocumentFeatures(TSmartPDFReader& reader) {
    TDocumentFeatures features;
    TPDFDictionary* catalog = reader.GetTrailerDictionary(kRoot);
    // Without a catalog every feature keeps its default, false or zero.
    if (catalog == nullptr) {
        return features;
    }
    const auto resolve = [&reader](TPDFObject* object) -> TPDFObject* {
        if (auto* reference = As<TPDFIndRef>(object)) {
            return reader.GetObject(reference->RefNumber, nullptr);
        }
        return object;
    };
    features.Labels = As<TPDFDictionary>(resolve(catalog->GetValue(kPageLabels))) != nullptr;
    features.Tagged = As<TPDFDictionary>(resolve(catalog->GetValue(kStructTreeRoot))) != nullptr;
    if (auto* properties = As<TPDFDictionary>(resolve(catalog->GetValue(kOCProperties)))) {
        auto* groups = As<TPDFArray>(resolve(properties->GetValue(kOCGs)));
        features.Layers = groups != nullptr && groups->Count() > 0;
    }
    if (auto* names = As<TPDFDictionary>(resolve(catalog->GetValue(kNames)))) {
        features.AttachedFiles =
            static_cast<int32_t>(ReadNameTree(names->GetValue(kEmbeddedFiles), resolve).size());
    }
    return features;
}

}  // namespace foldant
