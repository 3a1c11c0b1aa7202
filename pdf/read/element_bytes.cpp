#include "pdf/read/element_bytes.h"

#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"
#include "pdf/syntax/reference_scan.h"

namespace foldant {

// Collects Type and K from the top-level entries the scan reports.
class TElementBytesReader final : public TReferenceRewriter {
  public:
    std::optional<TElementBytes> Read(std::string_view body) {
        // An escape may spell any key or type, which only the object model reads as a reader
        // does.
        if (body.find('#') != std::string_view::npos ||
            !ScanReferences(body, *this, ScanScope::kContainers) || !plain_ || !dictionary_) {
            return std::nullopt;
        }
        return std::move(element_);
    }

    bool Rewrite(int64_t, int64_t, std::string_view, std::string&) override { return true; }

    void TopLevelValue(std::string_view key, std::string_view value) override {
        dictionary_ = true;
        if (key == kType) {
            plain_ = plain_ && !typeSeen_ && value == "/StructElem";
            typeSeen_ = true;
        } else if (key == kK) {
            plain_ = plain_ && !kidsSeen_ && ReadKids(value);
            kidsSeen_ = true;
        }
    }

  private:
    // A marked-content number, "N G R", or "[ ... ]" of those.
    bool ReadKids(std::string_view value) {
        size_t i = 0;
        const bool list = !value.empty() && value[0] == '[';
        if (list) {
            ++i;
        }
        for (;;) {
            SkipPdfWhitespace(value, i);
            if (i >= value.size()) {
                return !list;
            }
            if (list && value[i] == ']') {
                SkipPdfWhitespace(value, ++i);
                return i == value.size();
            }
            int64_t first = 0;
            if (!ReadWhole(value, i, first)) {
                return false;
            }
            // A number alone is marked content on the page; a second one makes a reference.
            const size_t afterFirst = i;
            int64_t generation = 0;
            const bool second = ReadWhole(value, i, generation);
            SkipPdfWhitespace(value, i);
            if (second && i < value.size() && value[i] == 'R') {
                if (first < 1 || first > kMaxObjectNumber || generation > kMaxGeneration) {
                    return false;
                }
                element_.kids_.push_back(static_cast<int32_t>(first));
                ++i;
            } else {
                i = afterFirst;
            }
            if (!list) {
                SkipPdfWhitespace(value, i);
                return i == value.size();
            }
        }
    }

    // Digits ending where a token ends.
    static bool ReadWhole(std::string_view text, size_t& i, int64_t& value) {
        SkipPdfWhitespace(text, i);
        const size_t start = i;
        value = 0;
        while (i < text.size() && IsDigit(text[i]) && i - start < 10) {
            value = value * 10 + (text[i++] - '0');
        }
        return i > start && (i == text.size() || IsPdfWhitespace(text[i]) || text[i] == ']');
    }

    TElementBytes element_;
    bool dictionary_ = false;
    bool plain_ = true;
    bool typeSeen_ = false;
    bool kidsSeen_ = false;
};

std::optional<TElementBytes> TElementBytes::Read(std::string_view body) {
    return TElementBytesReader().Read(body);
}

}  // namespace foldant
