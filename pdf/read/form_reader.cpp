/*
 * Adds empty Fields, CO and DR entries to a form at construction, and walks the field tree only on
 * the first FieldNumbers call, keeping the result. The walk uses an explicit stack of levels, each
 * holding a field's kid numbers and the index of the next one. For each number it asks KidsOf,
 * which tries the byte reader first and otherwise resolves the field into a throwaway store.
 */
#include "pdf/read/form_reader.h"

#include <unordered_set>
#include <utility>

#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Field trees are shallow; a deeper one is damage, and walking it has no purpose.
constexpr size_t kMaxFieldDepth = 64;

// The numbers of the references among an array's items.
std::vector<int32_t> ReferencedNumbers(const TPDFArray& items) {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (auto* reference = As<TPDFIndRef>(items.Item(i))) {
            numbers.push_back(reference->RefNumber);
        }
    }
    return numbers;
}

}  // namespace

TPDFFormReader::TPDFFormReader(TPDFDictionary& form, Resolver resolve, BytesReader readBytes)
    : form_(form), resolve_(std::move(resolve)), readBytes_(std::move(readBytes)) {
    AddMissing(form);
}

const std::vector<int32_t>& TPDFFormReader::FieldNumbers() {
    // The flag is set first, so later calls return the stored numbers without walking again.
    if (!walked_) {
        walked_ = true;
        Walk(form_.GetValue(kFields));
    }
    return fieldNumbers_;
}

void TPDFFormReader::AddMissing(TPDFDictionary& form) {
    TPDFStructure& store = form.Owner;
    if (form.GetValue(kFields) == nullptr) {
        form.Add(kFields, store.NewArray());
    }
    if (form.GetValue(kCO) == nullptr) {
        form.Add(kCO, store.NewArray());
    }
    if (form.GetValue(kDR) == nullptr) {
        form.Add(kDR, store.NewDictionary());
    }
}

std::optional<std::vector<int32_t>> TPDFFormReader::KidsOf(int32_t number) {
    if (readBytes_) {
        if (std::optional<TNodeBytes> node = readBytes_(number)) {
            return node->Kids();
        }
    }
    // The reference lives in a store local to this call, so the field read through it is dropped
    // on return.
    TPDFStructure store;
    TPDFIndRef& reference = store.NewReference(number, 0);
    auto* field = As<TPDFDictionary>(resolve_(&reference, store));
    if (field == nullptr) {
        return std::nullopt;
    }
    auto* kids = As<TPDFArray>(resolve_(field->GetValue(kKids), store));
    // A field without a Kids array is a leaf and gets an empty list rather than none, so it is
    // still counted.
    return kids != nullptr ? ReferencedNumbers(*kids) : std::vector<int32_t>{};
}

void TPDFFormReader::Walk(TPDFObject* fieldsEntry) {
    struct Level {
        std::vector<int32_t> kids;
        size_t next = 0;
    };
    std::vector<Level> pending;
    std::unordered_set<int32_t> entered;
    {
        TPDFStructure top;
        if (auto* fields = As<TPDFArray>(resolve_(fieldsEntry, top))) {
            pending.push_back({ReferencedNumbers(*fields)});
        }
    }
    while (!pending.empty()) {
        Level& level = pending.back();
        if (level.next >= level.kids.size()) {
            pending.pop_back();
            continue;
        }
        const int32_t number = level.kids[level.next++];
        // A number already entered is skipped, so cycles and shared kids are listed once.
        if (!entered.insert(number).second) {
            continue;
        }
        std::optional<std::vector<int32_t>> kids = KidsOf(number);
        if (!kids) {
            continue;
        }
        fieldNumbers_.push_back(number);
        // At 64 open levels the field is still listed, but its kids are not descended into.
        if (!kids->empty() && pending.size() < kMaxFieldDepth) {
            pending.push_back({std::move(*kids)});
        }
    }
}

}  // namespace foldant
