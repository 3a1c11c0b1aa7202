/*
 * Appends documents to a first one by shifting each later document's object numbers by an offset,
 * so that objects from different inputs keep distinct numbers. Append grafts the next document's
 * page tree under the first's root. It then hands that document to the form, outline, name, label,
 * structure, layer and embedded-file mergers in turn. Finish lets four of them close over the last
 * part appended.
 */
#include "pdf/join/document_join.h"

namespace foldant {

TDocumentJoin::TDocumentJoin(TSmartPDFDocument& first)
    : first_(first),
      rootNumber_(first.PageTreeRootRef->RefNumber),
      rootGeneration_(first.PageTreeRootRef->RefGeneration),
      outlines_(first),
      names_(first),
      labels_(first),
      structure_(first),
      layers_(first),
      files_(first) {
    // The form is made before the first offset is taken, so it belongs to the first document's
    // numbers and every output has a form that appended fields can join.
    first_.EnsureForm();
    parts_.push_back({&first_, 0});
}

int32_t TDocumentJoin::HighestNumber() const {
    const Part& last = parts_.back();
    return last.Offset + last.Document->HighestNumber();
}

void TDocumentJoin::Append(TSmartPDFDocument& next) {
    // The offset is the highest number used so far: if the first document's highest is 120, the
    // second's object 5 becomes 125, and a second with highest 40 gives the third an offset of
    // 160.
    const int32_t offset = HighestNumber();
    const int32_t nextRoot = next.PageTreeRootRef->RefNumber;
    const int32_t nextRootGeneration = next.PageTreeRootRef->RefGeneration;
    next.PushDownPageBoxes();
    // Passed less the offset: once shifted like the rest of the next document's numbers, it names
    // the first document's root.
    next.SetRootParent(rootNumber_ - offset, rootGeneration_);
    first_.AppendRootKid(nextRoot + offset, nextRootGeneration, next.PageCount());
    if (next.FormDict != nullptr) {
        next.PushDownFieldDefaults();
        first_.MergeFormResources(next, offset);
        // Appended fields that ask for appearances lose that request when the first document's
        // appearances are kept.
        first_.MergeForm(next.FieldsArray(), next.CalcOrderArray(),
                         next.NeedAppearances() && !keepFirstAppearances_, offset);
    }
    outlines_.Append(next, offset);
    names_.Append(next, offset);
    labels_.Append(next, offset);
    structure_.Append(next, offset);
    layers_.Append(next, offset);
    files_.Append(next, offset);
    parts_.push_back({&next, offset});
}

void TDocumentJoin::Finish() {
    // With only the first document, nothing was appended and nothing is finished.
    if (parts_.size() > 1) {
        TSmartPDFDocument& last = *parts_.back().Document;
        const int32_t lastOffset = parts_.back().Offset;
        names_.Finish(last, lastOffset);
        labels_.Finish(last, lastOffset);
        structure_.Finish(last, lastOffset);
        files_.Finish(last, lastOffset);
    }
}

}  // namespace foldant
