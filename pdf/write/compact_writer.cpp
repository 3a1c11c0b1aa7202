#include "pdf/write/compact_writer.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "pdf/syntax/pdf_keys.h"
#include "pdf/write/object_dedup.h"
#include "pdf/write/packing_writer.h"
#include "pdf/write/reachability.h"
#include "pdf/write/stream_compression.h"

namespace foldant {

namespace {

// Bodies larger than this are told by their digest and let go between the passes once the
// bodies held take up the budget; smaller ones cost less to hold than a second read would.
constexpr size_t kHeldBytes = 256;

// What the writer allows itself for what it keeps between the passes, and what one object costs
// it beside a large body's bytes: its record, its references, a small body in the pool and the
// allocations that hold them.
constexpr size_t kMemoryCeiling = size_t{14} << 20;
constexpr size_t kBytesPerObject = 256;

void AppendReference(std::string& text, int32_t number, int32_t generation) {
    text += std::to_string(number);
    text += ' ';
    text += std::to_string(generation);
    text += " R";
}

// The trailer with its references renumbered by `rewrite`, in a store of its own.
TPDFDictionary& RewrittenTrailer(
    const TObjectShape& shape, TPDFStructure& store,
    const std::function<void(const TObjectShape::Reference&, std::string&)>& rewrite) {
    auto* dictionary = As<TPDFDictionary>(&store.Parse(shape.Rebuild(rewrite)));
    if (dictionary == nullptr) {
        throw std::logic_error("a trailer that is no dictionary");
    }
    return *dictionary;
}

// Hands the objects `write` gives to `target` directly or through object streams, and ends the
// file with the matching cross-reference data; `firstFree` is the lowest number no object has.
template <class WriteAll>
void WriteThrough(TSmartPDFWriter& target, bool objectStreams, int32_t firstFree,
                  TPDFDictionary& trailer, WriteAll&& write) {
    if (objectStreams) {
        TPackingWriter packing(target, firstFree);
        write(packing);
        packing.WriteXRefAndTrailer(trailer);
    } else {
        write(target);
        target.WriteXRefAndTrailer(trailer, false, 0);
    }
}

}  // namespace

void TCompactWriter::Reserve(int32_t highest) {
    if (highest <= 0) {
        return;
    }
    const auto count = static_cast<size_t>(highest) + 1;
    shapes_.reserve(count);
    generations_.reserve(count);
    if (!budgetGiven_) {
        // Every large body held is one read, scan and digest less when it is written.
        const size_t records = count * kBytesPerObject;
        heldBudget_ =
            std::max(kDefaultHeldBudget, records < kMemoryCeiling ? kMemoryCeiling - records : 0);
    }
}

bool TCompactWriter::Slot(int32_t number, int32_t generation) {
    if (number <= 0) {
        return false;
    }
    const auto slot = static_cast<size_t>(number);
    if (slot >= shapes_.size()) {
        // Numbers nobody wrote read as null objects, as a reader takes a missing object.
        TObjectShape missing;
        missing.skeleton = "null";
        missing.null = true;
        shapes_.resize(slot + 1, missing);
        generations_.resize(slot + 1, 0);
    }
    generations_[slot] = generation;
    return true;
}

void TCompactWriter::WriteObject(int32_t number, int32_t generation, std::string_view text) {
    if (std::optional<TObjectShape> shape = TakeApart(text)) {
        WriteShape(number, generation, std::move(*shape));
        return;
    }
    if (!Slot(number, generation)) {
        return;
    }
    opaque_ = true;
    TObjectShape kept;
    kept.skeleton = std::string(text);
    kept.mergeable = false;
    shapes_[static_cast<size_t>(number)] = std::move(kept);
}

void TCompactWriter::WriteShape(int32_t number, int32_t generation, TObjectShape shape) {
    if (!Slot(number, generation)) {
        return;
    }
    if (shape.skeleton.size() > kHeldBytes) {
        // Large bodies are compared by digest alone, so one held and its copy let go still
        // read alike.
        shape.Digest();
    }
    if (!shape.digested) {
        shape.PoolAs(pool_.Add(shape.skeleton));
    } else if (reread_ && heldBytes_ + shape.skeleton.size() > heldBudget_) {
        shape.LetGo();
    } else {
        // The scan reserved room for the whole body; a few bytes over are not worth a copy.
        if (shape.skeleton.capacity() - shape.skeleton.size() > shape.skeleton.size() / 8) {
            shape.skeleton.shrink_to_fit();
        }
        heldBytes_ += shape.skeleton.capacity();
    }
    shape.references.shrink_to_fit();
    shapes_[static_cast<size_t>(number)] = std::move(shape);
}

void TCompactWriter::Finish(TPDFDictionary& trailer, TSmartPDFWriter& target, bool objectStreams) {
    std::optional<TObjectShape> trailerShape = TakeApart(trailer.WriteToText());
    if (opaque_ || !trailerShape) {
        FinishUnchanged(trailer, target, objectStreams);
        return;
    }
    if (shapes_.empty()) {
        shapes_.resize(1);
    }
    pool_.StopAdding();
    std::vector<int32_t> roots;
    for (const TObjectShape::Reference& reference : trailerShape->references) {
        roots.push_back(reference.number);
    }
    const std::vector<bool> live = ReachableObjects(shapes_, roots);
    const std::vector<int32_t> standIns = StandIns(shapes_, live, roots);

    std::vector<int32_t> newNumbers(shapes_.size(), 0);
    int32_t next = 0;
    for (size_t n = 1; n < shapes_.size(); ++n) {
        if (live[n] && !shapes_[n].null && standIns[n] == static_cast<int32_t>(n)) {
            newNumbers[n] = ++next;
        }
    }
    const auto rewrite = [&](const TObjectShape::Reference& reference, std::string& text) {
        const int32_t number = reference.number;
        const int32_t standIn = number > 0 && static_cast<size_t>(number) < shapes_.size()
                                    ? standIns[static_cast<size_t>(number)]
                                    : 0;
        if (standIn == 0 || newNumbers[static_cast<size_t>(standIn)] == 0) {
            text += "null";
        } else {
            AppendReference(text, newNumbers[static_cast<size_t>(standIn)], 0);
        }
    };
    TPDFStructure store;
    TPDFDictionary& rewritten = RewrittenTrailer(*trailerShape, store, rewrite);
    rewritten.DeleteKey(kSize);
    rewritten.Add(kSize, store.NewNumber(next + 1));
    WriteThrough(target, objectStreams, next + 1, rewritten, [&](auto& writer) {
        std::optional<TObjectShape> reread;
        const auto writeOne = [&](size_t n) {
            const TObjectShape& shape = Held(n, reread);
            if (shape.references.empty() && !shape.compressibleStream) {
                // Nothing to renumber: the body goes to the writer as it is held.
                writer.WriteObject(newNumbers[n], 0, Skeleton(shape));
                std::string().swap(shapes_[n].skeleton);
                return;
            }
            std::string text = shape.RebuildFrom(Skeleton(shape), rewrite);
            if (shape.compressibleStream) {
                if (std::optional<std::string> compressed = CompressedStream(text)) {
                    text = std::move(*compressed);
                }
            }
            writer.WriteObject(newNumbers[n], 0, text);
            // The bytes are in the writer now; the body is not needed again. Assigning an empty
            // string would keep the buffer; a swap gives it back.
            std::string().swap(shapes_[n].skeleton);
        };
        // With object streams the page tree goes first, so that it fills the first streams and
        // a reader (the join's own check of the file among them) unpacks only those to find
        // every page.
        for (const bool pageTreePass : {true, false}) {
            for (size_t n = 1; n < shapes_.size(); ++n) {
                const bool inPass =
                    objectStreams ? shapes_[n].pageTree == pageTreePass : pageTreePass;
                if (newNumbers[n] != 0 && inPass) {
                    writeOne(n);
                }
            }
        }
    });
    written_ = next;
}

std::string_view TCompactWriter::Skeleton(const TObjectShape& shape) const {
    return shape.pooled ? pool_.View(shape.digest.first, shape.size)
                        : std::string_view(shape.skeleton);
}

const TObjectShape& TCompactWriter::Held(size_t number, std::optional<TObjectShape>& reread) {
    const TObjectShape& shape = shapes_[number];
    if (shape.held) {
        return shape;
    }
    reread = reread_(static_cast<int32_t>(number));
    if (!reread || !shape.SameAsLetGo(*reread)) {
        // The input changed under the join; whatever is written now would not be the document.
        failed_ = true;
        reread = shape;
        reread->skeleton = "null";
        reread->references.clear();
    }
    return *reread;
}

void TCompactWriter::FinishUnchanged(TPDFDictionary& trailer, TSmartPDFWriter& target,
                                     bool objectStreams) {
    const auto own = [](const TObjectShape::Reference& reference, std::string& text) {
        AppendReference(text, reference.number, reference.generation);
    };
    written_ = 0;
    const auto firstFree = static_cast<int32_t>(std::max<size_t>(shapes_.size(), 1));
    WriteThrough(target, objectStreams, firstFree, trailer, [&](auto& writer) {
        std::optional<TObjectShape> reread;
        for (size_t n = 1; n < shapes_.size(); ++n) {
            const TObjectShape& shape = Held(n, reread);
            writer.WriteObject(static_cast<int32_t>(n), generations_[n],
                               shape.RebuildFrom(Skeleton(shape), own));
            ++written_;
        }
    });
}

}  // namespace foldant
