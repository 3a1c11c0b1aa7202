/*
 * Reads and builds number trees through the shared key-tree templates. It keeps only keys that are
 * whole numbers whose magnitude fits in 32 bits and writes keys back as numeric objects.
 */
#include "pdf/read/number_tree.h"

#include <cmath>
#include <optional>

#include "pdf/read/key_tree.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

std::vector<TNumberTreeEntry> ReadNumberTree(TPDFObject* root, const TNameTreeResolver& resolve) {
    return key_tree::Read<TNumberTreeEntry>(
        root, kNums, resolve, [](TPDFObject* key) -> std::optional<int64_t> {
            auto* number = As<TPDFNumeric>(key);
            // A key such as 3.5 or 3000000000 fails here and its pair is skipped, while -7 passes.
            if (number == nullptr || number->Value != std::floor(number->Value) ||
                std::fabs(number->Value) > 2147483647.0) {
                return std::nullopt;
            }
            return static_cast<int64_t>(number->Value);
        });
}

TPDFDictionary& BuildNumberTree(std::vector<TNumberTreeEntry> entries, TPDFStructure& store,
                                const TNameTreeNodeAdder& addLeaf) {
    return key_tree::Build(
        std::move(entries), kNums, store, addLeaf,
        [&store](int64_t key) -> TPDFObject& { return store.NewNumber(static_cast<double>(key)); });
}

}  // namespace foldant
