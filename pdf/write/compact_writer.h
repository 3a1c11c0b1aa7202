#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/objects/pdf_objects.h"
#include "pdf/write/object_shape.h"
#include "pdf/write/skeleton_pool.h"
#include "pdf/write/smart_pdf_writer.h"

namespace foldant {

// Takes the objects of a finished document as a writer would, and writes each object a reader
// can reach from the trailer once: objects that nothing reachable refers to are left out,
// objects that read exactly alike (pdf/write/object_dedup.h) are written once, and the rest are
// numbered anew from 1 without gaps.
class TCompactWriter {
  public:
    // Object `number` taken apart once more, exactly as it was given; none when it cannot be
    // read.
    using Reread = std::function<std::optional<TObjectShape>(int32_t number)>;

    // Below this, a join holds every body and reads nothing twice: the typical job of a few
    // attachments.
    static constexpr size_t kDefaultHeldBudget = size_t{1} << 20;

    // Without `reread` every body is held until Finish. With it, once the bodies held take up
    // `heldBudget` bytes, each further large body is held only as a digest and read again when
    // it is written, so memory grows with the number of objects rather than their bytes.
    // Without a budget given, Reserve sets one from the number of objects.
    explicit TCompactWriter(Reread reread = {}, std::optional<size_t> heldBudget = std::nullopt)
        : reread_(std::move(reread)),
          heldBudget_(heldBudget.value_or(kDefaultHeldBudget)),
          budgetGiven_(heldBudget.has_value()) {}

    // Makes room for objects numbered up to `highest` at once, rather than growing step by step
    // to twice what is needed, and, unless a budget was given, holds large bodies up to what
    // their number leaves of the memory the writer allows itself.
    void Reserve(int32_t highest);
    // The object's body, as TSmartPDFWriter::WriteObject takes it.
    void WriteObject(int32_t number, int32_t generation, std::string_view text);
    // The same object already taken apart (TakeApart), which spares the scan of its text.
    void WriteShape(int32_t number, int32_t generation, TObjectShape shape);
    // Writes the kept objects, the cross-reference data and `trailer` with its references
    // renumbered to `target`: with `objectStreams` the objects that may be packed go into
    // object streams and the cross-reference data into a stream (the target's header must
    // name 1.5 or later), otherwise everything as plain objects and a table.
    void Finish(TPDFDictionary& trailer, TSmartPDFWriter& target, bool objectStreams = false);

    // How many objects the last Finish wrote.
    int32_t WrittenObjects() const { return written_; }
    // Whether a body let go read back unlike it was given; the file written is then not to be
    // used.
    bool Failed() const { return failed_; }

  private:
    // A body the scan cannot take apart is kept as written; the whole document is then written
    // with its own numbers, as a plain copy would be.
    void FinishUnchanged(TPDFDictionary& trailer, TSmartPDFWriter& target, bool objectStreams);
    // The shape of object `number` with its bytes, read again when they were let go.
    const TObjectShape& Held(size_t number, std::optional<TObjectShape>& reread);
    // The skeleton of a shape held, wherever it is kept.
    std::string_view Skeleton(const TObjectShape& shape) const;
    // Makes room for `number`; false for numbers no object can have.
    bool Slot(int32_t number, int32_t generation);

    std::vector<TObjectShape> shapes_;
    TSkeletonPool pool_;
    std::vector<int32_t> generations_;
    Reread reread_;
    bool opaque_ = false;
    bool failed_ = false;
    size_t heldBudget_;
    bool budgetGiven_;
    size_t heldBytes_ = 0;
    int32_t written_ = 0;
};

}  // namespace foldant
