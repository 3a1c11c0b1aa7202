#pragma once

#include <cstdint>
#include <vector>

#include "pdf/objects/pdf_objects.h"
#include "pdf/read/name_tree.h"

namespace foldant {

// One key of a number tree and its value as stored, unresolved.
struct TNumberTreeEntry {
    int64_t Key = 0;
    TPDFObject* Value = nullptr;
};

// The entries of the number tree whose root is `root` (a node or a reference to one), in tree
// order. As with name trees, each node is entered once and the descent is bounded; keys that
// are not integers are skipped.
std::vector<TNumberTreeEntry> ReadNumberTree(TPDFObject* root, const TNameTreeResolver& resolve);

// A new number tree of `entries`, whose values must belong to `store`: keys are sorted and of
// equal keys the first one given is kept. Leaves are numbered through `addLeaf` as for
// BuildNameTree; the root is returned without a number of its own.
TPDFDictionary& BuildNumberTree(std::vector<TNumberTreeEntry> entries, TPDFStructure& store,
                                const TNameTreeNodeAdder& addLeaf);

}  // namespace foldant
