/*
 * Holds helpers shared by the joins. They copy a value into another store with its references
 * moved, find or create a dictionary to edit and track which indirect object must be registered
 * afterwards, pick a key that is not taken yet, and build a joined name tree inside the last
 * document so that it takes that document's renumbering.
 */
#include "pdf/join/join_support.h"

#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// A text string starting with the UTF-16BE byte order mark FE FF.
bool IsUtf16(const std::string& key) {
    return key.size() >= 2 && key[0] == '\xFE' && key[1] == '\xFF';
}

// Where the suffix goes: before the last dot of a name that has text before it, else at the end.
size_t SuffixPlace(const std::string& key, bool wide) {
    const size_t start = wide ? 2 : 0;
    const size_t step = wide ? 2 : 1;
    // Scans back one character at a time and stops before the first character after any BOM, so a
    // leading dot never counts. For example, "a.pdf" gives 1, and ".hidden" gives the end of the
    // string.
    for (size_t at = key.size(); at >= start + 2 * step; at -= step) {
        const size_t unit = at - step;
        // In UTF-16BE a '.' is the two bytes 00 2E.
        const bool dot = wide ? key[unit] == '\0' && key[unit + 1] == '.' : key[unit] == '.';
        if (dot) {
            return unit;
        }
    }
    return key.size();
}

std::string Suffixed(const std::string& key, int32_t n) {
    const bool wide = IsUtf16(key);
    const std::string suffix = "-" + std::to_string(n);
    std::string encoded;
    // In UTF-16BE mode each ASCII character of the suffix is preceded by a zero high byte.
    for (char c : suffix) {
        if (wide) {
            encoded += '\0';
        }
        encoded += c;
    }
    std::string result = key;
    result.insert(SuffixPlace(key, wide), encoded);
    return result;
}

}  // namespace

TPDFObject& CopyShifted(TPDFObject& value, TPDFStructure& store, int32_t delta) {
    // The copy is made by writing the value as text and parsing it into `store`, so it shares no
    // objects with the source.
    TPDFObject& copy = store.Parse(value.WriteToText());
    if (delta != 0) {
        copy.ShiftObjectNumbers(delta);
    }
    return copy;
}

void SetEntry(TSmartPDFDocument& document, TPDFDictionary& dictionary, std::string_view key,
              TPDFObject& value) {
    dictionary.SetEntry(document.Store->NewName(std::string(key)), value);
}

TEditHolder CatalogHolder(TSmartPDFDocument& document) {
    if (document.Catalog == nullptr || document.CatalogRef == nullptr) {
        return {};
    }
    return {document.CatalogRef->RefNumber, document.Catalog};
}

TPDFDictionary& EditableDictionary(TSmartPDFDocument& document, TPDFDictionary& parent,
                                   const TEditHolder& parentHolder, std::string_view key,
                                   TEditHolder& holder) {
    holder = parentHolder;
    TPDFObject* value = parent.GetValue(key);
    // A referenced dictionary becomes the holder itself. A direct dictionary is edited through the
    // parent's holder. Anything else, including a missing key or a reference to a non-dictionary,
    // is replaced by a new direct dictionary that is also registered through the parent's holder.
    if (auto* reference = As<TPDFIndRef>(value)) {
        if (auto* dictionary =
                As<TPDFDictionary>(document.GetObject(reference->RefNumber, nullptr))) {
            holder = {reference->RefNumber, dictionary};
            return *dictionary;
        }
    } else if (auto* dictionary = As<TPDFDictionary>(value)) {
        return *dictionary;
    }
    TPDFDictionary& created = document.Store->NewDictionary();
    SetEntry(document, parent, key, created);
    return created;
}

std::string FreeKey(std::set<std::string>& taken, const std::string& key) {
    std::string free = key;
    // Each try suffixes the original key, not the previous try. With "a.pdf" and "a-2.pdf" taken,
    // the result is "a-3.pdf".
    for (int32_t n = 2; taken.count(free) != 0; ++n) {
        free = Suffixed(key, n);
    }
    taken.insert(free);
    return free;
}

void HangJoinedNameTree(TSmartPDFDocument& first, std::string_view namesKey,
                        const std::vector<TNameTreeEntry>& entries, TSmartPDFDocument& last,
                        int32_t lastOffset) {
    TPDFStructure& store = *last.Store;
    std::vector<TNameTreeEntry> shifted;
    shifted.reserve(entries.size());
    for (const TNameTreeEntry& entry : entries) {
        // The last document's objects move by lastOffset when written, so entries are moved back
        // by it. A reference to output object 120 with lastOffset 100 is stored as 20 and written
        // as 120 again.
        shifted.push_back({entry.Key, &CopyShifted(*entry.Value, store, -lastOffset)});
    }
    TPDFDictionary& root = BuildNameTree(
        std::move(shifted), store,
        [&last](TPDFDictionary& leaf) -> TPDFIndRef& { return last.AddNewObject(leaf); });
    const TPDFIndRef& rootRef = last.AddNewObject(root);
    TEditHolder holder;
    TPDFDictionary& names =
        EditableDictionary(first, *first.Catalog, CatalogHolder(first), kNames, holder);
    // The first document's offset is 0, so the root's output number, which is its number plus
    // lastOffset, is also its number in the first document.
    SetEntry(first, names, namesKey,
             first.Store->NewReference(rootRef.RefNumber + lastOffset, rootRef.RefGeneration));
    // Registers the "Names" dictionary when it is an object of its own, otherwise the catalog.
    holder.Commit(first);
}

}  // namespace foldant
