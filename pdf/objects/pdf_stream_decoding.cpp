/*
 * Decodes a stream's Data by running the filters named in its dictionary, in order, each with its
 * matching parameter dictionary. FilterNames and FilterParms accept either a single value or an
 * array for Filter and DecodeParms (or DP). ApplyFilter maps each full or short filter name to a
 * decoder from the filters library. An unknown filter passes the data through unchanged. A filter
 * that throws empties the data, which then still goes through any remaining filters.
 */
#include <vector>

#include "pdf/filters/pdf_filters.h"
#include "pdf/objects/pdf_objects.h"
#include "pdf/syntax/pdf_keys.h"

namespace foldant {

namespace {

// Follows a single level of indirect reference.
TPDFObject* Resolved(TPDFObject* object) {
    if (auto* reference = As<TPDFIndRef>(object)) {
        return reference->Resolve();
    }
    return object;
}

// An absent Filter, or one that is neither a name nor an array, gives an empty list, so the data
// comes back undecoded.
std::vector<std::string> FilterNames(const TPDFDictionary& dictionary) {
    std::vector<std::string> names;
    TPDFObject* filter = Resolved(dictionary.GetValue(kFilter));
    if (auto* name = As<TPDFName>(filter)) {
        names.push_back(name->Value);
    } else if (auto* array = As<TPDFArray>(filter)) {
        for (TPDFObject* item : array->Items) {
            if (auto* itemName = As<TPDFName>(Resolved(item))) {
                names.push_back(itemName->Value);
            }
        }
    }
    return names;
}

// The parameter dictionary of each filter, none where a filter has none.
std::vector<const TPDFDictionary*> FilterParms(const TPDFDictionary& dictionary, size_t count) {
    // Sized to the filter count so that indexing by filter stays in range. A single dictionary
    // goes to the first filter, and array items beyond the count are ignored.
    std::vector<const TPDFDictionary*> parms(count, nullptr);
    // DecodeParms wins whenever the key is present, even if its value is unusable; DP is read only
    // when DecodeParms is absent.
    TPDFObject* value = dictionary.IndexOfKey(kDecodeParms) >= 0
                            ? dictionary.GetValue(kDecodeParms, true)
                            : dictionary.GetValue(kDP, true);
    if (auto* single = As<TPDFDictionary>(value)) {
        if (count > 0) {
            parms[0] = single;
        }
    } else if (auto* array = As<TPDFArray>(value)) {
        const size_t n = std::min(count, array->Items.size());
        for (size_t i = 0; i < n; ++i) {
            parms[i] = As<TPDFDictionary>(array->Items[i]);
        }
    }
    return parms;
}

// True when there are no parameters or no numeric EarlyChange; any integer other than 1 turns it
// off.
bool EarlyChange(const TPDFDictionary* parms) {
    if (parms == nullptr) {
        return true;
    }
    auto* value = As<TPDFNumeric>(parms->GetValue(kEarlyChange, true));
    return value == nullptr || value->AsInteger() == 1;
}

// The parameters found in a DecodeParms dictionary; missing or non-numeric ones keep their
// defaults.
TPDFFlateParms ReadFilterParms(const TPDFDictionary& dictionary) {
    TPDFFlateParms parms;
    auto read = [&dictionary](std::string_view name, int32_t& field) {
        if (auto* value = As<TPDFNumeric>(dictionary.GetValue(name, true))) {
            field = value->AsInteger();
        }
    };
    read(kPredictor, parms.Predictor);
    read(kColors, parms.Colors);
    read(kBitsPerComponent, parms.BitsPerComponent);
    read(kColumns, parms.Columns);
    return parms;
}

std::string ApplyFilter(const std::string& name, const TPDFDictionary* parmsDictionary,
                        const std::string& data) {
    if (name == "FlateDecode" || name == "Fl") {
        if (parmsDictionary != nullptr) {
            TPDFFlateParms parms = ReadFilterParms(*parmsDictionary);
            // The predictor path is used only for a Predictor above 1.
            if (parms.Predictor > 1) {
                return FlateDecodeWithPredictor(data, parms);
            }
        }
        return FlateDecode(data);
    }
    if (name == "RunLengthDecode" || name == "RL") {
        return RunLengthDecode(data);
    }
    if (name == "ASCII85Decode" || name == "A85") {
        return ASCII85Decode(data);
    }
    if (name == "ASCIIHexDecode") {
        return ASCIIHexDecode(data);
    }
    if (name == "LZWDecode") {
        TPDFLZWParms parms;
        if (parmsDictionary != nullptr) {
            // Assigning through the base reference sets only the fields the two parameter types
            // share, leaving the rest at their defaults.
            static_cast<TPDFFlateParms&>(parms) = ReadFilterParms(*parmsDictionary);
        }
        return LZWDecode(data, parmsDictionary != nullptr ? &parms : nullptr,
                         EarlyChange(parmsDictionary));
    }
    return data;
}

}  // namespace

std::string TPDFStream::GetDecodedData() const {
    const std::vector<std::string> names = FilterNames(*Dictionary);
    const std::vector<const TPDFDictionary*> parms = FilterParms(*Dictionary, names.size());
    // Works on a copy so that Data stays as stored; each filter's output is the next filter's
    // input.
    std::string data = Data;
    for (size_t i = 0; i < names.size(); ++i) {
        try {
            data = ApplyFilter(names[i], parms[i], data);
        } catch (const std::exception&) {
            data.clear();
        }
    }
    return data;
}

}  // namespace foldant
