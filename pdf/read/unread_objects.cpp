#include "pdf/read/unread_objects.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/read/object_body.h"
#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"
#include "pdf/syntax/reference_scan.h"

namespace foldant {

namespace {

// Collects the numbers an object's bytes refer to, leaving the bytes as they are.
class ReferenceCollector final : public TReferenceRewriter {
  public:
    explicit ReferenceCollector(std::vector<int32_t>& found) : found_(found) {}

    bool Rewrite(int64_t number, int64_t, std::string_view, std::string&) override {
        if (number >= 1 && number <= kMaxObjectNumber) {
            found_.push_back(static_cast<int32_t>(number));
        }
        return true;
    }

  private:
    std::vector<int32_t>& found_;
};

void CollectReferences(TPDFObject* object, std::vector<int32_t>& found, int depth = 0) {
    // Objects of a store are trees; the bound only guards against a pathological one.
    if (object == nullptr || depth > 256) {
        return;
    }
    if (auto* reference = As<TPDFIndRef>(object)) {
        found.push_back(reference->RefNumber);
    } else if (auto* array = As<TPDFArray>(object)) {
        for (TPDFObject* item : array->Items) {
            CollectReferences(item, found, depth + 1);
        }
    } else if (auto* dictionary = As<TPDFDictionary>(object)) {
        for (const auto& [key, value] : dictionary->Entries) {
            CollectReferences(value, found, depth + 1);
        }
    } else if (auto* stream = As<TPDFStream>(object)) {
        CollectReferences(stream->Dictionary, found, depth + 1);
    }
}

bool IsStreamKeywordAt(std::string_view body, size_t at) {
    const bool before = at > 0 && (IsPdfWhitespace(body[at - 1]) || body[at - 1] == '>');
    const size_t after = at + 6;
    return before && (after >= body.size() || body[after] == '\r' || body[after] == '\n' ||
                      body[after] == ' ');
}

// Where the keyword "stream" follows the object's dictionary, or npos when the object is no
// stream. Only the bytes before the keyword are searched for "endobj", not the data.
size_t StreamKeyword(std::string_view body) {
    for (size_t at = body.find("stream"); at != std::string_view::npos;
         at = body.find("stream", at + 6)) {
        if (IsStreamKeywordAt(body, at)) {
            return body.substr(0, at).find("endobj") == std::string_view::npos
                       ? at
                       : std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// Whether one defined object can be read. In a file whose index had to be made from its bytes,
// the damage that moved the objects may have cut or changed them too: there an object must end
// with "endobj", and a stream's Length must lead to its "endstream", or the object is not taken
// as read. `keyword` receives where a stream's keyword stands, or npos.
bool Reads(TSmartPDFReader& reader, int32_t number, std::string_view body, size_t& keyword) {
    keyword = std::string_view::npos;
    if (TrimText(body).empty()) {
        return false;
    }
    const bool direct = reader.Entry(number)->kind == 'n';
    if (reader.Rebuilt && direct && body.find("endobj") == std::string_view::npos) {
        return false;
    }
    keyword = direct ? StreamKeyword(body) : std::string_view::npos;
    if (keyword == std::string_view::npos) {
        return true;
    }
    // Most streams' Length leads straight to "endstream"; only the others are parsed.
    const StreamLengthLookup lengthOf = [&reader](int32_t n) -> std::optional<int64_t> {
        auto* length = As<TPDFNumeric>(reader.GetObject(n, nullptr));
        if (length == nullptr || length->Value != static_cast<double>(length->AsInteger())) {
            return std::nullopt;
        }
        return length->AsInteger();
    };
    if (StreamDataFits(body, lengthOf)) {
        return true;
    }
    int64_t start = 0;
    int64_t length = 0;
    bool lengthHeld = false;
    const auto resolveLength = [&reader](TPDFIndRef&, int32_t n, int32_t) {
        return reader.GetObject(n, nullptr);
    };
    return LocateStreamData(body, start, length, resolveLength, &lengthHeld) &&
           (!reader.Rebuilt || lengthHeld);
}

// The numbers a readable object refers to. A stream's references are all in its dictionary;
// its data is not scanned.
std::vector<int32_t> ReferencesOf(TSmartPDFReader& reader, int32_t number, std::string_view body,
                                  size_t keyword) {
    std::vector<int32_t> found;
    ReferenceCollector collector(found);
    const bool isStream = keyword != std::string_view::npos;
    if (CopyRewritten(isStream ? body.substr(0, keyword) : body, collector,
                      isStream ? ScanScope::kContainers : ScanScope::kWholeObjects)) {
        return found;
    }
    found.clear();
    TPDFStructure scratch;
    CollectReferences(reader.GetObject(number, &scratch), found);
    return found;
}

// Catches the outermost dictionary's Length as written.
class LengthCatcher final : public TReferenceRewriter {
  public:
    bool Rewrite(int64_t, int64_t, std::string_view, std::string&) override { return true; }
    void TopLevelValue(std::string_view key, std::string_view valueText) override {
        if (key == kLength) {
            written_ = valueText;
        }
    }
    std::string_view Written() const { return written_; }

  private:
    std::string_view written_;
};

// The Length a stream's dictionary declares, as a number or through the object it names.
std::optional<int64_t> DeclaredLength(TSmartPDFReader& reader, std::string_view dictionary) {
    LengthCatcher catcher;
    if (!CopyRewritten(dictionary, catcher, ScanScope::kContainers)) {
        return std::nullopt;
    }
    const std::string_view written = catcher.Written();
    size_t digits = 0;
    while (digits < written.size() && IsDigit(written[digits])) {
        ++digits;
    }
    if (digits == 0 || digits > 12) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : written.substr(0, digits)) {
        value = value * 10 + (c - '0');
    }
    if (digits == written.size()) {
        return value;
    }
    if (value > kMaxObjectNumber) {
        return std::nullopt;
    }
    auto* length = As<TPDFNumeric>(reader.GetObject(static_cast<int32_t>(value), nullptr));
    if (length == nullptr || length->Value != static_cast<double>(length->AsInteger())) {
        return std::nullopt;
    }
    return length->AsInteger();
}

// Whether a large stream's data ends where its Length says, told from its dictionary at the
// head of its region and the few bytes at its data's end, so the check does not read the data
// the copy reads. False where that does not tell, and the object is read whole.
bool LargeStreamReads(TSmartPDFReader& reader, int32_t number, std::string& region) {
    constexpr int64_t kHead = 4096;
    const int64_t size = reader.RegionSize(number);
    if (reader.Rebuilt || reader.Entry(number)->kind != 'n' || size <= 4 * kHead) {
        return false;
    }
    const std::string_view body = reader.ObjectHead(number, region, kHead);
    const size_t keyword = StreamKeyword(body);
    if (keyword == std::string_view::npos) {
        return false;
    }
    const std::optional<int64_t> length = DeclaredLength(reader, body.substr(0, keyword));
    size_t start = keyword + 6;
    if (body.substr(start, 2) == "\r\n") {
        start += 2;
    } else if (body.substr(start, 1) == "\n") {
        start += 1;
    } else {
        return false;
    }
    const auto bodyAt = static_cast<int64_t>(body.data() - region.data());
    if (!length || *length < 0 || *length > size) {
        return false;
    }
    const int64_t end = bodyAt + static_cast<int64_t>(start) + *length;
    if (end + 11 > size) {
        return false;
    }
    const std::string tail = reader.ReadFileBytes(reader.Entry(number)->offset + end, 11);
    std::string_view after(tail);
    if (after.substr(0, 2) == "\r\n") {
        after.remove_prefix(2);
    } else if (!after.empty() && (after[0] == '\n' || after[0] == '\r')) {
        after.remove_prefix(1);
    }
    return after.substr(0, 9) == "endstream";
}

// Follows the catalog's reach and answers whether every object in it reads.
bool ReachReads(TSmartPDFReader& reader, int32_t root) {
    std::vector<bool> visited(static_cast<size_t>(reader.ObjectCount()) + 1, false);
    std::vector<int32_t> pending{root};
    std::string region;
    while (!pending.empty()) {
        const int32_t number = pending.back();
        pending.pop_back();
        const TSmartPDFReader::XRefEntry* entry = reader.Entry(number);
        const auto index = static_cast<size_t>(number);
        if (entry == nullptr || index >= visited.size() || visited[index] ||
            (entry->kind != 'n' && entry->kind != 'c')) {
            continue;
        }
        visited[index] = true;
        const std::string_view body = reader.ObjectText(number, region);
        size_t keyword = std::string_view::npos;
        if (!Reads(reader, number, body, keyword)) {
            return false;
        }
        const std::vector<int32_t> references = ReferencesOf(reader, number, body, keyword);
        pending.insert(pending.end(), references.begin(), references.end());
    }
    return true;
}

}  // namespace

bool EveryReachableObjectReads(TSmartPDFReader& reader) {
    const TPDFIndRef* root = reader.GetTrailerReference(kRoot);
    if (root == nullptr) {
        return false;
    }
    // Every defined object is read once, in the order it stands in the file, so the reads run
    // through the file as the copy does. Where all of them read, so does the catalog's reach,
    // and a good file pays no more than that; only a file with an unread object has its reach
    // followed.
    const auto count = static_cast<size_t>(reader.ObjectCount()) + 1;
    std::vector<int32_t> order;
    for (size_t n = 1; n < count; ++n) {
        const char kind = reader.XRefTable[n].kind;
        if (kind == 'n' || kind == 'c') {
            order.push_back(static_cast<int32_t>(n));
        }
    }
    std::stable_sort(order.begin(), order.end(), [&reader](int32_t a, int32_t b) {
        const TSmartPDFReader::XRefEntry& x = reader.XRefTable[static_cast<size_t>(a)];
        const TSmartPDFReader::XRefEntry& y = reader.XRefTable[static_cast<size_t>(b)];
        // Objects of object streams after the others, grouped by their stream.
        return std::make_pair(x.kind == 'c', x.offset) < std::make_pair(y.kind == 'c', y.offset);
    });
    std::string region;
    for (int32_t n : order) {
        if (LargeStreamReads(reader, n, region)) {
            continue;
        }
        size_t keyword = std::string_view::npos;
        if (!Reads(reader, n, reader.ObjectText(n, region), keyword)) {
            return ReachReads(reader, root->RefNumber);
        }
    }
    return true;
}

}  // namespace foldant
