#include "pdf/read/unread_objects.h"

#include <algorithm>
#include <array>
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

// A Length as written, "N" or "N G R", with the value of the whole number the reference names.
std::optional<int64_t> LengthValue(TSmartPDFReader& reader, std::string_view written) {
    // Room for one token more than either form has, to tell a longer text from them.
    std::array<std::string_view, 4> tokens;
    size_t count = 0;
    for (size_t at = 0; at < written.size() && count < tokens.size();) {
        const size_t end = std::min(written.size(), written.find_first_of(" \t\r\n\f", at));
        if (end > at) {
            tokens[count++] = written.substr(at, end - at);
        }
        at = end + 1;
    }
    if (count == 1) {
        return ParseInt64(tokens[0]);
    }
    const std::optional<int32_t> number = count == 3 && tokens[2] == "R" && ParseInt32(tokens[1])
                                              ? ParseInt32(tokens[0])
                                              : std::nullopt;
    if (!number || *number < 1 || *number > kMaxObjectNumber) {
        return std::nullopt;
    }
    auto* value = As<TPDFNumeric>(reader.GetObject(*number, nullptr));
    if (value == nullptr || value->Value != static_cast<double>(value->AsInteger())) {
        return std::nullopt;
    }
    return value->AsInteger();
}

// A guess at a stream's Length from the first "/Length" key in its dictionary's text. The check
// only asks whether the data ends where the guess says, and a guess that leads exactly to
// "endstream" has found the data, whichever key it came from; a wrong one only sends the
// object the long way.
std::optional<int64_t> GuessedLength(TSmartPDFReader& reader, std::string_view dictionary) {
    for (size_t at = dictionary.find("/Length"); at != std::string_view::npos;
         at = dictionary.find("/Length", at + 7)) {
        const size_t after = at + 7;
        if (after < dictionary.size() && IsPdfRegular(dictionary[after])) {
            continue;
        }
        std::string_view value = TrimText(dictionary.substr(after));
        size_t end = 0;
        while (end < value.size() &&
               (IsDigit(value[end]) || IsPdfWhitespace(value[end]) || value[end] == 'R')) {
            ++end;
        }
        return LengthValue(reader, TrimText(value.substr(0, end)));
    }
    return std::nullopt;
}

// Whether `bytes` start with "endstream", after at most one line end.
bool EndKeywordFirst(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\r\n") {
        bytes.remove_prefix(2);
    } else if (!bytes.empty() && (bytes[0] == '\n' || bytes[0] == '\r')) {
        bytes.remove_prefix(1);
    }
    return bytes.substr(0, 9) == "endstream";
}

// Where the data after the keyword at `keyword` starts: after "\r\n" or "\n"; npos without.
size_t DataStart(std::string_view body, size_t keyword) {
    const size_t start = keyword + 6;
    if (body.substr(start, 2) == "\r\n") {
        return start + 2;
    }
    return body.substr(start, 1) == "\n" ? start + 1 : std::string_view::npos;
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
    const size_t dataStart = DataStart(body, keyword);
    const std::optional<int64_t> guess = GuessedLength(reader, body.substr(0, keyword));
    if (dataStart != std::string_view::npos && guess && *guess >= 0 &&
        static_cast<uint64_t>(*guess) <= body.size() - dataStart &&
        EndKeywordFirst(body.substr(dataStart + static_cast<size_t>(*guess)))) {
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
    if (ScanReferences(isStream ? body.substr(0, keyword) : body, collector,
                       isStream ? ScanScope::kContainers : ScanScope::kWholeObjects)) {
        return found;
    }
    found.clear();
    TPDFStructure scratch;
    CollectReferences(reader.GetObject(number, &scratch), found);
    return found;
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
    const std::optional<int64_t> length = GuessedLength(reader, body.substr(0, keyword));
    const size_t start = DataStart(body, keyword);
    const auto bodyAt = static_cast<int64_t>(body.data() - region.data());
    if (!length || *length < 0 || *length > size || start == std::string_view::npos) {
        return false;
    }
    const int64_t end = bodyAt + static_cast<int64_t>(start) + *length;
    return end + 11 <= size &&
           EndKeywordFirst(reader.ReadFileBytes(reader.Entry(number)->offset + end, 11));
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
