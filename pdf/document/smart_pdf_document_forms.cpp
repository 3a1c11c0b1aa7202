/*
 * Finds, creates and edits the document's interactive form dictionary, and merges a second
 * document's form into it. LocateForm makes an inline form an object of its own or follows the
 * catalog's reference, keeps the result in FormRef and FormDict, and then builds the form reader
 * that FieldNumbers answers from; EnsureForm creates an empty form when none was found. Each edit
 * to a held object is followed by a Register call for that object's number. MergeFormResources and
 * MergeForm take the second document's number offset, which moves its references into this
 * document's numbering.
 */
#include <string>
#include <string_view>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/read/form_reader.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

void TSmartPDFDocument::LocateForm() {
    TPDFObject* form = Catalog->GetValue(kAcroForm);
    if (auto* direct = As<TPDFDictionary>(form)) {
        // An inline form gets an object number and the catalog now points at it by reference; the
        // catalog is registered only when it has a reference of its own.
        FormRef = &AddNewObject(*direct);
        SetEntry(*Catalog, kAcroForm, *FormRef);
        if (CatalogRef != nullptr) {
            Register(CatalogRef->RefNumber, *Catalog);
        }
        FormDict = direct;
    } else if (auto* reference = As<TPDFIndRef>(form)) {
        FormRef = reference;
        // A reference that does not lead to a dictionary leaves FormDict null, and RunFormReader
        // then builds nothing.
        FormDict = As<TPDFDictionary>(GetObject(reference->RefNumber, nullptr));
    }
    RunFormReader();
}

void TSmartPDFDocument::RunFormReader() {
    if (FormDict == nullptr) {
        return;
    }
    // The reader gets two callbacks: one follows an indirect reference into the given store and
    // passes any other object through as it is, the other hands over an object's bytes by number.
    formReader_ = std::make_unique<TPDFFormReader>(
        *FormDict,
        [this](TPDFObject* object, TPDFStructure& store) -> TPDFObject* {
            if (auto* reference = As<TPDFIndRef>(object)) {
                return GetObject(reference->RefNumber, &store);
            }
            return object;
        },
        [this](int32_t number) { return NodeBytesOf(number); });
}

std::optional<TNodeBytes> TSmartPDFDocument::NodeBytesOf(int32_t number) {
    std::string region;
    // The view may point into region, which stays alive until Read returns; a number with no text
    // gives no bytes.
    const std::optional<std::string_view> text = TextOf(number, region);
    return text ? TNodeBytes::Read(*text) : std::nullopt;
}

const std::vector<int32_t>& TSmartPDFDocument::FieldNumbers() const {
    // Without a form reader the list is empty; the static keeps the returned reference valid after
    // the call.
    static const std::vector<int32_t> kNone;
    return formReader_ != nullptr ? formReader_->FieldNumbers() : kNone;
}

void TSmartPDFDocument::EnsureForm() {
    // Does nothing when a form is already known or there is no catalog to hang one on.
    if (FormDict != nullptr || Catalog == nullptr) {
        return;
    }
    TPDFDictionary& form = Store->NewDictionary();
    form.Add(kFields, Store->NewArray());
    form.Add(kCO, Store->NewArray());
    form.Add(kNeedAppearances, Store->NewBoolean(false));
    FormRef = &AddNewObject(form);
    FormDict = &form;
    SetEntry(*Catalog, kAcroForm, *FormRef);
    if (CatalogRef != nullptr) {
        Register(CatalogRef->RefNumber, *Catalog);
    }
}

// A missing entry gets a new empty array set straight into the form; an entry that resolves to
// anything but an array gives null, as does a missing form.
TPDFArray* TSmartPDFDocument::FormArray(std::string_view key) {
    if (FormDict == nullptr) {
        return nullptr;
    }
    TPDFObject* value = FormDict->GetValue(key);
    if (value == nullptr) {
        TPDFArray& array = Store->NewArray();
        SetEntry(*FormDict, key, array);
        return &array;
    }
    return As<TPDFArray>(Resolve(value));
}

TPDFArray* TSmartPDFDocument::FieldsArray() {
    return FormArray(kFields);
}

TPDFArray* TSmartPDFDocument::CalcOrderArray() {
    return FormArray(kCO);
}

bool TSmartPDFDocument::NeedAppearances() {
    if (FormDict == nullptr) {
        return false;
    }
    // A missing entry, one that is not a boolean, and false all give false.
    auto* flag = As<TPDFBoolean>(Resolve(FormDict->GetValue(kNeedAppearances)));
    return flag != nullptr && flag->Value;
}

namespace {

// Appends every reference of `from` to `to`, shifted into the other document's numbers.
void AppendShiftedReferences(TPDFArray& to, const TPDFArray& from, int32_t offset,
                             TPDFStructure& store) {
    // Items that are not references are skipped; with offset 100, a reference 5 0 becomes 105 0.
    to.Reserve(from.Count());
    for (int32_t i = 0; i < from.Count(); ++i) {
        if (auto* reference = As<TPDFIndRef>(from.Item(i))) {
            to.Add(store.NewReference(reference->RefNumber + offset, reference->RefGeneration));
        }
    }
}

// The form entries whose values fields take when they have none of their own.
constexpr std::string_view kInheritedFieldDefaults[] = {kDA, kQ};

}  // namespace

void TSmartPDFDocument::PushDownFieldDefaults() {
    // Only fields reached through references are filled; inline dictionaries in the array are
    // passed over.
    TPDFArray* fields = FormDict != nullptr ? FieldsArray() : nullptr;
    if (fields == nullptr) {
        return;
    }
    for (std::string_view key : kInheritedFieldDefaults) {
        TPDFObject* value = Resolve(FormDict->GetValue(key));
        if (value == nullptr) {
            continue;
        }
        // Written once and parsed again for each field, so every field gets its own copy rather
        // than one shared object.
        const std::string text = value->WriteToText();
        for (int32_t i = 0; i < fields->Count(); ++i) {
            auto* reference = As<TPDFIndRef>(fields->Item(i));
            auto* field = reference != nullptr
                              ? As<TPDFDictionary>(GetObject(reference->RefNumber, nullptr))
                              : nullptr;
            // A field's own entry wins over the form's default.
            if (field == nullptr || field->GetValue(key) != nullptr) {
                continue;
            }
            SetEntry(*field, key, Store->Parse(text));
            Register(reference->RefNumber, *field);
        }
    }
}

// Returns the dictionary under key, ready to edit: a referenced one is registered under its own
// number; an inline one, created empty when the key is absent, is registered through owner, the
// object holding parent, when owner is positive. A value of any other kind gives null.
TPDFDictionary* TSmartPDFDocument::EditableDictionary(TPDFDictionary& parent, int32_t owner,
                                                      std::string_view key) {
    TPDFObject* value = parent.GetValue(key);
    if (auto* reference = As<TPDFIndRef>(value)) {
        auto* held = As<TPDFDictionary>(GetObject(reference->RefNumber, nullptr));
        if (held != nullptr) {
            Register(reference->RefNumber, *held);
        }
        return held;
    }
    auto* direct = As<TPDFDictionary>(value);
    if (direct == nullptr) {
        if (value != nullptr) {
            return nullptr;
        }
        direct = &Store->NewDictionary();
        SetEntry(parent, key, *direct);
    }
    if (owner > 0) {
        if (TPDFObject* held = GetObject(owner, nullptr)) {
            Register(owner, *held);
        }
    }
    return direct;
}

void TSmartPDFDocument::MergeFormResources(TSmartPDFDocument& second, int32_t offset) {
    if (FormDict == nullptr || FormRef == nullptr || second.FormDict == nullptr) {
        return;
    }
    // The second document resolves its own entries, since its references still use its own
    // numbers.
    auto* theirs = As<TPDFDictionary>(second.Resolve(second.FormDict->GetValue(kDR)));
    if (theirs == nullptr) {
        return;
    }
    const int32_t formNumber = FormRef->RefNumber;
    TPDFDictionary* ours = EditableDictionary(*FormDict, formNumber, kDR);
    if (ours == nullptr) {
        return;
    }
    auto* resourcesRef = As<TPDFIndRef>(FormDict->GetValue(kDR));
    // Categories inside an indirect DR are registered under DR's number, those inside an inline DR
    // under the form's.
    const int32_t resourcesOwner = resourcesRef != nullptr ? resourcesRef->RefNumber : formNumber;
    for (int32_t i = 0; i < theirs->EntryCount(); ++i) {
        const auto [categoryName, categoryValue] = theirs->EntryAt(i);
        auto* category = As<TPDFDictionary>(second.Resolve(categoryValue));
        if (categoryName == nullptr || category == nullptr) {
            continue;
        }
        TPDFDictionary* own = EditableDictionary(*ours, resourcesOwner, categoryName->Value);
        if (own == nullptr) {
            continue;
        }
        // A name the first form defines already keeps its meaning there.
        for (int32_t k = 0; k < category->EntryCount(); ++k) {
            const auto [name, resource] = category->EntryAt(k);
            if (name == nullptr || resource == nullptr || own->GetValue(name->Value) != nullptr) {
                continue;
            }
            // The copy goes through text and has its references shifted by offset, since it still
            // names the second document's objects; a font at 12 with offset 40 ends up pointing at
            // 52.
            TPDFObject& copy = Store->Parse(resource->WriteToText());
            copy.ShiftObjectNumbers(offset);
            SetEntry(*own, name->Value, copy);
        }
    }
}

// Appends the second form's fields and calculation order, shifted by offset, and sets
// NeedAppearances when the second form asks for it; it never clears the flag.
void TSmartPDFDocument::MergeForm(TPDFArray* fields, TPDFArray* calcOrder, bool needAppearances,
                                  int32_t offset) {
    TPDFArray* ownFields = FieldsArray();
    if (ownFields == nullptr || fields == nullptr || FormRef == nullptr) {
        return;
    }
    AppendShiftedReferences(*ownFields, *fields, offset, *Store);
    TPDFArray* ownCalcOrder = CalcOrderArray();
    // The calculation order is joined only when both forms have one.
    if (ownCalcOrder != nullptr && calcOrder != nullptr) {
        AppendShiftedReferences(*ownCalcOrder, *calcOrder, offset, *Store);
    }
    if (needAppearances) {
        SetEntry(*FormDict, kNeedAppearances, Store->NewBoolean(true));
    }
    Register(FormRef->RefNumber, *FormDict);
    // Fields and CO that are objects of their own are registered too, since the appended items sit
    // in them.
    for (std::string_view key : {kFields, kCO}) {
        if (auto* reference = As<TPDFIndRef>(FormDict->GetValue(key))) {
            if (TPDFObject* array = As<TPDFArray>(GetObject(reference->RefNumber, nullptr))) {
                Register(reference->RefNumber, *array);
            }
        }
    }
}

}  // namespace foldant
