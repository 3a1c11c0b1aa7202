/*
 * Turns PDF number text into values without exceptions. Integers are parsed strictly with range
 * checks, decimals leniently, and powers of ten through from_chars; text can also be trimmed of
 * control bytes and spaces.
 */
#include "pdf/syntax/pdf_lexical.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace foldant {

namespace {

template <class T>
std::optional<T> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        // Stops before magnitude * 10 + 9 could overflow uint64; twenty 9s, for example, give
        // none.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    const auto limit = static_cast<uint64_t>(std::numeric_limits<T>::max());
    // A negative value may be one above the maximum: "-2147483648" fits int32, while "2147483648"
    // does not.
    if (magnitude > limit + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    if (negative) {
        // Negating magnitude - 1 and then subtracting 1 reaches the type's minimum without
        // overflowing.
        return static_cast<T>(static_cast<T>(-static_cast<int64_t>(magnitude - 1)) - 1);
    }
    return static_cast<T>(magnitude);
}

}  // namespace

std::optional<int64_t> ParseInt64(std::string_view text) {
    return ParseInteger<int64_t>(text);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    return ParseInteger<int32_t>(text);
}

double ReadDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    // Several minus signs count as one, so "--5" reads as -5.
    while (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    std::string digits;
    while (i < text.size() && IsDigit(text[i])) {
        digits += text[i++];
    }
    if (i < text.size() && text[i] == '.') {
        digits += '.';
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            digits += text[i++];
        }
    }
    double value = 0;
    // For example, "." and "-" both read as 0.
    if (digits.empty() || digits == ".") {
        return 0;
    }
    // A leading point gets a zero in front, so ".5" is parsed as "0.5".
    if (digits[0] == '.') {
        digits.insert(0, 1, '0');
    }
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return negative ? -value : value;
}

double PowerOfTen(int32_t exponent) {
    const std::string text = "1e" + std::to_string(exponent);
    double value = 0;
    const std::from_chars_result read =
        std::from_chars(text.data(), text.data() + text.size(), value);
    // For example, exponent 400 gives infinity and exponent -400 gives 0.
    if (read.ec == std::errc::result_out_of_range) {
        return exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

std::string_view TrimText(std::string_view text) {
    // Every byte up to and including the space is dropped, CR, LF, TAB and other control bytes
    // among them.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace foldant
