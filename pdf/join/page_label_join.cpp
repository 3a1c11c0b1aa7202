/*
 * Builds one page-label number tree for joined documents. The constructor and Append collect each
 * document's ranges into a private store, keyed by output page index and with references in output
 * numbers. Finish then writes the tree as new objects of the last document and points the first
 * catalog at it.
 */
#include "pdf/join/page_label_join.h"

#include "pdf/join/join_support.h"
#include "pdf/read/page_tree.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

TPageLabelJoin::TPageLabelJoin(TSmartPDFDocument& first)
    : first_(first), store_(std::make_unique<TPDFStructure>()) {
    AddRanges(first, 0);
}

TPageLabelJoin::~TPageLabelJoin() = default;

void TPageLabelJoin::Append(TSmartPDFDocument& next, int32_t offset) {
    AddRanges(next, offset);
}

void TPageLabelJoin::AddRanges(TSmartPDFDocument& document, int32_t offset) {
    // The pages a reader finds, which a damaged page count need not tell.
    const int64_t pages = CountPages(document.Reader);
    std::vector<TNumberTreeEntry> own;
    if (document.Catalog != nullptr) {
        own = ReadNumberTree(document.Catalog->GetValue(kPageLabels),
                             [&document](TPDFObject* object) { return document.Resolve(object); });
    }
    bool startsAtFirstPage = false;
    std::vector<TNumberTreeEntry> kept;
    for (const TNumberTreeEntry& range : own) {
        // A range past the document's pages would label the next document's.
        if (range.Key < 0 || range.Key >= pages) {
            continue;
        }
        startsAtFirstPage = startsAtFirstPage || range.Key == 0;
        // Keys move by the pages of earlier documents: a range at page 2 of a document that
        // follows 3 pages becomes key 5. Its dictionary is copied into store_ with references
        // moved by `offset`.
        kept.push_back({pagesBefore_ + range.Key, &CopyShifted(*range.Value, *store_, offset)});
    }
    // Only ranges a document really had count as labels; the decimal fill-ins alone never make
    // Finish write a tree.
    labelled_ = labelled_ || !kept.empty();
    // Example: a 3-page unlabelled first document gets {0: D}. A later 4-page document whose only
    // range starts at its page 2 gets {3: D} and then its own range at 5.
    if (!startsAtFirstPage && pages > 0) {
        TPDFDictionary& decimal = store_->NewDictionary();
        decimal.Add(kS, store_->NewName("D"));
        ranges_.push_back({pagesBefore_, &decimal});
    }
    ranges_.insert(ranges_.end(), kept.begin(), kept.end());
    pagesBefore_ += pages;
}

void TPageLabelJoin::Finish(TSmartPDFDocument& last, int32_t lastOffset) {
    if (!labelled_ || first_.Catalog == nullptr || first_.CatalogRef == nullptr) {
        return;
    }
    TPDFStructure& store = *last.Store;
    std::vector<TNumberTreeEntry> ranges;
    ranges.reserve(ranges_.size());
    for (const TNumberTreeEntry& range : ranges_) {
        // From output numbers into those of `last`, which move back by lastOffset on the way out.
        ranges.push_back({range.Key, &CopyShifted(*range.Value, store, -lastOffset)});
    }
    TPDFDictionary& root = BuildNumberTree(
        std::move(ranges), store,
        [&last](TPDFDictionary& leaf) -> TPDFIndRef& { return last.AddNewObject(leaf); });
    const TPDFIndRef& rootRef = last.AddNewObject(root);
    // Adding lastOffset gives the tree's output number, which is also its number in the first
    // document, since that document moves by 0.
    SetEntry(first_, *first_.Catalog, kPageLabels,
             first_.Store->NewReference(rootRef.RefNumber + lastOffset, rootRef.RefGeneration));
    CatalogHolder(first_).Commit(first_);
    // A second Finish writes nothing.
    labelled_ = false;
}

}  // namespace foldant
