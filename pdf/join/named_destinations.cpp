/*
 * Merges named destinations. For each appended document it collects the names from its
 * "Names"/"Dests" tree and from its catalog "Dests" dictionary. It picks new keys for names an
 * earlier document already defined, and TDestinationRenamer rewrites the appended document's
 * outline items, page actions and annotations that use those names. Every destination is copied
 * into output numbers for one joined tree, and the dictionary-style names are also added to the
 * first catalog's "Dests" dictionary. CollectFirst runs lazily on the first Append that brings
 * names. Finish must follow the last Append to build and hang the tree.
 */
#include "pdf/join/named_destinations.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/join/join_support.h"
#include "pdf/read/name_tree.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Action chains and nested dictionaries deeper than this are damage.
constexpr int32_t kMaxActionDepth = 64;

// The two places a document defines names. Their keys are checked for clashes as one set.
struct NamedDestinations {
    std::vector<TNameTreeEntry> Tree;
    // The catalog's "Dests" dictionary, keyed by name objects.
    std::vector<TNameTreeEntry> Dictionary;
};

TNameTreeResolver ResolverOf(TSmartPDFDocument& document) {
    return [&document](TPDFObject* object) { return document.Resolve(object); };
}

// An empty result without a catalog. "Dests" dictionary entries with a missing key or value are
// skipped, and values are kept as stored.
NamedDestinations CollectDestinations(TSmartPDFDocument& document) {
    NamedDestinations found;
    if (document.Catalog == nullptr) {
        return found;
    }
    if (auto* names = As<TPDFDictionary>(document.Resolve(document.Catalog->GetValue(kNames)))) {
        found.Tree = ReadNameTree(names->GetValue(kDests), ResolverOf(document));
    }
    if (auto* dests = As<TPDFDictionary>(document.Resolve(document.Catalog->GetValue(kDests)))) {
        for (const auto& [key, value] : dests->Entries) {
            if (key != nullptr && value != nullptr) {
                found.Dictionary.push_back({key->Value, value});
            }
        }
    }
    return found;
}

// A key defined in both places is counted once.
std::set<std::string> KeysOf(const NamedDestinations& destinations) {
    std::set<std::string> keys;
    for (const auto* list : {&destinations.Tree, &destinations.Dictionary}) {
        for (const TNameTreeEntry& entry : *list) {
            keys.insert(entry.Key);
        }
    }
    return keys;
}

// The key with "-n" appended; a UTF-16 text string gets the suffix in UTF-16 too.
std::string Suffixed(const std::string& key, int32_t n) {
    const std::string suffix = "-" + std::to_string(n);
    if (key.size() >= 2 && key[0] == '\xFE' && key[1] == '\xFF') {
        std::string wide = key;
        for (char c : suffix) {
            wide += '\0';
            wide += c;
        }
        return wide;
    }
    return key + suffix;
}

// New keys for the second document's names that the first already defines, unused by both.
std::map<std::string, std::string> RenamesFor(const std::set<std::string>& firstKeys,
                                              const std::set<std::string>& secondKeys) {
    // `taken` also holds the appended document's own keys, so a new name never collides with one
    // it already defines. If both documents define "ch1" and the appended one also defines
    // "ch1-2", then "ch1" becomes "ch1-3".
    std::map<std::string, std::string> renames;
    std::set<std::string> taken = firstKeys;
    taken.insert(secondKeys.begin(), secondKeys.end());
    for (const std::string& key : secondKeys) {
        if (firstKeys.count(key) == 0) {
            continue;
        }
        int32_t n = 2;
        while (taken.count(Suffixed(key, n)) != 0) {
            ++n;
        }
        renames[key] = Suffixed(key, n);
        taken.insert(renames[key]);
    }
    return renames;
}

// Gives the destinations named in the second document's links, outline items and GoTo actions
// their new names. Every indirect object is entered once.
class TDestinationRenamer {
  public:
    // Holds `renames` by reference, so the map must outlive the renamer, as it does within Append.
    TDestinationRenamer(TSmartPDFDocument& document,
                        const std::map<std::string, std::string>& renames)
        : document_(document), renames_(renames) {}

    // Walks the outline items depth first on an explicit stack through "First" and "Next"
    // references. Enter refuses any number seen before, which ends cycles. Links that are not
    // references are not followed.
    void RenameInOutlines() {
        if (document_.Catalog == nullptr) {
            return;
        }
        auto* outlines =
            As<TPDFDictionary>(document_.Resolve(document_.Catalog->GetValue(kOutlines)));
        if (outlines == nullptr) {
            return;
        }
        std::vector<TPDFIndRef*> pending;
        if (auto* first = As<TPDFIndRef>(outlines->GetValue(kFirst))) {
            pending.push_back(first);
        }
        while (!pending.empty()) {
            TPDFIndRef* reference = pending.back();
            pending.pop_back();
            TEditHolder holder;
            auto* item = Enter(reference, holder);
            if (item == nullptr) {
                continue;
            }
            RenameInDestinationUser(*item, holder);
            for (std::string_view link : {kNext, kFirst}) {
                if (auto* next = As<TPDFIndRef>(item->GetValue(link))) {
                    pending.push_back(next);
                }
            }
        }
    }

    // A page is an indirect object, so it is its own holder for edits to its entries and to direct
    // annotations.
    void RenameInPages() {
        document_.ForEachPage([this](TPDFIndRef& page) {
            auto* dictionary = As<TPDFDictionary>(document_.GetObject(page.RefNumber, nullptr));
            if (dictionary != nullptr) {
                // The page's own open and close actions may go to a name as well.
                RenameInDestinationUser(*dictionary, {page.RefNumber, dictionary});
                RenameInAnnotations(*dictionary, {page.RefNumber, dictionary});
            }
        });
    }

  private:
    // The dictionary a reference names, once per object number; `holder` becomes that object.
    TPDFDictionary* Enter(TPDFIndRef* reference, TEditHolder& holder) {
        // entered_ is shared by the outline, page and annotation walks. An object reached twice is
        // edited once, and a reference cycle ends.
        if (!entered_.insert(reference->RefNumber).second) {
            return nullptr;
        }
        TPDFObject* object = document_.GetObject(reference->RefNumber, nullptr);
        // The holder is set even when the object is no dictionary. The caller then gets null and
        // makes no edit.
        holder = {reference->RefNumber, object};
        return As<TPDFDictionary>(object);
    }

    // A direct dictionary keeps the holder it was met in; a reference is entered.
    TPDFDictionary* DictionaryOf(TPDFObject* value, TEditHolder& holder) {
        if (auto* reference = As<TPDFIndRef>(value)) {
            return Enter(reference, holder);
        }
        return As<TPDFDictionary>(value);
    }

    void RenameInAnnotations(TPDFDictionary& page, TEditHolder holder) {
        TPDFObject* annots = page.GetValue(kAnnots);
        // An indirect "Annots" array becomes the holder, so edits to direct annotation
        // dictionaries inside it are registered through the array object.
        if (auto* reference = As<TPDFIndRef>(annots)) {
            if (!entered_.insert(reference->RefNumber).second) {
                return;
            }
            annots = document_.GetObject(reference->RefNumber, nullptr);
            holder = {reference->RefNumber, annots};
        }
        auto* array = As<TPDFArray>(annots);
        if (array == nullptr) {
            return;
        }
        for (TPDFObject* item : array->Items) {
            TEditHolder annotationHolder = holder;
            if (auto* annotation = DictionaryOf(item, annotationHolder)) {
                RenameInDestinationUser(*annotation, annotationHolder);
            }
        }
    }

    // A link annotation, widget or outline item: its "Dest", its action and its additional
    // actions.
    void RenameInDestinationUser(TPDFDictionary& user, const TEditHolder& holder) {
        RenameEntry(user, kDest, holder);
        RenameInAction(user.GetValue(kA), holder, 0);
        TEditHolder actionsHolder = holder;
        if (auto* additional = DictionaryOf(user.GetValue(kAA), actionsHolder)) {
            for (const auto& entry : additional->Entries) {
                RenameInAction(entry.second, actionsHolder, 0);
            }
        }
    }

    // The holder is taken by value, so each branch of a "Next" chain registers the object it was
    // actually met in. The depth limit ends chains of direct actions, which entered_ does not
    // catch.
    void RenameInAction(TPDFObject* value, TEditHolder holder, int32_t depth) {
        if (depth > kMaxActionDepth) {
            return;
        }
        auto* action = DictionaryOf(value, holder);
        if (action == nullptr) {
            return;
        }
        // Only a GoTo names a destination of this document; GoToR and the others name another.
        if (auto* type = As<TPDFName>(action->GetValue(kS));
            type != nullptr && type->Value == "GoTo") {
            RenameEntry(*action, kD, holder);
        }
        // "Next" may be a single action or an array of actions; a missing one ends the recursion
        // at DictionaryOf.
        TPDFObject* next = action->GetValue(kNext);
        if (auto* chain = As<TPDFArray>(next)) {
            for (TPDFObject* item : chain->Items) {
                RenameInAction(item, holder, depth + 1);
            }
        } else {
            RenameInAction(next, holder, depth + 1);
        }
    }

    // Replaces a name or string value that is renamed by a new object of the same kind.
    void RenameEntry(TPDFDictionary& dictionary, std::string_view key, const TEditHolder& holder) {
        TPDFObject* value = dictionary.GetValue(key);
        TPDFStructure& store = *document_.Store;
        TPDFObject* renamed = nullptr;
        if (auto* name = As<TPDFName>(value)) {
            if (auto found = renames_.find(name->Value); found != renames_.end()) {
                renamed = &store.NewName(found->second);
            }
        } else if (auto* text = As<TPDFString>(value)) {
            if (auto found = renames_.find(text->Value); found != renames_.end()) {
                // A renamed string keeps the mode of the string it replaces.
                renamed = &store.NewString(found->second, text->Mode);
            }
        }
        // An edit is made only when there is an object to register, so no change stays unrecorded.
        if (renamed == nullptr || holder.Object == nullptr) {
            return;
        }
        dictionary.SetEntry(store.NewName(std::string(key)), *renamed);
        holder.Commit(document_);
    }

    TSmartPDFDocument& document_;
    const std::map<std::string, std::string>& renames_;
    std::unordered_set<int32_t> entered_;
};

// Names that were not renamed keep their own key.
std::string RenamedKey(const std::map<std::string, std::string>& renames, const std::string& key) {
    auto found = renames.find(key);
    return found != renames.end() ? found->second : key;
}

// The second document's old-style names, under their joined keys, join the first's "Dests"
// dictionary; its own entries stay.
void AddToDestsDictionary(TSmartPDFDocument& first, const NamedDestinations& second,
                          const std::map<std::string, std::string>& renames, int32_t offset) {
    // Without dictionary-style names the first catalog is left untouched.
    if (second.Dictionary.empty()) {
        return;
    }
    TEditHolder holder;
    TPDFDictionary& dests =
        EditableDictionary(first, *first.Catalog, CatalogHolder(first), kDests, holder);
    TPDFStructure& store = *first.Store;
    for (const TNameTreeEntry& entry : second.Dictionary) {
        const std::string key = RenamedKey(renames, entry.Key);
        // The first document's numbers are the output's, so moving the value by the appended
        // document's offset is its whole translation. An existing key is never overwritten.
        if (dests.IndexOfKey(key) < 0) {
            dests.SetEntry(store.NewName(key), CopyShifted(*entry.Value, store, offset));
        }
    }
    holder.Commit(first);
}

}  // namespace

TNamedDestinationJoin::TNamedDestinationJoin(TSmartPDFDocument& first)
    : first_(first), store_(std::make_unique<TPDFStructure>()) {}

TNamedDestinationJoin::~TNamedDestinationJoin() = default;

// The first document's names are read only once some appended document brings names of its own,
// since nothing changes otherwise.
void TNamedDestinationJoin::CollectFirst() {
    if (firstCollected_) {
        return;
    }
    firstCollected_ = true;
    const NamedDestinations names = CollectDestinations(first_);
    keys_ = KeysOf(names);
    for (const TNameTreeEntry& entry : names.Tree) {
        // Only tree entries are copied. The first document's "Dests" dictionary stays where it is,
        // but its keys still enter keys_ so that later documents avoid them.
        entries_.push_back({entry.Key, &CopyShifted(*entry.Value, *store_, 0)});
    }
}

void TNamedDestinationJoin::Append(TSmartPDFDocument& next, int32_t offset) {
    if (first_.Catalog == nullptr || first_.CatalogRef == nullptr) {
        return;
    }
    const NamedDestinations names = CollectDestinations(next);
    if (names.Tree.empty() && names.Dictionary.empty()) {
        return;
    }
    CollectFirst();
    // keys_ holds every name of the first document and of each document appended before, so the
    // order of joining decides which one keeps a name.
    const std::map<std::string, std::string> renames = RenamesFor(keys_, KeysOf(names));
    if (!renames.empty()) {
        // The renamer edits the appended document's own objects in its own numbers and registers
        // them there, before its entries are copied.
        TDestinationRenamer renamer(next, renames);
        renamer.RenameInOutlines();
        renamer.RenameInPages();
    }
    // Both lists enter the joined tree under their final keys. Adding them to keys_ makes later
    // documents rename around them.
    for (const auto* list : {&names.Tree, &names.Dictionary}) {
        for (const TNameTreeEntry& entry : *list) {
            const std::string key = RenamedKey(renames, entry.Key);
            entries_.push_back({key, &CopyShifted(*entry.Value, *store_, offset)});
            keys_.insert(key);
        }
    }
    AddToDestsDictionary(first_, names, renames, offset);
    treeNeeded_ = true;
}

// Does nothing unless some Append brought names. Clearing the flag makes a repeated Finish do
// nothing.
void TNamedDestinationJoin::Finish(TSmartPDFDocument& last, int32_t lastOffset) {
    if (!treeNeeded_) {
        return;
    }
    HangJoinedNameTree(first_, kDests, entries_, last, lastOffset);
    treeNeeded_ = false;
}

}  // namespace foldant
