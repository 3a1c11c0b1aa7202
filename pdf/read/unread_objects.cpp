#include "pdf/read/unread_objects.h"

#include <string>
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

// Whether the body is a stream: the keyword "stream" follows its dictionary before "endobj".
bool HasStreamKeyword(std::string_view body) {
    const size_t end = body.find("endobj");
    for (size_t at = body.find("stream"); at < end; at = body.find("stream", at + 6)) {
        if (IsStreamKeywordAt(body, at)) {
            return true;
        }
    }
    return false;
}

// Reads one defined object, adds the numbers it refers to, and says whether it could be read.
// In a file whose index had to be made from its bytes, the damage that moved the objects may
// have cut or changed them too: there an object must end with "endobj", and a stream's Length
// must lead to its "endstream", or the object is not taken as read.
bool ReadsWithReferences(TSmartPDFReader& reader, int32_t number, std::string& region,
                         std::vector<int32_t>& found) {
    const std::string_view body = reader.ObjectText(number, region);
    if (TrimText(body).empty()) {
        return false;
    }
    const bool direct = reader.Entry(number)->kind == 'n';
    if (reader.Rebuilt && direct && body.find("endobj") == std::string_view::npos) {
        return false;
    }
    if (direct && HasStreamKeyword(body)) {
        int64_t start = 0;
        int64_t length = 0;
        bool lengthHeld = false;
        const auto resolveLength = [&reader](TPDFIndRef&, int32_t n, int32_t) {
            return reader.GetObject(n, nullptr);
        };
        if (!LocateStreamData(body, start, length, resolveLength, &lengthHeld) ||
            (reader.Rebuilt && !lengthHeld)) {
            return false;
        }
    }
    ReferenceCollector collector(found);
    if (CopyRewritten(body, collector, ScanScope::kWholeObjects)) {
        return true;
    }
    TPDFStructure scratch;
    TPDFObject* object = reader.GetObject(number, &scratch);
    if (object == nullptr) {
        return false;
    }
    CollectReferences(object, found);
    return true;
}

}  // namespace

bool EveryReachableObjectReads(TSmartPDFReader& reader) {
    const TPDFIndRef* root = reader.GetTrailerReference(kRoot);
    if (root == nullptr) {
        return false;
    }
    std::vector<bool> visited(static_cast<size_t>(reader.ObjectCount()) + 1, false);
    std::vector<int32_t> pending{root->RefNumber};
    std::string region;
    while (!pending.empty()) {
        const int32_t number = pending.back();
        pending.pop_back();
        const TSmartPDFReader::XRefEntry* entry = reader.Entry(number);
        if (entry == nullptr || visited[static_cast<size_t>(number)] ||
            (entry->kind != 'n' && entry->kind != 'c')) {
            continue;
        }
        visited[static_cast<size_t>(number)] = true;
        if (!ReadsWithReferences(reader, number, region, pending)) {
            return false;
        }
    }
    return true;
}

}  // namespace foldant
