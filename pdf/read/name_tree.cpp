/*
 * Reads and builds name trees through the shared key-tree templates and supplies how keys are
 * taken and written. A key is read only when it resolves to a string, whose raw bytes become the
 * entry key. It is written back as a literal string when every byte is printable ASCII, and as
 * hexadecimal otherwise.
 */
#include "pdf/read/name_tree.h"

#include <algorithm>
#include <optional>

#include "pdf/read/key_tree.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

bool IsPrintable(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes 32 through 126 pass; a tab (9) or byte 200 makes the key hexadecimal.
        return byte >= 32 && byte < 127;
    });
}

}  // namespace

std::vector<TNameTreeEntry> ReadNameTree(TPDFObject* root, const TNameTreeResolver& resolve) {
    return key_tree::Read<TNameTreeEntry>(
        root, kNames, resolve, [](TPDFObject* key) -> std::optional<std::string> {
            auto* string = As<TPDFString>(key);
            return string != nullptr ? std::optional<std::string>(string->Value) : std::nullopt;
        });
}

TPDFDictionary& BuildNameTree(std::vector<TNameTreeEntry> entries, TPDFStructure& store,
                              const TNameTreeNodeAdder& addLeaf) {
    // std::string compares as unsigned bytes, the order readers of the tree expect.
    return key_tree::Build(std::move(entries), kNames, store, addLeaf,
                           [&store](const std::string& key) -> TPDFObject& {
                               return store.NewString(key, IsPrintable(key)
                                                               ? TPDFString::kLiteral
                                                               : TPDFString::kHexadecimal);
                           });
}

}  // namespace foldant
