/*
 * Merges an appended document's optional-content groups into the first document's "OCProperties".
 * The groups list, the default configuration's "ON" and "OFF" lists, its "Order", and its
 * "RBGroups", "Locked" and "AS" lists are rebuilt as new arrays of the first document. The first
 * document's items come first, copied unchanged, and the appended ones follow, moved by the
 * offset. Missing "OCProperties" or "D" dictionaries are created. The edits are registered in the
 * first document once each Append is done.
 */
#include "pdf/join/optional_content_join.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/join/join_support.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// The optional-content groups and default configuration of one document, as stored.
struct Layers {
    // Each pointer stays null when the document lacks that part; all are resolved values.
    TPDFDictionary* Properties = nullptr;
    TPDFArray* Groups = nullptr;
    TPDFDictionary* Defaults = nullptr;
};

Layers LayersOf(TSmartPDFDocument& document) {
    Layers layers;
    layers.Properties = CatalogValue<TPDFDictionary>(document, kOCProperties);
    if (layers.Properties != nullptr) {
        layers.Groups = As<TPDFArray>(document.Resolve(layers.Properties->GetValue(kOCGs)));
        layers.Defaults = As<TPDFDictionary>(document.Resolve(layers.Properties->GetValue(kD)));
    }
    return layers;
}

TPDFArray* ArrayEntry(TSmartPDFDocument& document, TPDFDictionary* dictionary,
                      std::string_view key) {
    return dictionary != nullptr ? As<TPDFArray>(document.Resolve(dictionary->GetValue(key)))
                                 : nullptr;
}

// Null items are skipped. Every copy is made in `store` and moved by `delta`.
void AddCopies(TPDFArray& target, TPDFArray* source, TPDFStructure& store, int32_t delta) {
    if (source == nullptr) {
        return;
    }
    for (TPDFObject* item : source->Items) {
        if (item != nullptr) {
            target.Add(CopyShifted(*item, store, delta));
        }
    }
}

// Only indirect references count, because groups are matched by object number.
std::unordered_set<int32_t> NumbersIn(TPDFArray* array) {
    std::unordered_set<int32_t> numbers;
    if (array != nullptr) {
        for (TPDFObject* item : array->Items) {
            if (auto* reference = As<TPDFIndRef>(item)) {
                numbers.insert(reference->RefNumber);
            }
        }
    }
    return numbers;
}

// The first configuration's list under `key` followed by the appended one's, as a new array of
// the first document; none when neither has the list.
TPDFArray* JoinedList(TSmartPDFDocument& first, TPDFArray* own, TPDFArray* appended,
                      int32_t offset) {
    if (own == nullptr && appended == nullptr) {
        return nullptr;
    }
    TPDFArray& joined = first.Store->NewArray();
    AddCopies(joined, own, *first.Store, 0);
    AddCopies(joined, appended, *first.Store, offset);
    return &joined;
}

}  // namespace

void TOptionalContentJoin::Append(TSmartPDFDocument& next, int32_t offset) {
    const Layers appended = LayersOf(next);
    // Nothing happens when the appended document has no groups or the first has no indirect
    // catalog.
    if (appended.Groups == nullptr || appended.Groups->Count() == 0 || first_.Catalog == nullptr ||
        first_.CatalogRef == nullptr) {
        return;
    }
    const Layers own = LayersOf(first_);
    TPDFStructure& store = *first_.Store;
    TEditHolder holder;
    TPDFDictionary& properties =
        EditableDictionary(first_, *first_.Catalog, CatalogHolder(first_), kOCProperties, holder);
    TEditHolder defaultsHolder;
    // The default configuration's holder falls back to that of "OCProperties", and through it to
    // the catalog, when it is not an object of its own.
    TPDFDictionary& defaults = EditableDictionary(first_, properties, holder, kD, defaultsHolder);

    SetEntry(first_, properties, kOCGs, *JoinedList(first_, own.Groups, appended.Groups, offset));

    // Each appended group is listed by the state its own configuration gave it, whatever the
    // first configuration's base state.
    TPDFArray* ownOn = ArrayEntry(first_, own.Defaults, kON);
    TPDFArray* ownOff = ArrayEntry(first_, own.Defaults, kOFF);
    TPDFArray& on = store.NewArray();
    TPDFArray& off = store.NewArray();
    AddCopies(on, ownOn, store, 0);
    AddCopies(off, ownOff, store, 0);
    const std::unordered_set<int32_t> appendedOn =
        NumbersIn(ArrayEntry(next, appended.Defaults, kON));
    const std::unordered_set<int32_t> appendedOff =
        NumbersIn(ArrayEntry(next, appended.Defaults, kOFF));
    auto* base = appended.Defaults != nullptr
                     ? As<TPDFName>(next.Resolve(appended.Defaults->GetValue(kBaseState)))
                     : nullptr;
    // A missing "BaseState" counts as "ON", the default state in PDF.
    const bool baseOff = base != nullptr && base->Value == "OFF";
    for (TPDFObject* group : appended.Groups->Items) {
        auto* reference = As<TPDFIndRef>(group);
        // Groups listed directly rather than by reference are not given a state.
        if (reference == nullptr) {
            continue;
        }
        // Every referenced appended group is put explicitly in "on" or "off". With a base state of
        // "OFF", a group listed in "ON" is shown and an unlisted one is hidden. With a base state
        // of "ON", only a group listed in "OFF" is hidden.
        const bool shown = appendedOn.count(reference->RefNumber) != 0 ||
                           (!baseOff && appendedOff.count(reference->RefNumber) == 0);
        (shown ? on : off).Add(CopyShifted(*group, store, offset));
    }
    SetEntry(first_, defaults, kON, on);
    SetEntry(first_, defaults, kOFF, off);

    // A configuration without an order shows no groups in a list; once one of them has an
    // order, the other's groups are listed too, in their own order.
    TPDFArray* ownOrder = ArrayEntry(first_, own.Defaults, kOrder);
    TPDFArray* appendedOrder = ArrayEntry(next, appended.Defaults, kOrder);
    if (ownOrder != nullptr || appendedOrder != nullptr) {
        TPDFArray& order = store.NewArray();
        // A side without an "Order" contributes its plain groups list instead.
        AddCopies(order, ownOrder != nullptr ? ownOrder : own.Groups, store, 0);
        AddCopies(order, appendedOrder != nullptr ? appendedOrder : appended.Groups, store, offset);
        SetEntry(first_, defaults, kOrder, order);
    }
    // Each of these lists is joined only when at least one side has it.
    for (std::string_view key : {kRBGroups, kLocked, kAS}) {
        if (TPDFArray* joined = JoinedList(first_, ArrayEntry(first_, own.Defaults, key),
                                           ArrayEntry(next, appended.Defaults, key), offset)) {
            SetEntry(first_, defaults, key, *joined);
        }
    }
    // Both holders are registered, since either edit may live in its own object or in the catalog.
    defaultsHolder.Commit(first_);
    holder.Commit(first_);
}

}  // namespace foldant
