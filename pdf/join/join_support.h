#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/read/name_tree.h"

namespace foldant {

// The indirect object that holds a value being edited, registered once the edit is made.
struct TEditHolder {
    int32_t Number = 0;
    TPDFObject* Object = nullptr;

    void Commit(TSmartPDFDocument& document) const {
        if (Object != nullptr) {
            document.Register(Number, *Object);
        }
    }
};

// A copy of `value` in `store` whose references are moved by `delta`.
TPDFObject& CopyShifted(TPDFObject& value, TPDFStructure& store, int32_t delta);

// The dictionary under `key` in `parent` (held by `parentHolder`), made when missing or when it
// is no dictionary; `holder` becomes the object to register after an edit of it: the dictionary
// itself when it is an object of its own, otherwise the parent's holder.
TPDFDictionary& EditableDictionary(TSmartPDFDocument& document, TPDFDictionary& parent,
                                   const TEditHolder& parentHolder, std::string_view key,
                                   TEditHolder& holder);

// The catalog's holder, none without a catalog.
TEditHolder CatalogHolder(TSmartPDFDocument& document);

// Sets an entry with a key name of the document's store.
void SetEntry(TSmartPDFDocument& document, TPDFDictionary& dictionary, std::string_view key,
              TPDFObject& value);

// `key` when no name in `taken` is alike, else the key with "-2", "-3" ... put before its
// extension (a file name keeps it); a UTF-16 text string gets the suffix in UTF-16 too. The
// answer is added to `taken`.
std::string FreeKey(std::set<std::string>& taken, const std::string& key);

// Hangs the joined name tree of `entries`, given in the output's numbers, under `namesKey` of
// the first catalog's "Names" dictionary. The tree is made of new objects of `last`, the
// document joined last, whose objects move by `lastOffset`: its nodes are numbered after that
// document's objects, so they take its renumbering when written, and the entries are moved back
// into its numbers first.
void HangJoinedNameTree(TSmartPDFDocument& first, std::string_view namesKey,
                        const std::vector<TNameTreeEntry>& entries, TSmartPDFDocument& last,
                        int32_t lastOffset);

// The document's catalog entry `key`, resolved, as class T; none when missing.
template <class T>
T* CatalogValue(TSmartPDFDocument& document, std::string_view key) {
    if (document.Catalog == nullptr) {
        return nullptr;
    }
    return As<T>(document.Resolve(document.Catalog->GetValue(key)));
}

}  // namespace foldant
