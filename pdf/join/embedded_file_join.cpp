/*
 * Gathers the attached files of appended documents into one embedded-file name tree for the
 * output. Each Append reads the appended document's name tree and the catalog "AF" files that tree
 * does not already list. It copies each value into a private store in output numbers and gives
 * each a key that no earlier entry holds. The first document's entries are copied only when the
 * first appended document with files arrives, so a join without attachments reads and changes
 * nothing. Finish, called once after the last Append, builds the tree as new objects of the last
 * document and hangs it from the first catalog.
 */
#include "pdf/join/embedded_file_join.h"

#include <unordered_set>

#include "pdf/join/join_support.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Returns an empty list when the catalog has no "Names" dictionary. Tree nodes are resolved
// through the document, so nodes held as references are followed.
std::vector<TNameTreeEntry> EmbeddedFiles(TSmartPDFDocument& document) {
    auto* names = CatalogValue<TPDFDictionary>(document, kNames);
    if (names == nullptr) {
        return {};
    }
    return ReadNameTree(names->GetValue(kEmbeddedFiles),
                        [&document](TPDFObject* object) { return document.Resolve(object); });
}

// The name an attached file is given: its text name, else its plain one.
std::string FileName(TSmartPDFDocument& document, TPDFObject* attached) {
    if (auto* dictionary = As<TPDFDictionary>(document.Resolve(attached))) {
        // "UF" is tried before "F". An empty string is skipped, so an empty "UF" falls through to
        // "F", and "attachment" is used when neither key gives text.
        for (std::string_view key : {kUF, kF}) {
            if (auto* name = As<TPDFString>(document.Resolve(dictionary->GetValue(key)));
                name != nullptr && !name->Value.empty()) {
                return name->Value;
            }
        }
    } else if (auto* name = As<TPDFString>(document.Resolve(attached))) {
        return name->Value;
    }
    return "attachment";
}

// The catalog's associated files that the document's own tree does not list already.
std::vector<TNameTreeEntry> UnlistedAssociatedFiles(TSmartPDFDocument& document,
                                                    const std::vector<TNameTreeEntry>& listed) {
    // Object numbers the tree already refers to. An "AF" reference to one of them is skipped, and
    // inserting each new number also skips an "AF" reference repeated within the array. For
    // example, a tree listing 12 0 R and AF [12 0 R 15 0 R 15 0 R] add only 15 once. Direct "AF"
    // items bypass this check.
    std::unordered_set<int32_t> listedNumbers;
    for (const TNameTreeEntry& entry : listed) {
        if (auto* reference = As<TPDFIndRef>(entry.Value)) {
            listedNumbers.insert(reference->RefNumber);
        }
    }
    std::vector<TNameTreeEntry> unlisted;
    auto* files = CatalogValue<TPDFArray>(document, kAF);
    if (files == nullptr) {
        return unlisted;
    }
    for (TPDFObject* file : files->Items) {
        auto* reference = As<TPDFIndRef>(file);
        if (reference != nullptr && !listedNumbers.insert(reference->RefNumber).second) {
            continue;
        }
        // Only items that resolve to a dictionary become entries.
        if (As<TPDFDictionary>(document.Resolve(file)) != nullptr) {
            unlisted.push_back({FileName(document, file), file});
        }
    }
    return unlisted;
}

}  // namespace

TEmbeddedFileJoin::TEmbeddedFileJoin(TSmartPDFDocument& first)
    : first_(first), store_(std::make_unique<TPDFStructure>()) {}

TEmbeddedFileJoin::~TEmbeddedFileJoin() = default;

// The first document's files are read only once an appended document brings files of its own.
void TEmbeddedFileJoin::CollectFirst() {
    if (firstCollected_) {
        return;
    }
    firstCollected_ = true;
    for (const TNameTreeEntry& entry : EmbeddedFiles(first_)) {
        keys_.insert(entry.Key);
        // Delta 0, because the first document's numbers are already the output's.
        entries_.push_back({entry.Key, &CopyShifted(*entry.Value, *store_, 0)});
    }
}

void TEmbeddedFileJoin::Append(TSmartPDFDocument& next, int32_t offset) {
    if (first_.Catalog == nullptr || first_.CatalogRef == nullptr) {
        return;
    }
    std::vector<TNameTreeEntry> files = EmbeddedFiles(next);
    std::vector<TNameTreeEntry> associated = UnlistedAssociatedFiles(next, files);
    // Associated files come after the tree's own entries, so the tree's names claim their keys
    // first when FreeKey settles clashes.
    files.insert(files.end(), associated.begin(), associated.end());
    if (files.empty()) {
        return;
    }
    CollectFirst();
    // A name taken before, by an earlier document or by this one's own tree, is renamed.
    for (const TNameTreeEntry& file : files) {
        // The offset moves the copy's references into output numbers. FreeKey records the key, so
        // a later "invoice.xml" becomes "invoice-2.xml", then "invoice-3.xml".
        entries_.push_back({FreeKey(keys_, file.Key), &CopyShifted(*file.Value, *store_, offset)});
    }
    treeNeeded_ = true;
}

// Does nothing unless some Append added entries. Clearing the flag makes a repeated Finish do
// nothing as well.
void TEmbeddedFileJoin::Finish(TSmartPDFDocument& last, int32_t lastOffset) {
    if (!treeNeeded_) {
        return;
    }
    HangJoinedNameTree(first_, kEmbeddedFiles, entries_, last, lastOffset);
    treeNeeded_ = false;
}

}  // namespace foldant
