#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/read/name_tree.h"
#include "pdf/read/number_tree.h"

namespace foldant {

// Carries the tagged structure of joined documents into one structure tree, the one of the
// first tagged document: the top-level elements of each later tagged document follow its own
// in order. Their parent-tree keys move past those joined before, and so do the keys their
// pages, annotations and form XObjects name; role and class maps are joined, a role or class
// that an earlier document maps otherwise is renamed in the later one, and so is an element
// identifier that is taken. When only one document is tagged its tree is the output's as it
// stands; when that is not the first, the first catalog points to it.
class TStructureJoin {
  public:
    explicit TStructureJoin(TSmartPDFDocument& first);
    ~TStructureJoin();
    TStructureJoin(const TStructureJoin&) = delete;
    TStructureJoin& operator=(const TStructureJoin&) = delete;

    void Append(TSmartPDFDocument& next, int32_t offset);
    // Builds the joined parent tree and identifier tree as new objects of `last`, whose objects
    // move by `lastOffset`, and gives the output's structure tree root its joined maps.
    void Finish(TSmartPDFDocument& last, int32_t lastOffset);

  private:
    // The output's structure tree root, an object of one of the documents.
    struct Root {
        TSmartPDFDocument* Document = nullptr;
        int32_t Offset = 0;
        int32_t Number = 0;
        TPDFDictionary* Dictionary = nullptr;
    };

    void Adopt(TSmartPDFDocument& document, int32_t offset);
    void CollectRoot();
    void Join(TSmartPDFDocument& next, int32_t offset);
    std::map<std::string, std::string> JoinRoles(TSmartPDFDocument& next);
    std::map<std::string, std::string> JoinClasses(TSmartPDFDocument& next, int32_t offset);
    std::map<std::string, std::string> JoinIdentifiers(TSmartPDFDocument& next, int32_t offset);
    void AppendKids(TSmartPDFDocument& next, int32_t offset);

    TSmartPDFDocument& first_;
    std::optional<Root> root_;
    bool rootCollected_ = false;
    bool joined_ = false;
    // The first parent-tree key not used yet in the output.
    int64_t nextKey_ = 0;
    // Joined trees and maps, in the output's numbers.
    std::unique_ptr<TPDFStructure> store_;
    std::vector<TNumberTreeEntry> parents_;
    std::vector<TNameTreeEntry> identifiers_;
    std::set<std::string> identifierKeys_;
    std::map<std::string, std::string> roles_;
    std::map<std::string, TPDFObject*> classes_;
    std::map<std::string, std::string> classTexts_;
};

}  // namespace foldant
