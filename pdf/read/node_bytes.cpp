#include "pdf/read/node_bytes.h"

#include "pdf/syntax/pdf_keys.h"
#include "pdf/syntax/pdf_lexical.h"
#include "pdf/syntax/reference_scan.h"

namespace foldant {

// Collects Type and Kids from the top-level entries the scan reports.
class TNodeBytesReader final : public TReferenceRewriter {
  public:
    std::optional<TNodeBytes> Read(std::string_view body) {
        if (!ScanReferences(body, *this, ScanScope::kContainers) || !plain_ || !dictionary_) {
            return std::nullopt;
        }
        return std::move(node_);
    }

    bool Rewrite(int64_t, int64_t, std::string_view, std::string&) override { return true; }

    void TopLevelValue(std::string_view key, std::string_view value) override {
        dictionary_ = true;
        if (key == kType) {
            plain_ = plain_ && !typeSeen_ && value.find('#') == std::string_view::npos;
            typeSeen_ = true;
            node_.type_ = value.size() > 1 && value[0] == '/' ? std::string(value.substr(1)) : "";
        } else if (key == kKids) {
            plain_ = plain_ && !kidsSeen_ && ReadKids(value);
            kidsSeen_ = true;
        }
    }

  private:
    // "[ N G R ... ]" gives the kids; a value that is no array gives none, as it does to a walk
    // over the built node. A reference to an array is left to such a walk.
    bool ReadKids(std::string_view value) {
        if (value.empty() || value[0] != '[') {
            return value.find('R') == std::string_view::npos;
        }
        node_.hasKids_ = true;
        size_t i = 1;
        for (;;) {
            SkipPdfWhitespace(value, i);
            if (i < value.size() && value[i] == ']') {
                return true;
            }
            int64_t number = 0;
            int64_t generation = 0;
            if (!ReadWhole(value, i, number) || !ReadWhole(value, i, generation) ||
                i >= value.size() || value[i] != 'R' || number < 1 || number > kMaxObjectNumber ||
                generation > kMaxGeneration) {
                return false;
            }
            ++i;
            node_.kids_.push_back(static_cast<int32_t>(number));
        }
    }

    // Digits followed by white space.
    static bool ReadWhole(std::string_view text, size_t& i, int64_t& value) {
        const size_t start = i;
        value = 0;
        while (i < text.size() && IsDigit(text[i]) && i - start < 9) {
            value = value * 10 + (text[i++] - '0');
        }
        const size_t end = i;
        SkipPdfWhitespace(text, i);
        return end > start && i > end;
    }

    TNodeBytes node_;
    bool dictionary_ = false;
    bool plain_ = true;
    bool typeSeen_ = false;
    bool kidsSeen_ = false;
};

std::optional<TNodeBytes> TNodeBytes::Read(std::string_view body) {
    return TNodeBytesReader().Read(body);
}

}  // namespace foldant
