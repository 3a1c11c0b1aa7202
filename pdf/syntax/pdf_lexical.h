#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace foldant {

// The largest object number and generation the engine takes; beyond them a reference names
// nothing.
inline constexpr int32_t kMaxObjectNumber = 8388607;
inline constexpr int32_t kMaxGeneration = 65535;

// The class of every byte in PDF syntax, in one table that every scanner of the engine reads.
enum class TPdfCharClass : uint8_t {
    Regular,
    // Whitespace within a line: NUL, TAB, FF and the space.
    Blank,
    LineEnd,
    Delimiter,
    // A delimiter to the scans of raw object bytes, but not to the parser, which reads "}" as
    // part of a token.
    ClosingBrace,
};

inline constexpr std::array<TPdfCharClass, 256> kPdfCharClasses = [] {
    std::array<TPdfCharClass, 256> classes{};
    for (unsigned char c : {'\0', '\t', '\f', ' '}) {
        classes[c] = TPdfCharClass::Blank;
    }
    for (unsigned char c : {'\n', '\r'}) {
        classes[c] = TPdfCharClass::LineEnd;
    }
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '/', '%'}) {
        classes[c] = TPdfCharClass::Delimiter;
    }
    classes[static_cast<unsigned char>('}')] = TPdfCharClass::ClosingBrace;
    return classes;
}();

inline TPdfCharClass PdfCharClass(char c) {
    return kPdfCharClasses[static_cast<unsigned char>(c)];
}

inline bool IsPdfWhitespace(char c) {
    const TPdfCharClass type = PdfCharClass(c);
    return type == TPdfCharClass::Blank || type == TPdfCharClass::LineEnd;
}

// Whitespace that does not end a line.
inline bool IsPdfBlank(char c) {
    return PdfCharClass(c) == TPdfCharClass::Blank;
}

// The closing brace is deliberately not a delimiter.
inline bool IsPdfDelimiter(char c) {
    return PdfCharClass(c) == TPdfCharClass::Delimiter;
}

// Neither whitespace nor a delimiter, the closing brace included.
inline bool IsPdfRegular(char c) {
    return PdfCharClass(c) == TPdfCharClass::Regular;
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves `at` past the white space that stands there.
inline void SkipPdfWhitespace(std::string_view text, size_t& at) {
    while (at < text.size() && IsPdfWhitespace(text[at])) {
        ++at;
    }
}

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// An optional sign followed by decimal digits only, within the range of the type; none otherwise.
std::optional<int64_t> ParseInt64(std::string_view text);
std::optional<int32_t> ParseInt32(std::string_view text);

// Leading spaces, any number of minus signs, digits, optionally a point and more digits;
// whatever follows is ignored and a text without digits reads as 0.
double ReadDecimal(std::string_view text);

// 10 to the given power, correctly rounded: the runtime's pow is not exact on every target, and
// a number read with it would be written back with other digits there. Out of range it is
// infinity or 0.
double PowerOfTen(int32_t exponent);

// The text without leading and trailing bytes up to and including the space.
std::string_view TrimText(std::string_view text);

}  // namespace foldant
