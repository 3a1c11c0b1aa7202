/*
 * Picks the widths of a standard font by its base font name and maps between codes, glyph names
 * and characters of the Latin glyph set. Lookups go through kLatinGlyphs: the Latin width tables
 * follow its order, a name map gives a glyph's index, and a table per encoding gives the glyph
 * index at each code. Symbol and ZapfDingbats carry widths indexed by code instead.
 */
#include "pdf/document/standard_font_metrics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>

namespace foldant {

namespace {

// One entry of the Latin glyph table; a code of 0 means the glyph has no place in that encoding.
struct TLatinGlyph {
    const char* name;
    char32_t unicode;
    uint8_t winAnsi;
    uint8_t standard;
};

#include "pdf/document/standard_font_metrics_data.inc"

constexpr size_t kLatinCount = std::size(kLatinGlyphs);
// A Latin width table needs one width per glyph in the table's order, since GlyphWidth indexes it
// by glyph index.
static_assert(std::size(kHelveticaWidths) == kLatinCount);
static_assert(std::size(kCourierWidths) == kLatinCount);

constexpr TStandardFontMetrics kHelvetica(kHelveticaWidths, nullptr);
constexpr TStandardFontMetrics kHelveticaBold(kHelveticaBoldWidths, nullptr);
constexpr TStandardFontMetrics kTimesRoman(kTimesRomanWidths, nullptr);
constexpr TStandardFontMetrics kTimesBold(kTimesBoldWidths, nullptr);
constexpr TStandardFontMetrics kTimesItalic(kTimesItalicWidths, nullptr);
constexpr TStandardFontMetrics kTimesBoldItalic(kTimesBoldItalicWidths, nullptr);
constexpr TStandardFontMetrics kCourier(kCourierWidths, nullptr);
constexpr TStandardFontMetrics kSymbol(nullptr, kSymbolWidths);
constexpr TStandardFontMetrics kZapfDingbats(nullptr, kZapfDingbatsWidths);

// Code to glyph index of one encoding, built once from the table.
using TCodeTable = std::array<int16_t, 256>;

// When two glyphs share a code the first in the table keeps it; codes no glyph uses stay -1.
TCodeTable MakeCodeTable(uint8_t TLatinGlyph::*code) {
    TCodeTable table;
    table.fill(-1);
    for (size_t i = 0; i < kLatinCount; ++i) {
        const uint8_t value = kLatinGlyphs[i].*code;
        if (value != 0 && table[value] < 0) {
            table[value] = static_cast<int16_t>(i);
        }
    }
    return table;
}

// A code with no glyph gives an empty name.
std::string_view NameAt(const TCodeTable& table, uint8_t code) {
    return table[code] >= 0 ? kLatinGlyphs[static_cast<size_t>(table[code])].name
                            : std::string_view();
}

int32_t LatinIndex(std::string_view glyphName) {
    // Built once: a font's 256 codes are looked up for every form that draws with it.
    static const std::unordered_map<std::string_view, int32_t> byName = [] {
        std::unordered_map<std::string_view, int32_t> names;
        for (size_t i = 0; i < kLatinCount; ++i) {
            names.emplace(kLatinGlyphs[i].name, static_cast<int32_t>(i));
        }
        return names;
    }();
    const auto found = byName.find(glyphName);
    return found != byName.end() ? found->second : -1;
}

// The name without a subset prefix ("ABCDEF+"), blanks and case.
std::string Plain(std::string_view name) {
    // Six characters and a '+' are dropped only when a name follows them; "ABCDEF+Arial Bold"
    // becomes "arialbold".
    if (name.size() > 7 && name[6] == '+') {
        name.remove_prefix(7);
    }
    std::string plain;
    for (char c : name) {
        if (c != ' ') {
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return plain;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const TStandardFontMetrics* TStandardFontMetrics::Find(std::string_view baseFont) {
    const std::string name = Plain(baseFont);
    // Bold and italic are searched anywhere in the name and the family by prefix, so "Times New
    // Roman Bold Italic" gives Times bold italic; Helvetica ignores italic, Courier has one width
    // set for every style, and Symbol and ZapfDingbats must match the whole name.
    const bool bold = name.find("bold") != std::string::npos;
    const bool italic =
        name.find("italic") != std::string::npos || name.find("oblique") != std::string::npos;
    if (StartsWith(name, "helvetica") || StartsWith(name, "arial")) {
        return bold ? &kHelveticaBold : &kHelvetica;
    }
    if (StartsWith(name, "times")) {
        if (bold) {
            return italic ? &kTimesBoldItalic : &kTimesBold;
        }
        return italic ? &kTimesItalic : &kTimesRoman;
    }
    if (StartsWith(name, "courier")) {
        return &kCourier;
    }
    if (name == "symbol") {
        return &kSymbol;
    }
    if (name == "zapfdingbats") {
        return &kZapfDingbats;
    }
    return nullptr;
}

int32_t TStandardFontMetrics::GlyphWidth(std::string_view glyphName) const {
    // A symbolic font has no Latin widths, so every name gives 0.
    if (latinWidths_ == nullptr) {
        return 0;
    }
    const int32_t index = LatinIndex(glyphName);
    return index >= 0 ? latinWidths_[index] : 0;
}

int32_t TStandardFontMetrics::CodeWidth(uint8_t code) const {
    return codeWidths_ != nullptr ? codeWidths_[code] : 0;
}

std::string_view WinAnsiGlyphName(uint8_t code) {
    static const TCodeTable table = MakeCodeTable(&TLatinGlyph::winAnsi);
    return NameAt(table, code);
}

std::string_view StandardGlyphName(uint8_t code) {
    static const TCodeTable table = MakeCodeTable(&TLatinGlyph::standard);
    return NameAt(table, code);
}

char32_t UnicodeOfGlyph(std::string_view glyphName) {
    const int32_t index = LatinIndex(glyphName);
    if (index >= 0) {
        return kLatinGlyphs[index].unicode;
    }
    // Names made of the character's number, as producers of subset fonts write them.
    if (glyphName.size() == 7 && glyphName.substr(0, 3) == "uni") {
        char32_t value = 0;
        for (char c : glyphName.substr(3)) {
            const int digit = std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
            if (digit < 0) {
                return 0;
            }
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }
    return 0;
}

}  // namespace foldant
