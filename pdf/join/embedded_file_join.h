#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/read/name_tree.h"

namespace foldant {

// Carries the attached files of joined documents into one embedded-file name tree: the first
// document's entries, then each appended document's, a name already taken by an earlier
// document getting a suffix. An appended document's associated files (the catalog's "AF", as an
// e-invoice lists its invoice data) join the tree as attached files too, since the output's
// catalog, its associated files and its metadata stay the first document's. Nothing changes
// when no appended document brings files.
class TEmbeddedFileJoin {
  public:
    explicit TEmbeddedFileJoin(TSmartPDFDocument& first);
    ~TEmbeddedFileJoin();
    TEmbeddedFileJoin(const TEmbeddedFileJoin&) = delete;
    TEmbeddedFileJoin& operator=(const TEmbeddedFileJoin&) = delete;

    void Append(TSmartPDFDocument& next, int32_t offset);
    // Builds the joined tree as new objects of `last`, whose objects move by `lastOffset`, and
    // hangs it from the first catalog.
    void Finish(TSmartPDFDocument& last, int32_t lastOffset);

  private:
    void CollectFirst();

    TSmartPDFDocument& first_;
    bool firstCollected_ = false;
    bool treeNeeded_ = false;
    std::set<std::string> keys_;
    // The tree's entries in the output's numbers.
    std::unique_ptr<TPDFStructure> store_;
    std::vector<TNameTreeEntry> entries_;
};

}  // namespace foldant
