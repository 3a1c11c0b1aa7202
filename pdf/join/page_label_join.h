#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/read/number_tree.h"

namespace foldant {

// Carries the page labels of joined documents into one number tree: each document's ranges
// start where its pages start in the output. A document without labels gets one range of
// decimal numbers from 1 for its pages, and so does the part of a labelled document before its
// first range, so every page shows the label it showed alone. Nothing changes when no document
// has labels.
class TPageLabelJoin {
  public:
    explicit TPageLabelJoin(TSmartPDFDocument& first);
    ~TPageLabelJoin();
    TPageLabelJoin(const TPageLabelJoin&) = delete;
    TPageLabelJoin& operator=(const TPageLabelJoin&) = delete;

    void Append(TSmartPDFDocument& next, int32_t offset);
    // Builds the joined tree as new objects of `last`, whose objects move by `lastOffset`, and
    // hangs it from the first catalog.
    void Finish(TSmartPDFDocument& last, int32_t lastOffset);

  private:
    void AddRanges(TSmartPDFDocument& document, int32_t offset);

    TSmartPDFDocument& first_;
    int64_t pagesBefore_ = 0;
    bool labelled_ = false;
    // The ranges in the output's page indexes and object numbers.
    std::unique_ptr<TPDFStructure> store_;
    std::vector<TNumberTreeEntry> ranges_;
};

}  // namespace foldant
