#include "pdf/write/object_shape.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/reference_scan.h"

namespace foldant {

namespace {

// Keys of dictionaries whose place in the document is what they mean: page-tree nodes and
// everything with a parent, annotations (a rectangle on one page), fields, outline roots.
constexpr std::string_view kIdentityKeys[] = {kParent, kP, kRect, kFT, kT, kKids, kFirst, kFields};
// Types whose objects are told apart by who refers to them: two equal optional-content groups
// still switch separately, two equal structure elements are two places in the tree.
constexpr std::string_view kIdentityTypes[] = {
    "Catalog", "Pages",          "Page",       "Annot",  "Outlines", "OCG",
    "OCMD",    "StructTreeRoot", "StructElem", "Thread", "Bead",
};

// An unfiltered stream whose whole body is shorter than this stays as it is: the filter entry
// and the compressed data's own header and code tables eat most of what compression could save
// on so few bytes, and setting the compressor going costs more than copying the object.
constexpr size_t kShortestCompressed = 320;
// Nor does data shorter than this, whatever its dictionary: on the form pictures of typical
// files such data shrank by a dozen bytes or so, short of what compression must save.
constexpr size_t kShortestCompressedData = 128;

bool Listed(const std::string_view* begin, const std::string_view* end, std::string_view word) {
    return std::find(begin, end, word) != end;
}

class ShapeRecorder final : public TReferenceRewriter {
  public:
    // The references found go to `references`, which the caller sizes to fit afterwards.
    ShapeRecorder(TObjectShape& shape, std::vector<TObjectShape::Reference>& references,
                  int32_t offset)
        : shape_(shape), references_(references), offset_(offset) {}

    bool Rewrite(int64_t number, int64_t generation, std::string_view /*rest*/,
                 std::string& out) override {
        const int64_t moved = number + offset_;
        if (moved > std::numeric_limits<int32_t>::max() || moved < 0) {
            return false;
        }
        references_.push_back(
            {out.size(), static_cast<int32_t>(moved), static_cast<int32_t>(generation)});
        return true;
    }

    void TopLevelKey(std::string_view key, std::string_view nameValue) override {
        if (key == kFilter) {
            filtered_ = true;
        }
        if (Listed(std::begin(kIdentityKeys), std::end(kIdentityKeys), key) ||
            (key == kType &&
             Listed(std::begin(kIdentityTypes), std::end(kIdentityTypes), nameValue))) {
            shape_.mergeable = false;
        }
        if (key == kType &&
            (nameValue == "Catalog" || nameValue == "Pages" || nameValue == "Page")) {
            shape_.pageTree = true;
        }
    }

    // Objects that differ only in their comments read alike, and a comment inside an object
    // stream trips some readers up.
    bool KeepsComments() const override { return false; }

    // The filter's text as written, to see whether it starts with a text encoding.
    void TopLevelValue(std::string_view key, std::string_view valueText) override {
        if (key == kFilter) {
            const size_t first = valueText.find('/');
            const std::string_view name =
                first == std::string_view::npos ? "" : valueText.substr(first + 1, 5);
            textEncoded_ =
                name.starts_with("ASCII") || name.starts_with("A85") || name.starts_with("AHx");
        }
    }

    bool Filtered() const { return filtered_; }
    bool TextEncoded() const { return textEncoded_; }
    void StreamDataLength(size_t length) override { dataLength_ = length; }
    // The data's length where the scan found the data by it.
    std::optional<size_t> DataLength() const { return dataLength_; }

  private:
    TObjectShape& shape_;
    std::vector<TObjectShape::Reference>& references_;
    int32_t offset_;
    bool filtered_ = false;
    bool textEncoded_ = false;
    std::optional<size_t> dataLength_;
};

bool EndsAsStream(std::string_view skeleton) {
    constexpr std::string_view kEnd = "endstream";
    const size_t last = skeleton.find_last_not_of(" \t\r\n\f");
    return last != std::string_view::npos && last + 1 >= kEnd.size() &&
           skeleton.substr(last + 1 - kEnd.size(), kEnd.size()) == kEnd;
}

bool IsNullBody(std::string_view skeleton) {
    const size_t first = skeleton.find_first_not_of(" \t\r\n\f");
    if (first == std::string_view::npos) {
        return true;
    }
    const size_t last = skeleton.find_last_not_of(" \t\r\n\f");
    return skeleton.substr(first, last - first + 1) == "null";
}

}  // namespace

bool TObjectShape::SameAsLetGo(const TObjectShape& other) const {
    if (other.skeleton.size() != size || other.references.size() != references.size() ||
        DigestOf(other.skeleton) != digest) {
        return false;
    }
    for (size_t i = 0; i < references.size(); ++i) {
        const Reference& mine = references[i];
        const Reference& theirs = other.references[i];
        if (mine.at != theirs.at || mine.number != theirs.number ||
            mine.generation != theirs.generation) {
            return false;
        }
    }
    return true;
}

std::optional<TObjectShape> TakeApart(std::string_view body, int32_t offset,
                                      const StreamLengthLookup* lengthOf) {
    // Collected in one list kept for every object and copied out at their exact number: one
    // allocation per object instead of one per doubling and another to give the spare back.
    thread_local std::vector<TObjectShape::Reference> references;
    references.clear();
    TObjectShape shape;
    ShapeRecorder recorder(shape, references, offset);
    std::optional<std::string> skeleton =
        CopyRewritten(body, recorder, ScanScope::kWholeObjects, lengthOf);
    if (!skeleton) {
        return std::nullopt;
    }
    shape.skeleton = std::move(*skeleton);
    shape.references.assign(references.begin(), references.end());
    shape.null = shape.references.empty() && IsNullBody(shape.skeleton);
    const bool worthCompressing =
        recorder.Filtered() ? recorder.TextEncoded()
                            : shape.skeleton.size() >= kShortestCompressed &&
                                  recorder.DataLength().value_or(kShortestCompressedData) >=
                                      kShortestCompressedData;
    shape.compressibleStream = worthCompressing && EndsAsStream(shape.skeleton);
    return shape;
}

}  // namespace foldant
