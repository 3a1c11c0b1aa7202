/*
 * Tells whether an XMP packet claims part 1 by finding each occurrence of the pdfaid:part name and
 * reading the value that follows it, whether that value is written as an attribute or as element
 * text. The document overload feeds this scan the decoded metadata stream of the catalog.
 */
#include "pdf/document/pdfa_declaration.h"

#include <exception>
#include <string>

namespace foldant {

namespace {

constexpr std::string_view kPartProperty = "pdfaid:part";

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value that follows the property name at `at`: «="1"», «='1'» or «>1<».
std::string_view PartValue(std::string_view xmp, size_t at) {
    const auto skipSpace = [&] {
        while (at < xmp.size() && IsXmlSpace(xmp[at])) {
            ++at;
        }
    };
    skipSpace();
    if (at >= xmp.size()) {
        return {};
    }
    char end = '<';
    if (xmp[at] == '=') {
        ++at;
        skipSpace();
        if (at >= xmp.size() || (xmp[at] != '"' && xmp[at] != '\'')) {
            return {};
        }
        end = xmp[at];
    } else if (xmp[at] != '>') {
        return {};
    }
    ++at;
    skipSpace();
    const size_t start = at;
    while (at < xmp.size() && xmp[at] != end && !IsXmlSpace(xmp[at])) {
        ++at;
    }
    return xmp.substr(start, at - start);
}

}  // namespace

bool DeclaresPdfA1(std::string_view xmp) {
    for (size_t at = xmp.find(kPartProperty); at != std::string_view::npos;
         at = xmp.find(kPartProperty, at + 1)) {
        if (PartValue(xmp, at + kPartProperty.size()) == "1") {
            return true;
        }
    }
    return false;
}

bool DeclaresPdfA1(TSmartPDFDocument& document) {
    if (document.Catalog == nullptr) {
        return false;
    }
    // Any std::exception raised while resolving or decoding the metadata stream counts as no
    // declaration.
    try {
        auto* metadata = As<TPDFStream>(document.Resolve(document.Catalog->GetValue("Metadata")));
        return metadata != nullptr && DeclaresPdfA1(metadata->GetDecodedData());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace foldant
