#include "pdf/write/stream_compression.h"

#include <exception>
#include <vector>

#include "pdf/filters/fast_deflate.h"
#include "pdf/filters/pdf_filters.h"
#include "pdf/objects/compact_text.h"
#include "pdf/objects/pdf_objects.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Compression must save at least this much to be worth the dictionary entry it adds.
constexpr size_t kWorthwhile = 32;

constexpr std::string_view kStreamEnd = "\nendstream";

bool IsBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Only well-formed text is decoded: every character one the encoding uses, and the end
// marker there. A reader's guess at damaged text is not to be replaced by this decoder's.
bool WellFormedAscii85(std::string_view data) {
    size_t end = data.find_last_not_of(" \n\r\t\f");
    if (end == std::string_view::npos || end < 1 || data.substr(end - 1, 2) != "~>") {
        return false;
    }
    for (char c : data.substr(0, end - 1)) {
        if (!((c >= '!' && c <= 'u') || c == 'z' || IsBlank(c))) {
            return false;
        }
    }
    return true;
}

bool WellFormedAsciiHex(std::string_view data) {
    size_t end = data.find_last_not_of(" \n\r\t\f");
    if (end == std::string_view::npos || data[end] != '>') {
        return false;
    }
    for (char c : data.substr(0, end)) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && !IsBlank(c)) {
            return false;
        }
    }
    return true;
}

// The filter names of the dictionary, first applied first; none when "Filter" is neither a
// name nor an array of names.
std::optional<std::vector<std::string>> FilterNames(TPDFDictionary& dictionary) {
    TPDFObject* filter = dictionary.GetValue(kFilter);
    std::vector<std::string> names;
    if (filter == nullptr) {
        return names;
    }
    if (auto* name = As<TPDFName>(filter)) {
        names.push_back(name->Value);
        return names;
    }
    auto* array = As<TPDFArray>(filter);
    if (array == nullptr) {
        return std::nullopt;
    }
    for (TPDFObject* item : array->Items) {
        auto* name = As<TPDFName>(item);
        if (name == nullptr) {
            return std::nullopt;
        }
        names.push_back(name->Value);
    }
    return names;
}

// The data with a leading text encoding undone: `data` with the filters that remain, or none
// when the first filter is no text encoding or the text is not well formed.
std::optional<std::string> WithoutTextEncoding(const std::string& data, const std::string& name) {
    if ((name == "ASCII85Decode" || name == "A85") && WellFormedAscii85(data)) {
        return ASCII85Decode(data);
    }
    if ((name == "ASCIIHexDecode" || name == "AHx") && WellFormedAsciiHex(data)) {
        return ASCIIHexDecode(data);
    }
    return std::nullopt;
}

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
        TPDFStructure store;
        int64_t consumed = 0;
        auto* dictionary = As<TPDFDictionary>(&store.ParseAt(body, 1, consumed));
        if (dictionary == nullptr || consumed <= 0) {
            return std::nullopt;
        }
        // The data starts on the line after the "stream" keyword that follows the dictionary.
        size_t at = static_cast<size_t>(consumed);
        while (at < body.size() && IsBlank(body[at]) && body[at] != '\n') {
            ++at;
        }
        if (body.substr(at, 1) == "\n") {
            ++at;
        }
        if (body.substr(at, 7) != "stream\n") {
            return std::nullopt;
        }
        const size_t dataStart = at + 7;
        if (dataStart > dataEnd || dictionary->GetValue("F") != nullptr) {
            return std::nullopt;
        }
        const std::string type = dictionary->GetTypeName();
        if (type == "XRef" || type == "ObjStm" || type == "Metadata") {
            return std::nullopt;
        }
        // A Length that is a number must match the data; one kept in another object was
        // checked when the body was taken apart.
        TPDFObject* length = dictionary->GetValue(kLength);
        auto* number = As<TPDFNumeric>(length);
        if ((number == nullptr && As<TPDFIndRef>(length) == nullptr) ||
            (number != nullptr && number->Value != static_cast<double>(dataEnd - dataStart))) {
            return std::nullopt;
        }
        const std::optional<std::vector<std::string>> filters = FilterNames(*dictionary);
        if (!filters || filters->size() > 2) {
            return std::nullopt;
        }
        std::string data(body.substr(dataStart, dataEnd - dataStart));
        const size_t stored = data.size();
        TPDFObject* parms = dictionary->GetValue(kDecodeParms);
        if (filters->empty()) {
            if (parms != nullptr) {
                return std::nullopt;
            }
            data = FastFlateEncode(data);
        } else {
            // A text encoding in front: it takes no parameters, so any given are the next
            // filter's, in the second place of an array.
            std::optional<std::string> decoded = WithoutTextEncoding(data, filters->front());
            auto* parmArray = As<TPDFArray>(parms);
            const bool parmsFit =
                parms == nullptr ||
                (parmArray != nullptr && parmArray->Count() == 2 &&
                 (parmArray->Items[0] == nullptr || As<TPDFNull>(parmArray->Items[0]) != nullptr));
            if (!decoded || !parmsFit) {
                return std::nullopt;
            }
            const bool flateNext =
                filters->size() == 2 && ((*filters)[1] == "FlateDecode" || (*filters)[1] == "Fl");
            if (filters->size() == 2 && !flateNext) {
                return std::nullopt;
            }
            data = flateNext ? std::move(*decoded) : FastFlateEncode(*decoded);
            dictionary->RemoveKey(kDecodeParms);
            if (parmArray != nullptr && parmArray->Items[1] != nullptr &&
                As<TPDFNull>(parmArray->Items[1]) == nullptr) {
                dictionary->Add(kDecodeParms, *parmArray->Items[1]);
            }
        }
        if (data.empty() || data.size() + kWorthwhile >= stored) {
            return std::nullopt;
        }
        dictionary->RemoveKey(kLength);
        dictionary->Add(kLength, store.NewNumber(static_cast<double>(data.size())));
        dictionary->RemoveKey(kFilter);
        dictionary->Add(kFilter, store.NewName("FlateDecode"));
        std::string text = CompactText(*dictionary);
        text += "\nstream\n";
        text += data;
        text += kStreamEnd;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace foldant
