#include "pdf/write/stream_compression.h"

#include <exception>

#include "pdf/filters/pdf_filters.h"
#include "pdf/objects/pdf_objects.h"
#include "pdf/syntax/pdf_keys.h"
#include "pdf/write/compact_text.h"

namespace foldant {

namespace {

// Compression must save at least this much to be worth the dictionary entry it adds.
constexpr size_t kWorthwhile = 32;

constexpr std::string_view kStreamStart = "stream\n";
constexpr std::string_view kStreamEnd = "\nendstream";

}  // namespace

std::optional<std::string> CompressedStream(std::string_view body) {
    size_t end = body.find_last_not_of(" \t\r\n\f");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    ++end;
    if (end < kStreamEnd.size() ||
        body.substr(end - kStreamEnd.size(), kStreamEnd.size()) != kStreamEnd) {
        return std::nullopt;
    }
    const size_t dataEnd = end - kStreamEnd.size();
    try {
        // The dictionary is what stands before the first "stream" line; only a direct Length
        // that leads exactly from there to the closing keyword is trusted.
        const size_t keyword = body.find(kStreamStart);
        if (keyword == std::string_view::npos || keyword + kStreamStart.size() > dataEnd) {
            return std::nullopt;
        }
        TPDFStructure store;
        auto* dictionary = As<TPDFDictionary>(&store.Parse(body.substr(0, keyword)));
        if (dictionary == nullptr || dictionary->GetValue(kFilter) != nullptr ||
            dictionary->GetValue(kDecodeParms) != nullptr || dictionary->GetValue("F") != nullptr) {
            return std::nullopt;
        }
        const std::string type = dictionary->GetTypeName();
        if (type == "XRef" || type == "ObjStm" || type == "Metadata") {
            return std::nullopt;
        }
        auto* length = As<TPDFNumeric>(dictionary->GetValue(kLength));
        const size_t dataStart = keyword + kStreamStart.size();
        if (length == nullptr || length->Value != static_cast<double>(dataEnd - dataStart)) {
            return std::nullopt;
        }
        const std::string data(body.substr(dataStart, dataEnd - dataStart));
        std::string compressed = FlateEncode(data);
        if (compressed.empty() || compressed.size() + kWorthwhile >= data.size()) {
            return std::nullopt;
        }
        length->SetValue(static_cast<double>(compressed.size()));
        dictionary->Add(kFilter, store.NewName("FlateDecode"));
        std::string text = CompactText(*dictionary);
        text += '\n';
        text += kStreamStart;
        text += compressed;
        text += kStreamEnd;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace foldant
