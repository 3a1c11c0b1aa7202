#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/objects/pdf_objects.h"
#include "pdf/read/name_tree.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant::key_tree {

// Name trees and number trees have one shape: nodes with Kids, and leaves with an array of key
// and value pairs (`pairsKey`, "Names" or "Nums") under their key Limits. These templates walk
// and build either; the caller says how a key is read and written.

// Trees deeper than this are damage; the descent stops there.
inline constexpr int32_t kMaxTreeDepth = 64;
// Keys per leaf of a written tree; readers bisect the kids by their limits.
inline constexpr size_t kLeafSize = 128;

// The entries under `root` in tree order; `takeKey` answers a resolved key's value, or none for
// a key of the wrong kind, whose pair is skipped. Each node is entered once.
template <class Entry, class TakeKey>
std::vector<Entry> Read(TPDFObject* root, std::string_view pairsKey,
                        const TNameTreeResolver& resolve, const TakeKey& takeKey) {
    std::vector<Entry> entries;
    std::unordered_set<int32_t> entered;
    const auto read = [&](const auto& self, TPDFObject* node, int32_t depth) -> void {
        if (depth > kMaxTreeDepth) {
            return;
        }
        if (auto* reference = As<TPDFIndRef>(node);
            reference != nullptr && !entered.insert(reference->RefNumber).second) {
            return;
        }
        auto* dictionary = As<TPDFDictionary>(resolve(node));
        if (dictionary == nullptr) {
            return;
        }
        if (auto* pairs = As<TPDFArray>(resolve(dictionary->GetValue(pairsKey)))) {
            for (int32_t i = 0; i + 1 < pairs->Count(); i += 2) {
                auto key = takeKey(resolve(pairs->Item(i)));
                if (key && pairs->Item(i + 1) != nullptr) {
                    entries.push_back({std::move(*key), pairs->Item(i + 1)});
                }
            }
        }
        if (auto* kids = As<TPDFArray>(resolve(dictionary->GetValue(kKids)))) {
            for (TPDFObject* kid : kids->Items) {
                self(self, kid, depth + 1);
            }
        }
    };
    read(read, root, 0);
    return entries;
}

// A new tree of `entries`, whose values must belong to `store`: keys sorted, and of equal keys
// the first one given kept. A small tree is its root alone; a larger one is a root whose kids
// are leaves with their limits, numbered through `addLeaf`. `makeKey` writes a key as an object.
template <class Entry, class MakeKey>
TPDFDictionary& Build(std::vector<Entry> entries, std::string_view pairsKey, TPDFStructure& store,
                      const TNameTreeNodeAdder& addLeaf, const MakeKey& makeKey) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& x, const Entry& y) { return x.Key < y.Key; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry& x, const Entry& y) { return x.Key == y.Key; }),
                  entries.end());
    const auto pairs = [&](size_t first, size_t end) -> TPDFArray& {
        TPDFArray& array = store.NewArray();
        for (size_t k = first; k < end; ++k) {
            array.Add(makeKey(entries[k].Key));
            array.Add(*entries[k].Value);
        }
        return array;
    };
    TPDFDictionary& root = store.NewDictionary();
    if (entries.size() <= kLeafSize) {
        root.Add(pairsKey, pairs(0, entries.size()));
        return root;
    }
    TPDFArray& kids = store.NewArray();
    for (size_t first = 0; first < entries.size(); first += kLeafSize) {
        const size_t end = std::min(entries.size(), first + kLeafSize);
        TPDFDictionary& leaf = store.NewDictionary();
        leaf.Add(kLimits,
                 store.NewArrayOf({&makeKey(entries[first].Key), &makeKey(entries[end - 1].Key)}));
        leaf.Add(pairsKey, pairs(first, end));
        kids.Add(addLeaf(leaf));
    }
    root.Add(kKids, kids);
    return root;
}

}  // namespace foldant::key_tree
