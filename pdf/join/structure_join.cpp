/*
 * Joins the logical structure trees of tagged documents into one. The first tagged document's tree
 * becomes the output root. For each later tagged document, Join first moves its parent-tree keys
 * past those already used. It then merges its role map, class map and identifier tree, renaming
 * clashing names, and walks its elements to apply the renames and to find objects carrying
 * parent-tree keys. Those keys are moved, and the document's top-level elements are appended under
 * the root. Merged trees and maps wait in output numbers in a private store until Finish writes
 * them onto the root; Finish does nothing unless a document was joined since it last ran.
 */
#include "pdf/join/structure_join.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "pdf/join/join_support.h"
#include "pdf/read/element_bytes.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Structure trees deeper than this are damage; the walk goes no deeper.
constexpr int32_t kMaxStructureDepth = 512;

TNameTreeResolver ResolverOf(TSmartPDFDocument& document) {
    // The resolver holds a reference to `document`, which must outlive it.
    return [&document](TPDFObject* object) { return document.Resolve(object); };
}

TPDFDictionary* StructureRoot(TSmartPDFDocument& document) {
    return CatalogValue<TPDFDictionary>(document, kStructTreeRoot);
}

std::vector<TNumberTreeEntry> ParentEntries(TSmartPDFDocument& document, TPDFDictionary& root) {
    return ReadNumberTree(root.GetValue(kParentTree), ResolverOf(document));
}

// The first key after every key the document's parent tree uses or reserves.
int64_t NextKeyOf(TSmartPDFDocument& document, TPDFDictionary& root,
                  const std::vector<TNumberTreeEntry>& entries) {
    int64_t next = 0;
    // A negative reserved key counts as 0.
    if (auto* reserved = As<TPDFNumeric>(document.Resolve(root.GetValue(kParentTreeNextKey)))) {
        next = std::max<int64_t>(0, reserved->AsInteger());
    }
    for (const TNumberTreeEntry& entry : entries) {
        // Example: a reserved next key of 3 with keys 0, 1 and 7 gives 8.
        next = std::max(next, entry.Key + 1);
    }
    return next;
}

// A name map of the root ("RoleMap"), as the names it maps.
std::map<std::string, std::string> NameMap(TSmartPDFDocument& document, TPDFDictionary& root) {
    std::map<std::string, std::string> map;
    if (auto* roles = As<TPDFDictionary>(document.Resolve(root.GetValue(kRoleMap)))) {
        for (const auto& [key, value] : roles->Entries) {
            // Entries without a key, or whose value does not resolve to a name, are left out.
            if (auto* name = As<TPDFName>(document.Resolve(value)); key != nullptr && name) {
                map[key->Value] = name->Value;
            }
        }
    }
    return map;
}

// A fresh name for `key` that no name in `taken` is; added to `taken`.
std::string FreeName(std::set<std::string>& taken, const std::string& key) {
    std::string free = key;
    // Example: with H and H-2 taken, H gives H-3; a key not yet taken is returned unchanged.
    for (int32_t n = 2; taken.count(free) != 0; ++n) {
        free = key + "-" + std::to_string(n);
    }
    taken.insert(free);
    return free;
}

// Walks a later document's structure elements once, renaming roles, classes and identifiers
// that clash with an earlier document's, and notes the objects whose keys into the parent tree
// the elements name (form XObjects of marked-content references, objects of object
// references).
class TStructureEditor {
  public:
    TStructureEditor(TSmartPDFDocument& document, const std::map<std::string, std::string>& roles,
                     const std::map<std::string, std::string>& classes,
                     const std::map<std::string, std::string>& identifiers)
        : document_(document),
          roles_(roles),
          classes_(classes),
          identifiers_(identifiers),
          renames_(!roles.empty() || !classes.empty() || !identifiers.empty()) {}

    // A depth-first walk with an explicit stack instead of recursion; array items are pushed in
    // reverse, so they are popped in their own order.
    void Walk(TPDFObject* kids, const TEditHolder& holder) {
        std::vector<Pending> pending{{kids, holder, 0}};
        while (!pending.empty()) {
            Pending item = pending.back();
            pending.pop_back();
            // Items past the depth limit, and all below them, are dropped.
            if (item.depth > kMaxStructureDepth) {
                continue;
            }
            if (auto* array = As<TPDFArray>(item.value)) {
                for (auto kid = array->Items.rbegin(); kid != array->Items.rend(); ++kid) {
                    pending.push_back({*kid, item.holder, item.depth + 1});
                }
                continue;
            }
            TEditHolder holder = item.holder;
            TPDFObject* value = item.value;
            auto* reference = As<TPDFIndRef>(value);
            const int32_t number = reference != nullptr ? reference->RefNumber : item.number;
            // A reference, or a number read from bytes, names an indirect object; entered_ lets
            // each number be entered once, which also stops cycles and shared elements being
            // walked twice.
            if (number != 0) {
                if (!entered_.insert(number).second ||
                    (!renames_ && PlainKids(number, item, pending))) {
                    continue;
                }
                value = document_.GetObject(number, nullptr);
                // The element, and any direct dictionary below it, commits its edits through this
                // holder of the indirect object that contains it.
                holder = {number, value};
                if (auto* array = As<TPDFArray>(value)) {
                    pending.push_back({array, holder, item.depth + 1});
                    continue;
                }
            }
            auto* element = As<TPDFDictionary>(value);
            if (element == nullptr) {
                continue;
            }
            const std::string type = element->GetTypeName();
            // Marked-content and object references are not edited; their Stm or Obj reference is
            // only noted as an object carrying a key into the parent tree.
            if (type == "MCR") {
                Note(element->GetValue(kStm));
                continue;
            }
            if (type == "OBJR") {
                Note(element->GetValue(kObj));
                continue;
            }
            // Any other dictionary is taken as an element: renamed first, then its K walked one
            // level deeper.
            Edit(*element, holder);
            pending.push_back({element->GetValue(kK), holder, item.depth + 1});
        }
    }

    // Objects that carry a key into the parent tree besides pages and their annotations.
    const std::vector<int32_t>& Targets() const { return targets_; }

  private:
    struct Pending {
        TPDFObject* value = nullptr;
        TEditHolder holder;
        int32_t depth = 0;
        // A kid known by its number alone, from an element read as bytes.
        int32_t number = 0;
    };

    // Where nothing is renamed, an element whose bytes say plainly what its kids are is not
    // built: its kids are walked by their numbers. False where it has to be read whole.
    bool PlainKids(int32_t number, const Pending& item, std::vector<Pending>& pending) {
        std::string region;
        const std::optional<std::string_view> text = document_.TextOf(number, region);
        const std::optional<TElementBytes> element =
            text ? TElementBytes::Read(*text) : std::nullopt;
        if (!element) {
            return false;
        }
        const std::vector<int32_t>& kids = element->Kids();
        for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid) {
            // Depth + 2 counts the element and its kid array, as a walk of the built element
            // would.
            pending.push_back({nullptr, item.holder, item.depth + 2, *kid});
        }
        return true;
    }

    void Note(TPDFObject* value) {
        if (auto* reference = As<TPDFIndRef>(value)) {
            targets_.push_back(reference->RefNumber);
        }
    }

    void Edit(TPDFDictionary& element, const TEditHolder& holder) {
        bool changed = false;
        TPDFStructure& store = *document_.Store;
        if (auto* role = As<TPDFName>(element.GetValue(kS))) {
            if (auto found = roles_.find(role->Value); found != roles_.end()) {
                SetEntry(document_, element, kS, store.NewName(found->second));
                changed = true;
            }
        }
        TPDFObject* classes = element.GetValue(kC);
        if (auto* name = As<TPDFName>(classes)) {
            if (auto found = classes_.find(name->Value); found != classes_.end()) {
                SetEntry(document_, element, kC, store.NewName(found->second));
                changed = true;
            }
        } else if (auto* list = As<TPDFArray>(classes)) {
            // The array is rebuilt in the document's store with renamed names; other items are
            // copied by writing and parsing their text, and null items are dropped. It replaces C
            // only when some name was renamed.
            TPDFArray& renamed = store.NewArray();
            bool any = false;
            for (TPDFObject* item : list->Items) {
                auto* itemName = As<TPDFName>(item);
                auto found = itemName != nullptr ? classes_.find(itemName->Value) : classes_.end();
                if (found != classes_.end()) {
                    renamed.Add(store.NewName(found->second));
                    any = true;
                } else if (item != nullptr) {
                    renamed.Add(store.Parse(item->WriteToText()));
                }
            }
            if (any) {
                SetEntry(document_, element, kC, renamed);
                changed = true;
            }
        }
        if (auto* identifier = As<TPDFString>(element.GetValue(kID))) {
            if (auto found = identifiers_.find(identifier->Value); found != identifiers_.end()) {
                // The new identifier keeps the old string's Mode.
                SetEntry(document_, element, kID, store.NewString(found->second, identifier->Mode));
                changed = true;
            }
        }
        // One commit per element, after all its entries are set.
        if (changed) {
            holder.Commit(document_);
        }
    }

    TSmartPDFDocument& document_;
    const std::map<std::string, std::string>& roles_;
    const std::map<std::string, std::string>& classes_;
    const std::map<std::string, std::string>& identifiers_;
    // False when no map renames anything; the walk then only finds targets and can use PlainKids.
    const bool renames_;
    std::unordered_set<int32_t> entered_;
    // May hold a number more than once; TParentKeyShift moves each object once.
    std::vector<int32_t> targets_;
};

// Moves the keys into the parent tree that a later document's objects carry by `shift`: those
// of its pages and their annotations, and those of `targets`. Each object moves once.
class TParentKeyShift {
  public:
    TParentKeyShift(TSmartPDFDocument& document, int64_t shift)
        : document_(document), shift_(shift) {}

    void ShiftPages() {
        document_.ForEachPage([this](TPDFIndRef& page) {
            // ShiftObject gives null for a page already moved, so its annotations are not moved
            // twice.
            if (auto* dictionary = ShiftObject(page.RefNumber)) {
                ShiftAnnotations(*dictionary, {page.RefNumber, dictionary});
            }
        });
    }

    void ShiftTargets(const std::vector<int32_t>& targets) {
        for (int32_t number : targets) {
            ShiftObject(number);
        }
    }

  private:
    // The object's dictionary (a stream's own), its keys moved; none when it is no dictionary.
    TPDFDictionary* ShiftObject(int32_t number) {
        // A number already seen is neither moved again nor returned.
        if (!shifted_.insert(number).second) {
            return nullptr;
        }
        TPDFObject* object = document_.GetObject(number, nullptr);
        TPDFDictionary* dictionary = As<TPDFDictionary>(object);
        // A stream's keys are in its dictionary, but the whole stream object is registered.
        if (auto* stream = As<TPDFStream>(object)) {
            dictionary = stream->Dictionary;
        }
        // Registered only when some key moved; the dictionary is returned either way.
        if (dictionary != nullptr && ShiftKeys(*dictionary)) {
            document_.Register(number, *object);
        }
        return dictionary;
    }

    void ShiftAnnotations(TPDFDictionary& page, TEditHolder holder) {
        TPDFObject* annots = page.GetValue(kAnnots);
        if (auto* reference = As<TPDFIndRef>(annots)) {
            annots = document_.GetObject(reference->RefNumber, nullptr);
            // An indirect Annots array becomes the holder that direct annotation dictionaries in
            // it commit through.
            holder = {reference->RefNumber, annots};
        }
        auto* array = As<TPDFArray>(annots);
        if (array == nullptr) {
            return;
        }
        for (TPDFObject* item : array->Items) {
            // Most annotations carry no key into the parent tree; those are not built at all.
            if (auto* reference = As<TPDFIndRef>(item)) {
                if (document_.MayHoldKey(reference->RefNumber, kStructParent)) {
                    ShiftObject(reference->RefNumber);
                }
            } else if (auto* annotation = As<TPDFDictionary>(item);
                       annotation != nullptr && ShiftKeys(*annotation)) {
                // A direct annotation commits through the page or the Annots array that holds it.
                holder.Commit(document_);
            }
        }
    }

    bool ShiftKeys(TPDFDictionary& dictionary) {
        bool changed = false;
        // Both keys are checked on every dictionary; with a shift of 8, a key of 2 becomes 10.
        for (std::string_view key : {kStructParents, kStructParent}) {
            if (auto* value = As<TPDFNumeric>(dictionary.GetValue(key))) {
                const int64_t moved = value->AsInteger() + shift_;
                SetEntry(document_, dictionary, key,
                         document_.Store->NewNumber(static_cast<double>(moved)));
                changed = true;
            }
        }
        return changed;
    }

    TSmartPDFDocument& document_;
    int64_t shift_;
    std::unordered_set<int32_t> shifted_;
};

// The root's kids as a list: an array's items, or the one kid.
std::vector<TPDFObject*> KidsOf(TSmartPDFDocument& document, TPDFDictionary& root) {
    TPDFObject* kids = root.GetValue(kK);
    // K may be a reference to an array, resolved here; a single kid is returned as written,
    // unresolved.
    if (auto* array = As<TPDFArray>(document.Resolve(kids))) {
        return array->Items;
    }
    // A missing or null K gives no kids.
    if (kids != nullptr && As<TPDFNull>(kids) == nullptr) {
        return {kids};
    }
    return {};
}

}  // namespace

TStructureJoin::TStructureJoin(TSmartPDFDocument& first)
    : first_(first), store_(std::make_unique<TPDFStructure>()) {
    // A first document without a tree leaves root_ empty, and the first tagged document appended
    // is adopted instead.
    Adopt(first, 0);
}

TStructureJoin::~TStructureJoin() = default;

void TStructureJoin::Append(TSmartPDFDocument& next, int32_t offset) {
    // Untagged documents add nothing to the joined tree.
    if (StructureRoot(next) == nullptr) {
        return;
    }
    if (!root_) {
        Adopt(next, offset);
        return;
    }
    Join(next, offset);
}

// The first tagged document's tree becomes the output's, as it stands.
void TStructureJoin::Adopt(TSmartPDFDocument& document, int32_t offset) {
    TPDFDictionary* root = StructureRoot(document);
    if (root == nullptr || document.Catalog == nullptr) {
        return;
    }
    // The catalog's entry may be the root dictionary itself rather than a reference to it.
    auto* reference = As<TPDFIndRef>(document.Catalog->GetValue(kStructTreeRoot));
    if (reference == nullptr) {
        // A root held in the catalog gets a number of its own, so the later trees can join it
        // and the first catalog can point to it.
        reference = &document.AddNewObject(*root);
        SetEntry(document, *document.Catalog, kStructTreeRoot, *reference);
        CatalogHolder(document).Commit(document);
    }
    root_ = Root{&document, offset, reference->RefNumber, root};
    // The first document's catalog already names its own tree.
    if (&document == &first_ || first_.Catalog == nullptr) {
        return;
    }
    // Reference plus offset is the output number; the first document moves by 0, so it is written
    // unchanged.
    SetEntry(first_, *first_.Catalog, kStructTreeRoot,
             first_.Store->NewReference(reference->RefNumber + offset, reference->RefGeneration));
    // The first file's own marking, if any, spoke of a document without this tree.
    if (TPDFObject* marked = document.Catalog->GetValue(kMarkInfo)) {
        // References inside MarkInfo move by `offset` into the first document's numbers.
        SetEntry(first_, *first_.Catalog, kMarkInfo, CopyShifted(*marked, *first_.Store, offset));
    }
    CatalogHolder(first_).Commit(first_);
}

// The output root's own trees and maps are read once a second tagged document comes.
void TStructureJoin::CollectRoot() {
    if (rootCollected_) {
        return;
    }
    rootCollected_ = true;
    TSmartPDFDocument& document = *root_->Document;
    TPDFDictionary& root = *root_->Dictionary;
    const std::vector<TNumberTreeEntry> parents = ParentEntries(document, root);
    // Later documents' keys start after this one.
    nextKey_ = NextKeyOf(document, root, parents);
    for (const TNumberTreeEntry& entry : parents) {
        // Values move by the root's offset, so every stored entry is in output numbers.
        parents_.push_back({entry.Key, &CopyShifted(*entry.Value, *store_, root_->Offset)});
    }
    for (const TNameTreeEntry& entry : ReadNameTree(root.GetValue(kIDTree), ResolverOf(document))) {
        // identifierKeys_ holds every identifier key so far, which FreeKey avoids.
        identifierKeys_.insert(entry.Key);
        identifiers_.push_back({entry.Key, &CopyShifted(*entry.Value, *store_, root_->Offset)});
    }
    roles_ = NameMap(document, root);
    if (auto* classes = As<TPDFDictionary>(document.Resolve(root.GetValue(kClassMap)))) {
        for (const auto& [key, value] : classes->Entries) {
            if (key != nullptr && value != nullptr) {
                classes_[key->Value] = &CopyShifted(*value, *store_, root_->Offset);
                // A class is kept also as the written text of its resolved value; a later class
                // with the same name and text is taken as the same class.
                classTexts_[key->Value] = document.Resolve(value)->WriteToText();
            }
        }
    }
}

std::map<std::string, std::string> TStructureJoin::JoinRoles(TSmartPDFDocument& next) {
    const std::map<std::string, std::string> own = NameMap(next, *StructureRoot(next));
    // Every role name of both maps is taken, so a fresh name clashes with neither.
    std::set<std::string> taken;
    for (const auto& [key, value] : roles_) {
        taken.insert(key);
    }
    for (const auto& [key, value] : own) {
        taken.insert(key);
    }
    std::map<std::string, std::string> renames;
    for (const auto& [key, value] : own) {
        auto found = roles_.find(key);
        // A role is renamed only when the root maps the same name to another role; the same
        // mapping is shared. Example: root Title→H1 and next Title→P make next's Title into
        // Title-2, and roles_ gains Title-2→P.
        if (found != roles_.end() && found->second != value) {
            renames[key] = FreeName(taken, key);
        }
    }
    // A role mapped to a renamed role follows it.
    for (const auto& [key, value] : own) {
        auto renamedKey = renames.find(key);
        auto renamedValue = renames.find(value);
        // emplace keeps an existing entry, so a mapping already joined is not replaced.
        roles_.emplace(renamedKey != renames.end() ? renamedKey->second : key,
                       renamedValue != renames.end() ? renamedValue->second : value);
    }
    return renames;
}

std::map<std::string, std::string> TStructureJoin::JoinClasses(TSmartPDFDocument& next,
                                                               int32_t offset) {
    std::map<std::string, std::string> renames;
    auto* classes = As<TPDFDictionary>(next.Resolve(StructureRoot(next)->GetValue(kClassMap)));
    if (classes == nullptr) {
        return renames;
    }
    std::set<std::string> taken;
    for (const auto& [key, value] : classTexts_) {
        taken.insert(key);
    }
    for (const auto& [key, value] : classes->Entries) {
        if (key != nullptr) {
            taken.insert(key->Value);
        }
    }
    for (const auto& [key, value] : classes->Entries) {
        if (key == nullptr || value == nullptr) {
            continue;
        }
        // Texts are compared as each document wrote them, with references in its own numbers.
        const std::string text = next.Resolve(value)->WriteToText();
        std::string name = key->Value;
        if (auto found = classTexts_.find(name); found != classTexts_.end()) {
            if (found->second == text) {
                // An identical class is shared: no rename and no new entry.
                continue;
            }
            // Only a clashing class gets a fresh name; a name new to the join keeps its own.
            name = renames[key->Value] = FreeName(taken, key->Value);
        }
        // Stored in output numbers, as the root's classes are.
        classes_[name] = &CopyShifted(*value, *store_, offset);
        classTexts_[name] = text;
    }
    return renames;
}

std::map<std::string, std::string> TStructureJoin::JoinIdentifiers(TSmartPDFDocument& next,
                                                                   int32_t offset) {
    std::map<std::string, std::string> renames;
    const std::vector<TNameTreeEntry> own =
        ReadNameTree(StructureRoot(next)->GetValue(kIDTree), ResolverOf(next));
    for (const TNameTreeEntry& entry : own) {
        // A key FreeKey changes is noted as a rename; every entry is kept, moved into output
        // numbers.
        const std::string key = FreeKey(identifierKeys_, entry.Key);
        if (key != entry.Key) {
            renames[entry.Key] = key;
        }
        identifiers_.push_back({key, &CopyShifted(*entry.Value, *store_, offset)});
    }
    return renames;
}

// The later document's top-level elements follow the root's own, and name it as their parent.
void TStructureJoin::AppendKids(TSmartPDFDocument& next, int32_t offset) {
    TSmartPDFDocument& rootDocument = *root_->Document;
    TPDFDictionary& root = *root_->Dictionary;
    TPDFStructure& store = *rootDocument.Store;
    TPDFArray& kids = store.NewArray();
    for (TPDFObject* kid : KidsOf(rootDocument, root)) {
        // The root's own kids stay in its document, so they are copied unshifted.
        kids.Add(CopyShifted(*kid, store, 0));
    }
    // The root's number in the numbers of `next`: root 5 of a document at offset 0 with `next` at
    // 100 gives -95, which is 5 in the output.
    const int32_t rootInNext = root_->Number + root_->Offset - offset;
    TPDFObject* language = As<TPDFString>(next.Resolve(next.Catalog->GetValue(kLang)));
    for (TPDFObject* kid : KidsOf(next, *StructureRoot(next))) {
        // offset - root offset carries numbers of `next` into the root document's: kid 7 of `next`
        // at 100 becomes 107, with the root at 0.
        kids.Add(CopyShifted(*kid, store, offset - root_->Offset));
        auto* reference = As<TPDFIndRef>(kid);
        auto* element = reference != nullptr
                            ? As<TPDFDictionary>(next.GetObject(reference->RefNumber, nullptr))
                            : nullptr;
        // Only indirect top-level elements get P and Lang; direct ones are only copied into the
        // array.
        if (element != nullptr) {
            SetEntry(next, *element, kP, next.Store->NewReference(rootInNext, 0));
            // The later file's language was its catalog's; under the first catalog it is the
            // element's own.
            if (language != nullptr && element->GetValue(kLang) == nullptr) {
                SetEntry(next, *element, kLang, CopyShifted(*language, *next.Store, 0));
            }
            next.Register(reference->RefNumber, *element);
        }
    }
    // The new array replaces the root's K, and the root is registered.
    SetEntry(rootDocument, root, kK, kids);
    rootDocument.Register(root_->Number, root);
}

void TStructureJoin::Join(TSmartPDFDocument& next, int32_t offset) {
    CollectRoot();
    TPDFDictionary& nextRoot = *StructureRoot(next);
    // Example: with the root's next key at 8 and parent keys 0 to 4 and next key 5 in `next`, its
    // entries become 8 to 12 and nextKey_ becomes 13.
    const int64_t shift = nextKey_;
    const std::vector<TNumberTreeEntry> parents = ParentEntries(next, nextRoot);
    for (const TNumberTreeEntry& entry : parents) {
        parents_.push_back({entry.Key + shift, &CopyShifted(*entry.Value, *store_, offset)});
    }
    nextKey_ += NextKeyOf(next, nextRoot, parents);

    // The renames must exist before the walk that applies them; each call also adds names from
    // `next` into the joined maps.
    const std::map<std::string, std::string> roles = JoinRoles(next);
    const std::map<std::string, std::string> classes = JoinClasses(next, offset);
    const std::map<std::string, std::string> identifiers = JoinIdentifiers(next, offset);
    TStructureEditor editor(next, roles, classes, identifiers);
    // The walk also yields the targets ShiftTargets needs, so it comes first.
    editor.Walk(nextRoot.GetValue(kK), {});
    // With shift 0 the keys of `next` already fit.
    if (shift != 0) {
        TParentKeyShift move(next, shift);
        move.ShiftPages();
        move.ShiftTargets(editor.Targets());
    }
    AppendKids(next, offset);
    // Lets Finish write only once a second tagged document has been joined.
    joined_ = true;
}

void TStructureJoin::Finish(TSmartPDFDocument& last, int32_t lastOffset) {
    if (!joined_) {
        return;
    }
    TSmartPDFDocument& rootDocument = *root_->Document;
    TPDFDictionary& root = *root_->Dictionary;
    TPDFStructure& rootStore = *rootDocument.Store;
    // From the output's numbers into those of the last document and of the root's document.
    const int32_t toRoot = lastOffset - root_->Offset;
    const auto addLeaf = [&last](TPDFDictionary& leaf) -> TPDFIndRef& {
        return last.AddNewObject(leaf);
    };

    std::vector<TNumberTreeEntry> parents;
    for (const TNumberTreeEntry& entry : parents_) {
        // From output numbers into those of `last`.
        parents.push_back({entry.Key, &CopyShifted(*entry.Value, *last.Store, -lastOffset)});
    }
    const TPDFIndRef& parentTree =
        last.AddNewObject(BuildNumberTree(std::move(parents), *last.Store, addLeaf));
    SetEntry(rootDocument, root, kParentTree,
             rootStore.NewReference(parentTree.RefNumber + toRoot, 0));
    SetEntry(rootDocument, root, kParentTreeNextKey,
             rootStore.NewNumber(static_cast<double>(nextKey_)));

    // With no identifiers the root's own IDTree entry is left as it was.
    if (!identifiers_.empty()) {
        std::vector<TNameTreeEntry> identifiers;
        for (const TNameTreeEntry& entry : identifiers_) {
            identifiers.push_back(
                {entry.Key, &CopyShifted(*entry.Value, *last.Store, -lastOffset)});
        }
        const TPDFIndRef& tree =
            last.AddNewObject(BuildNameTree(std::move(identifiers), *last.Store, addLeaf));
        SetEntry(rootDocument, root, kIDTree, rootStore.NewReference(tree.RefNumber + toRoot, 0));
    }
    // The joined role and class maps replace the root's, built directly in its dictionary.
    if (!roles_.empty()) {
        TPDFDictionary& roles = rootStore.NewDictionary();
        for (const auto& [key, value] : roles_) {
            roles.SetEntry(rootStore.NewName(key), rootStore.NewName(value));
        }
        SetEntry(rootDocument, root, kRoleMap, roles);
    }
    if (!classes_.empty()) {
        TPDFDictionary& classes = rootStore.NewDictionary();
        for (const auto& [key, value] : classes_) {
            // From output numbers into the root document's.
            classes.SetEntry(rootStore.NewName(key),
                             CopyShifted(*value, rootStore, -root_->Offset));
        }
        SetEntry(rootDocument, root, kClassMap, classes);
    }
    rootDocument.Register(root_->Number, root);
    // A second Finish writes nothing.
    joined_ = false;
}

}  // namespace foldant
