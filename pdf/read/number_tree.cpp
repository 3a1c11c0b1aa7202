#include "pdf/read/number_tree.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Trees deeper than this are damage; the descent stops there.
constexpr int32_t kMaxTreeDepth = 64;
// Keys per leaf of a written tree.
constexpr size_t kLeafSize = 128;

class TNumberTreeReader {
  public:
    explicit TNumberTreeReader(const TNameTreeResolver& resolve) : resolve_(resolve) {}

    void Read(TPDFObject* node, int32_t depth) {
        if (depth > kMaxTreeDepth) {
            return;
        }
        if (auto* reference = As<TPDFIndRef>(node)) {
            if (!entered_.insert(reference->RefNumber).second) {
                return;
            }
        }
        auto* dictionary = As<TPDFDictionary>(resolve_(node));
        if (dictionary == nullptr) {
            return;
        }
        if (auto* nums = As<TPDFArray>(resolve_(dictionary->GetValue(kNums)))) {
            AddPairs(*nums);
        }
        if (auto* kids = As<TPDFArray>(resolve_(dictionary->GetValue(kKids)))) {
            for (TPDFObject* kid : kids->Items) {
                Read(kid, depth + 1);
            }
        }
    }

    std::vector<TNumberTreeEntry> Entries;

  private:
    void AddPairs(const TPDFArray& nums) {
        for (int32_t i = 0; i + 1 < nums.Count(); i += 2) {
            auto* key = As<TPDFNumeric>(resolve_(nums.Item(i)));
            if (key == nullptr || nums.Item(i + 1) == nullptr ||
                key->Value != std::floor(key->Value) || std::fabs(key->Value) > 2147483647.0) {
                continue;
            }
            Entries.push_back({static_cast<int64_t>(key->Value), nums.Item(i + 1)});
        }
    }

    const TNameTreeResolver& resolve_;
    std::unordered_set<int32_t> entered_;
};

TPDFArray& NumsArray(TPDFStructure& store, std::vector<TNumberTreeEntry>::const_iterator begin,
                     std::vector<TNumberTreeEntry>::const_iterator end) {
    TPDFArray& nums = store.NewArray();
    for (auto entry = begin; entry != end; ++entry) {
        nums.Add(store.NewNumber(static_cast<double>(entry->Key)));
        nums.Add(*entry->Value);
    }
    return nums;
}

}  // namespace

std::vector<TNumberTreeEntry> ReadNumberTree(TPDFObject* root, const TNameTreeResolver& resolve) {
    TNumberTreeReader reader(resolve);
    reader.Read(root, 0);
    return std::move(reader.Entries);
}

TPDFDictionary& BuildNumberTree(std::vector<TNumberTreeEntry> entries, TPDFStructure& store,
                                const TNameTreeNodeAdder& addLeaf) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const TNumberTreeEntry& x, const TNumberTreeEntry& y) { return x.Key < y.Key; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const TNumberTreeEntry& x, const TNumberTreeEntry& y) {
                                  return x.Key == y.Key;
                              }),
                  entries.end());
    TPDFDictionary& root = store.NewDictionary();
    if (entries.size() <= kLeafSize) {
        root.Add(kNums, NumsArray(store, entries.begin(), entries.end()));
        return root;
    }
    TPDFArray& kids = store.NewArray();
    for (size_t first = 0; first < entries.size(); first += kLeafSize) {
        const size_t end = std::min(entries.size(), first + kLeafSize);
        TPDFDictionary& leaf = store.NewDictionary();
        leaf.Add(kLimits,
                 store.NewArrayOf({&store.NewNumber(static_cast<double>(entries[first].Key)),
                                   &store.NewNumber(static_cast<double>(entries[end - 1].Key))}));
        leaf.Add(kNums, NumsArray(store, entries.begin() + static_cast<ptrdiff_t>(first),
                                  entries.begin() + static_cast<ptrdiff_t>(end)));
        kids.Add(addLeaf(leaf));
    }
    root.Add(kKids, kids);
    return root;
}

}  // namespace foldant
