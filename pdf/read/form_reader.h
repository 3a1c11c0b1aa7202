#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pdf/objects/pdf_objects.h"
#include "pdf/read/node_bytes.h"

namespace foldant {

// Prepares an interactive form dictionary for joining ("Fields" and "CO" arrays and a "DR"
// dictionary where they are missing) and walks its field tree when the fields are first asked
// for; a join needs only the preparation, and walking every field of every input cost it more
// than the rest of reading the form. Every field is entered once, so a tree whose kids lead back
// to an ancestor ends. The walk needs only each field's kids: it takes them from the field's
// bytes where those say plainly what they are, and otherwise reads the field into a store of its
// own, dropped before the next, so a form of thousands of fields is never held whole.
class TPDFFormReader {
  public:
    // The object a reference names, read into `store`; other objects as they are.
    using Resolver = std::function<TPDFObject*(TPDFObject*, TPDFStructure& store)>;
    // What the bytes of the object with this number say about it, where they say it plainly.
    using BytesReader = std::function<std::optional<TNodeBytes>(int32_t number)>;

    TPDFFormReader(TPDFDictionary& form, Resolver resolve, BytesReader readBytes = nullptr);

    // Object numbers of the fields, parents before their kids, in tree order, as the form holds
    // them when first asked.
    const std::vector<int32_t>& FieldNumbers();

  private:
    void AddMissing(TPDFDictionary& form);
    void Walk(TPDFObject* fieldsEntry);
    // The kids of the field with this number, or none when it is no dictionary.
    std::optional<std::vector<int32_t>> KidsOf(int32_t number);

    TPDFDictionary& form_;
    Resolver resolve_;
    BytesReader readBytes_;
    bool walked_ = false;
    std::vector<int32_t> fieldNumbers_;
};

}  // namespace foldant
