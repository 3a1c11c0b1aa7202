#include <algorithm>
#include <string_view>

#include "pdf/filters/pdf_filters.h"
#include "pdf/syntax/pdf_lexical.h"

namespace foldant {

namespace {

constexpr uint64_t kMaxGroupValue = 0xFFFFFFFFull;

bool KeptInAscii85(unsigned char c) {
    return (c >= '!' && c <= 'u') || c == 'z' || c == '~';
}

// Where data without an end marker ends all the same: at a '~' that is followed, with only
// ignored characters between, by a '>' that is the last character kept.
size_t LooseEnd(std::string_view text) {
    size_t i = text.size();
    const auto previousKept = [&] {
        while (i > 0 && !KeptInAscii85(static_cast<unsigned char>(text[i - 1]))) {
            --i;
        }
        return i > 0 ? text[--i] : '\0';
    };
    return previousKept() == '>' && previousKept() == '~' ? i : text.size();
}

}  // namespace

std::string RunLengthDecode(const std::string& bytes) {
    std::string out;
    out.reserve(4096);
    size_t i = 0;
    while (i < bytes.size()) {
        const auto length = static_cast<uint8_t>(bytes[i++]);
        if (length == 128) {
            break;
        }
        if (length < 128) {
            const size_t n = std::min<size_t>(length + 1u, bytes.size() - i);
            out.append(bytes, i, n);
            i += n;
        } else if (i < bytes.size()) {
            out.append(static_cast<size_t>(257 - length), bytes[i]);
            ++i;
        }
    }
    return out;
}

std::string ASCII85Decode(const std::string& bytes) {
    std::string_view text(bytes);
    const size_t marker = text.find("~>");
    text =
        marker != std::string_view::npos ? text.substr(0, marker) : text.substr(0, LooseEnd(text));
    // Written straight into room made beforehand: appending a character at a time made this
    // decoder the slowest step of compacting a file of encoded images. A 'z' stands for five
    // zero digits, even inside a group; other characters, a stray '~' among them, are ignored.
    size_t zeros = 0;
    for (size_t z = text.find('z'); z != std::string_view::npos; z = text.find('z', z + 1)) {
        ++zeros;
    }
    std::string out((text.size() + 4 * zeros) / 5 * 4 + 4, '\0');
    size_t written = 0;
    uint64_t value = 0;
    int digits = 0;
    const auto put = [&](uint64_t group, int count) {
        for (int k = 0; k < count; ++k) {
            out[written++] = static_cast<char>((group >> (24 - 8 * k)) & 0xFF);
        }
    };
    const auto digit = [&](unsigned d) {
        value = value * 85 + d;
        if (++digits == 5) {
            put(value > kMaxGroupValue ? 0 : value, 4);
            value = 0;
            digits = 0;
        }
    };
    const auto digitOf = [](char c) { return static_cast<unsigned char>(c) - unsigned{'!'}; };
    for (size_t at = 0; at < text.size();) {
        // Whole groups of five digits, nearly all of any encoded data, are decoded at once.
        if (digits == 0 && text.size() - at >= 5) {
            const unsigned d0 = digitOf(text[at]);
            const unsigned d1 = digitOf(text[at + 1]);
            const unsigned d2 = digitOf(text[at + 2]);
            const unsigned d3 = digitOf(text[at + 3]);
            const unsigned d4 = digitOf(text[at + 4]);
            if ((d0 < 85) & (d1 < 85) & (d2 < 85) & (d3 < 85) & (d4 < 85)) {
                const uint64_t group = (((uint64_t{d0} * 85 + d1) * 85 + d2) * 85 + d3) * 85 + d4;
                const uint64_t bytes4 = group > kMaxGroupValue ? 0 : group;
                out[written] = static_cast<char>(bytes4 >> 24);
                out[written + 1] = static_cast<char>((bytes4 >> 16) & 0xFF);
                out[written + 2] = static_cast<char>((bytes4 >> 8) & 0xFF);
                out[written + 3] = static_cast<char>(bytes4 & 0xFF);
                written += 4;
                at += 5;
                continue;
            }
        }
        const char character = text[at++];
        const unsigned d = digitOf(character);
        if (d < 85) {
            digit(d);
        } else if (character == 'z') {
            for (int k = 0; k < 5; ++k) {
                digit(0);
            }
        }
    }
    // A last group of two to four digits is padded with the highest digit.
    if (digits >= 2) {
        const int kept = digits;
        for (int k = kept; k < 5; ++k) {
            value = value * 85 + ('u' - '!');
        }
        put(value >= kMaxGroupValue ? 0 : value, kept - 1);
    }
    out.resize(written);
    return out;
}

std::string ASCIIHexDecode(const std::string& bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    for (char c : bytes) {
        if (IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            kept += c;
        }
    }
    if (kept.size() % 2 != 0) {
        kept += '0';
    }
    std::string out;
    out.reserve(kept.size() / 2);
    for (size_t i = 0; i < kept.size(); i += 2) {
        const int high = HexValue(kept[i]);
        const int low = HexValue(kept[i + 1]);
        out += high < 0 || low < 0 ? '\0' : static_cast<char>(high * 16 + low);
    }
    return out;
}

}  // namespace foldant
