/*
 * Turns form-field values into appearance-stream content. DecodeTextString decodes a value's bytes
 * to Unicode; the text is then split into paragraphs and mapped to single-byte codes through a
 * TAppearanceFont. FromDictionary builds that font from a font dictionary: each code's character
 * and width, plus the ascent and descent. TDefaultAppearance separates the font name and size from
 * the other operators of a default appearance string, and a size of 0 makes the drawers fit one to
 * the box. TWidgetFrame supplies the unrotated content box, the rotation matrix and the background
 * and border, and every number written passes through Number.
 */
#include "pdf/document/field_appearance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pdf/document/standard_font_metrics.h"

namespace foldant {

namespace {

// Blank space between the frame and the text, beside and above it.
constexpr double kTextMargin = 2;
// The distance of lines in a multi-line field or a list, as a share of the font size.
constexpr double kLineSpacing = 1.15;
// Auto-sizing of multi-line fields steps down by 0.5 from the largest size and stops at the
// smallest.
constexpr double kLargestAutoSize = 12;
constexpr double kSmallestAutoSize = 4;
// A list box whose size is 0 shows its options at this size.
constexpr double kListFontSize = 12;
// The highlight behind selected list entries.
constexpr std::string_view kHighlight = "0.6 0.75 0.85 rg";
// How high the ZapfDingbats symbols stand, in thousandths of the size.
constexpr double kSymbolHeight = 705;
constexpr char32_t kBullet = 0x2022;

// PDFDocEncoding where it differs from Latin-1.
char32_t PdfDocCharacter(unsigned char byte) {
    // Only bytes 0x18 to 0x1F and 0x80 to 0xA0 go through the tables; every other byte keeps its
    // Latin-1 value.
    static constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                         0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static constexpr char32_t kHigh[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
    if (byte >= 0x18 && byte <= 0x1F) {
        return kLow[byte - 0x18];
    }
    if (byte >= 0x80 && byte <= 0xA0) {
        return kHigh[byte - 0x80];
    }
    return byte;
}

// Big-endian UTF-16. Each unit is two bytes, and a high surrogate joins a following low one. An
// unpaired surrogate is kept as it stands, and an odd last byte is dropped.
std::u32string DecodeUtf16(std::string_view bytes) {
    std::u32string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit =
            static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = static_cast<unsigned char>(bytes[i + 2]) << 8 |
                                 static_cast<unsigned char>(bytes[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        text += unit;
    }
    return text;
}

std::u32string DecodeUtf8(std::string_view bytes) {
    std::u32string text;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte alone sets the length: below 0x80 one byte, from 0xF0 four, from 0xE0
        // three, otherwise two. A sequence cut short at the end uses the bytes present.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The mask keeps the payload bits of the lead byte: 0x7F >> 2 = 0x1F for two bytes, 0x0F
        // for three, 0x07 for four.
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < bytes.size(); ++k) {
            value = value << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        text += value;
        i += length;
    }
    return text;
}

// Damaged boxes and sizes can make any number; the content keeps to ones readers take.
std::string Number(double value) {
    constexpr double kLargest = 1e9;
    // Tiny values become plain 0, so they never print as -0.
    if (!std::isfinite(value) || std::abs(value) < 0.0005) {
        value = 0;
    }
    value = std::clamp(value, -kLargest, kLargest);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string result = text;
    // Three decimals, with trailing zeros and a bare point removed: 12.5 prints 12.5, 12.0 prints
    // 12, 0.00049 prints 0, and 2e9 is clamped to 1000000000.
    result.erase(result.find_last_not_of('0') + 1);
    if (result.back() == '.') {
        result.pop_back();
    }
    return result;
}

// The codes as a literal string; bytes outside printable ASCII as octal escapes.
std::string Literal(std::string_view codes) {
    // Example: the codes a) followed by byte 0x80 give (a\)\200).
    std::string text = "(";
    for (char c : codes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 32 || byte > 126) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text + ")";
}

// The component count picks the colour space: 1 grey, 3 RGB, 4 CMYK. Any other count, an empty
// list included, gives an empty string, which Frame reads as no colour.
std::string ColourOperator(const std::vector<double>& colour, bool stroke) {
    std::string text;
    for (double component : colour) {
        text += Number(component) + ' ';
    }
    switch (colour.size()) {
        case 1:
            return text + (stroke ? "G" : "g");
        case 3:
            return text + (stroke ? "RG" : "rg");
        case 4:
            return text + (stroke ? "K" : "k");
        default:
            return std::string();
    }
}

// The result always has at least one paragraph, so callers may read front() even for an empty
// value.
std::vector<std::u32string> Paragraphs(std::u32string_view value, bool multiline) {
    std::vector<std::u32string> paragraphs(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char32_t c = value[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                ++i;
            }
            if (multiline) {
                paragraphs.emplace_back();
            } else {
                // A single-line field shows a break as a blank; tabs become blanks in both kinds
                // of field.
                paragraphs.back() += U' ';
            }
        } else {
            paragraphs.back() += c == '\t' ? U' ' : c;
        }
    }
    return paragraphs;
}

// Quadding 1 centres on the whole width and ignores the inset; 2 aligns right inside the inset;
// any other value aligns left at the inset.
double LineX(double width, double textWidth, double inset, int32_t quadding) {
    switch (quadding) {
        case 1:
            return (width - textWidth) / 2;
        case 2:
            return width - inset - textWidth;
        default:
            return inset;
    }
}

// The baseline that centres a line of the font between `bottom` and `bottom + height`.
double CentredBaseline(const TAppearanceFont& font, double size, double bottom, double height) {
    // Example: ascent 718, descent -207, size 10, bottom 1 and height 20 give a band of 9.25 and a
    // baseline of 1 + 5.375 + 2.07 = 8.445.
    const double band = (font.Ascent() - font.Descent()) * size / 1000;
    return bottom + (height - band) / 2 - font.Descent() * size / 1000;
}

std::string ShowAt(double x, double y, std::string_view codes) {
    // Tm sets the text matrix outright, so each call places its text independently of the one
    // before.
    return "1 0 0 1 " + Number(x) + ' ' + Number(y) + " Tm " + Literal(codes) + " Tj\n";
}

// The clip to the inside of the frame, that text never paints over it.
std::string ClipInside(const TWidgetFrame& frame) {
    // The rectangle starts at the border width and is twice that narrower and lower; its sizes are
    // never negative.
    const double b = frame.borderWidth;
    return Number(b) + ' ' + Number(b) + ' ' + Number(std::max(0.0, frame.ContentWidth() - 2 * b)) +
           ' ' + Number(std::max(0.0, frame.ContentHeight() - 2 * b)) + " re W n\n";
}

}  // namespace

std::u32string DecodeTextString(std::string_view bytes) {
    // A FE FF mark selects UTF-16 and EF BB BF selects UTF-8, and the mark itself is not returned.
    // Anything else is PDFDocEncoding, one character per byte.
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        return DecodeUtf16(bytes.substr(2));
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return DecodeUtf8(bytes.substr(3));
    }
    std::u32string text;
    for (char c : bytes) {
        text += PdfDocCharacter(static_cast<unsigned char>(c));
    }
    return text;
}

// Encodes each code point by range into one to four bytes.
std::string ToUtf8(std::u32string_view text) {
    std::string utf8;
    for (char32_t c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | c >> 12);
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | c >> 18);
            utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

void TAppearanceFont::SetCodeName(uint8_t code, std::string_view glyphName) {
    // An empty glyph name leaves the code with character 0.
    characters_[code] = glyphName.empty() ? 0 : UnicodeOfGlyph(glyphName);
}

TAppearanceFont TAppearanceFont::FromDictionary(const TPDFDictionary& font,
                                                const Resolver& resolve) {
    TAppearanceFont result;
    auto* subtype = As<TPDFName>(resolve(font.GetValue("Subtype")));
    auto* baseFont = As<TPDFName>(resolve(font.GetValue("BaseFont")));
    // Composite fonts take codes of more than one byte, which these fields are not drawn in.
    if (subtype != nullptr && subtype->Value == "Type0") {
        // The font comes back with nothing read from the dictionary.
        return result;
    }
    const TStandardFontMetrics* metrics =
        baseFont != nullptr ? TStandardFontMetrics::Find(baseFont->Value) : nullptr;
    std::array<std::string_view, 256> names{};
    TPDFObject* encoding = resolve(font.GetValue("Encoding"));
    auto* differences = As<TPDFDictionary>(encoding);
    // Encoding may be a name, or a dictionary whose BaseEncoding gives the name. With neither,
    // TrueType fonts default to WinAnsiEncoding and all others to StandardEncoding.
    auto* baseName = As<TPDFName>(
        differences != nullptr ? resolve(differences->GetValue("BaseEncoding")) : encoding);
    std::string_view base = baseName != nullptr ? std::string_view(baseName->Value) : "";
    if (base.empty()) {
        base = subtype != nullptr && subtype->Value == "TrueType" ? "WinAnsiEncoding"
                                                                  : "StandardEncoding";
    }
    // A symbolic standard font maps each code to the character of the same number and ignores
    // Encoding and Differences.
    const bool symbolic = metrics != nullptr && metrics->Symbolic();
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<uint8_t>(code);
        if (symbolic) {
            result.characters_[byte] = byte;
            continue;
        }
        if (base == "WinAnsiEncoding") {
            names[byte] = WinAnsiGlyphName(byte);
        } else if (base == "StandardEncoding") {
            names[byte] = StandardGlyphName(byte);
        } else if (code >= 32 && code < 127) {
            // Other encodings agree with WinAnsi on the letters, digits and punctuation.
            names[byte] = WinAnsiGlyphName(byte);
        }
    }
    auto* list = differences != nullptr
                     ? As<TPDFArray>(resolve(differences->GetValue("Differences")))
                     : nullptr;
    if (list != nullptr && !symbolic) {
        // A number sets the next code, and each name fills that code and moves on: [32 /space /a
        // 65 /A] sets 32, 33 and 65. Names before any number, or past 255, are skipped.
        int32_t code = -1;
        for (int32_t i = 0; i < list->Count(); ++i) {
            TPDFObject* item = resolve(list->Item(i));
            if (auto* number = As<TPDFNumeric>(item)) {
                code = number->AsInteger();
            } else if (auto* name = As<TPDFName>(item);
                       name != nullptr && code >= 0 && code < 256) {
                names[static_cast<size_t>(code++)] = name->Value;
            }
        }
    }
    if (!symbolic) {
        for (int code = 0; code < 256; ++code) {
            result.SetCodeName(static_cast<uint8_t>(code), names[static_cast<size_t>(code)]);
        }
    }
    auto* widths = As<TPDFArray>(resolve(font.GetValue("Widths")));
    auto* firstChar = As<TPDFNumeric>(resolve(font.GetValue("FirstChar")));
    if (widths != nullptr) {
        // Widths lists codes from FirstChar, or from 0 when it is absent. Entries for codes
        // outside 0..255 are skipped, and a listed code counts as having a width even when the
        // width is 0.
        const int64_t first = firstChar != nullptr ? firstChar->AsInteger() : 0;
        for (int32_t i = 0; i < widths->Count() && first + i < 256; ++i) {
            auto* width = As<TPDFNumeric>(resolve(widths->Item(i)));
            const int64_t code = first + i;
            if (width != nullptr && code >= 0 && code < 256) {
                result.widths_[static_cast<size_t>(code)] = width->Value;
                result.hasWidth_[static_cast<size_t>(code)] = true;
            }
        }
    } else if (metrics != nullptr) {
        for (int code = 0; code < 256; ++code) {
            const auto byte = static_cast<uint8_t>(code);
            // Without Widths, a standard font's metrics supply them: by code for symbolic fonts,
            // by glyph name for the rest. A width of 0 leaves the code without a width, so Encode
            // will not pick it.
            const int32_t width =
                symbolic ? metrics->CodeWidth(byte) : metrics->GlyphWidth(names[byte]);
            result.widths_[byte] = width;
            result.hasWidth_[byte] = width > 0;
        }
    }
    if (auto* descriptor = As<TPDFDictionary>(resolve(font.GetValue("FontDescriptor")))) {
        auto* ascent = As<TPDFNumeric>(resolve(descriptor->GetValue("Ascent")));
        auto* descent = As<TPDFNumeric>(resolve(descriptor->GetValue("Descent")));
        // The descriptor's metrics replace the defaults only when ascent is positive, descent is
        // not positive and their span is under 3000.
        if (ascent != nullptr && descent != nullptr && ascent->Value > 0 && descent->Value <= 0 &&
            ascent->Value - descent->Value < 3000) {
            result.ascent_ = ascent->Value;
            result.descent_ = descent->Value;
        }
    }
    return result;
}

std::optional<TAppearanceFont> TAppearanceFont::Standard(std::string_view baseFont, bool winAnsi) {
    if (TStandardFontMetrics::Find(baseFont) == nullptr) {
        return std::nullopt;
    }
    // The dictionary lives in a local store only for this call; the result holds just characters
    // and numbers taken from it.
    TPDFStructure store;
    TPDFDictionary& font = store.NewDictionary();
    font.Add("Subtype", store.NewName("Type1"));
    font.Add("BaseFont", store.NewName(std::string(baseFont)));
    if (winAnsi) {
        font.Add("Encoding", store.NewName("WinAnsiEncoding"));
    }
    // The objects are direct, so the resolver returns each one as it is.
    return FromDictionary(font, [](TPDFObject* object) { return object; });
}

std::optional<std::string> TAppearanceFont::Encode(std::u32string_view text) const {
    std::string codes;
    codes.reserve(text.size());
    for (char32_t c : text) {
        bool found = false;
        // A no-break space falls back to a plain blank when the font has no code for it; for other
        // characters the second try repeats the first.
        for (const char32_t wanted : {c, c == 0xA0 ? char32_t{' '} : c}) {
            // Code 0 is never used. Of several codes with the wanted character and a width, the
            // lowest wins.
            for (size_t code = 1; code < 256 && !found; ++code) {
                if (characters_[code] == wanted && hasWidth_[code]) {
                    codes += static_cast<char>(code);
                    found = true;
                }
            }
        }
        if (!found) {
            // One unencodable character fails the whole text.
            return std::nullopt;
        }
    }
    return codes;
}

double TAppearanceFont::Width(std::string_view codes) const {
    // The sum is in thousandths of the font size; callers scale it by size / 1000.
    double width = 0;
    for (char c : codes) {
        width += widths_[static_cast<unsigned char>(c)];
    }
    return width;
}

TDefaultAppearance TDefaultAppearance::Parse(std::string_view text) {
    TDefaultAppearance da;
    std::vector<std::string> operands;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        // A token ends at whitespace or at a slash, so 0 g/Helv splits g from /Helv. A token is
        // never empty, since it runs at least one past i.
        size_t end = i + 1;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
               text[end] != '/') {
            ++end;
        }
        // Trailing whitespace ends the loop without a token.
        if (i >= text.size()) {
            break;
        }
        std::string token(text.substr(i, end - i));
        i = end;
        // A token starting with a letter or a quote is an operator; anything else is an operand
        // that waits for its operator.
        const bool isOperator = std::isalpha(static_cast<unsigned char>(token[0])) ||
                                token[0] == '\'' || token[0] == '"';
        if (!isOperator) {
            operands.push_back(std::move(token));
            continue;
        }
        // Tf with a name as its second-to-last operand sets the font and size. Every other
        // operator is kept with its operands in rest, in order. Example: /Helv 12 Tf 0 g gives
        // Helv, 12 and 0 g.
        if (token == "Tf" && operands.size() >= 2 && operands[operands.size() - 2][0] == '/') {
            da.fontName = operands[operands.size() - 2].substr(1);
            da.fontSize = std::atof(operands.back().c_str());
            // An unreadable, infinite or negative size becomes 0, which asks for automatic sizing.
            if (!std::isfinite(da.fontSize) || da.fontSize < 0) {
                da.fontSize = 0;
            }
        } else {
            for (const std::string& operand : operands) {
                da.rest += operand + ' ';
            }
            da.rest += token + ' ';
        }
        operands.clear();
    }
    if (!da.rest.empty()) {
        da.rest.pop_back();
    }
    return da;
}

std::string TDefaultAppearance::WithSize(double size) const {
    // Rebuilds the string with the chosen size, the font operator first and the other operators
    // after it.
    std::string text = "/" + fontName + ' ' + Number(size) + " Tf";
    return rest.empty() ? text : text + ' ' + rest;
}

double TWidgetFrame::ContentWidth() const {
    // Rotations of 90 and 270 swap the sides, so content is laid out in the unrotated box.
    return rotation % 180 == 0 ? width : height;
}

double TWidgetFrame::ContentHeight() const {
    return rotation % 180 == 0 ? height : width;
}

std::array<double, 4> TWidgetFrame::BBox() const {
    return {0, 0, ContentWidth(), ContentHeight()};
}

std::array<double, 6> TWidgetFrame::Matrix() const {
    const double w = ContentWidth();
    const double h = ContentHeight();
    // Maps the content box onto the widget. At 90 the point (x, y) goes to (h - y, x), so the
    // corner (w, h) lands at (0, w) and the box fills the widget rectangle.
    switch (rotation) {
        case 90:
            return {0, 1, -1, 0, h, 0};
        case 180:
            return {-1, 0, 0, -1, w, h};
        case 270:
            return {0, -1, 1, 0, 0, w};
        default:
            return {1, 0, 0, 1, 0, 0};
    }
}

std::string TWidgetFrame::Frame() const {
    const double w = ContentWidth();
    const double h = ContentHeight();
    std::string text;
    // The background fills the whole box before the border is drawn.
    if (const std::string fill = ColourOperator(backgroundColour, false); !fill.empty()) {
        text += fill + "\n0 0 " + Number(w) + ' ' + Number(h) + " re f\n";
    }
    const std::string stroke = ColourOperator(borderColour, true);
    // No border is drawn without a colour or with zero width.
    if (stroke.empty() || borderWidth <= 0) {
        return text;
    }
    const double b = borderWidth;
    text += stroke + '\n' + Number(b) + " w\n";
    // Style U draws only an underline, set half the width up so its stroke stays inside the box.
    if (borderStyle == 'U') {
        return text + "0 " + Number(b / 2) + " m " + Number(w) + ' ' + Number(b / 2) + " l S\n";
    }
    if (borderStyle == 'D') {
        text += "[3] 0 d\n";
    }
    // The rectangle is inset by half the width, so the stroke's outer edge meets the box edge; a
    // dashed border resets the dash afterwards.
    text +=
        Number(b / 2) + ' ' + Number(b / 2) + ' ' + Number(w - b) + ' ' + Number(h - b) + " re S\n";
    return borderStyle == 'D' ? text + "[] 0 d\n" : text;
}

// Text that fits exactly must fit on every processor: the 32-bit build computes widths with
// more precision than it stores, and a sum of exact widths can come out a hair too wide.
constexpr double kFitTolerance = 1e-6;

std::vector<std::string> WrapLines(std::string_view codes, const TAppearanceFont& font,
                                   double fontSize, double maxWidth) {
    // Greedy wrapping: each line takes codes until the next would pass maxWidth, then breaks at
    // the line's last blank if there is one after its start. Example with glyphs 5 wide and
    // maxWidth 17: ab cd stops at c, breaks at the blank and gives ab and cd.
    std::vector<std::string> lines;
    const double scale = fontSize / 1000;
    size_t start = 0;
    // An empty text still yields one empty line.
    while (start < codes.size() || lines.empty()) {
        double width = 0;
        size_t lastBlank = std::string_view::npos;
        size_t i = start;
        for (; i < codes.size(); ++i) {
            const double advance = font.CodeWidth(static_cast<unsigned char>(codes[i])) * scale;
            // The first code of a line is always taken, so a glyph wider than the box gets a line
            // of its own and the loop still advances.
            if (width + advance > maxWidth + kFitTolerance && i > start) {
                break;
            }
            width += advance;
            if (codes[i] == ' ') {
                lastBlank = i;
            }
        }
        if (i >= codes.size()) {
            lines.emplace_back(codes.substr(start));
            break;
        }
        size_t end = i;
        if (codes[i] != ' ' && lastBlank != std::string_view::npos && lastBlank > start) {
            end = lastBlank;
        }
        // The blanks at a break belong to neither line.
        size_t last = end;
        while (last > start && codes[last - 1] == ' ') {
            --last;
        }
        lines.emplace_back(codes.substr(start, last - start));
        // The next line starts after the blanks at the break.
        start = end;
        while (start < codes.size() && codes[start] == ' ') {
            ++start;
        }
    }
    return lines;
}

std::vector<double> CombPositions(std::string_view codes, const TAppearanceFont& font,
                                  double fontSize, double boxWidth, int32_t cells) {
    std::vector<double> positions;
    if (cells <= 0) {
        return positions;
    }
    // Each code is centred in its own cell, and codes beyond the cell count are not placed.
    // Example: width 100 and 5 cells make cells 20 wide, so a glyph 6 wide at i = 2 starts at 47.
    const double cell = boxWidth / cells;
    for (size_t i = 0; i < codes.size() && i < static_cast<size_t>(cells); ++i) {
        const double advance =
            font.CodeWidth(static_cast<unsigned char>(codes[i])) * fontSize / 1000;
        positions.push_back(static_cast<double>(i) * cell + (cell - advance) / 2);
    }
    return positions;
}

double AutoFontSize(const std::vector<std::string>& paragraphs, const TAppearanceFont& font,
                    bool multiline, double boxWidth, double boxHeight) {
    if (multiline) {
        // Tries 12, 11.5 and so on down to 4.5 until the wrapped lines times size times line
        // spacing fit the height; if none fits, returns 4.
        for (double size = kLargestAutoSize; size > kSmallestAutoSize; size -= 0.5) {
            size_t lines = 0;
            for (const std::string& paragraph : paragraphs) {
                lines += WrapLines(paragraph, font, size, boxWidth).size();
            }
            if (static_cast<double>(lines) * size * kLineSpacing <= boxHeight + kFitTolerance) {
                return size;
            }
        }
        return kSmallestAutoSize;
    }
    // A single line takes the size whose ascent-to-descent band fills the height, reduced so the
    // widest paragraph fits the width, and never below 1. Example: height 16 and a band of 1000
    // units give 16; a paragraph 5000 units wide in 60 points then gives 12.
    double size = boxHeight * 1000 / (font.Ascent() - font.Descent());
    double widest = 0;
    for (const std::string& paragraph : paragraphs) {
        widest = std::max(widest, font.Width(paragraph));
    }
    if (widest * size / 1000 > boxWidth + kFitTolerance && widest > 0) {
        size = boxWidth * 1000 / widest;
    }
    return std::max(1.0, size);
}

std::optional<std::string> DrawTextField(const TWidgetFrame& frame, const TDefaultAppearance& da,
                                         const TAppearanceFont& font, std::u32string_view value,
                                         const TTextLayout& layout) {
    std::u32string shown(value);
    if (layout.password) {
        // Masking keeps line breaks. It uses a bullet only when the font can encode one, and an
        // asterisk otherwise.
        const bool bullet = font.Encode(std::u32string(1, kBullet)).has_value();
        for (char32_t& c : shown) {
            if (c != '\r' && c != '\n') {
                c = bullet ? kBullet : U'*';
            }
        }
    }
    // Comb layout applies only to single-line fields and uses the first paragraph.
    const bool comb = layout.combCells > 0 && !layout.multiline;
    std::vector<std::string> paragraphs;
    for (const std::u32string& paragraph : Paragraphs(shown, layout.multiline)) {
        std::optional<std::string> codes = font.Encode(paragraph);
        if (!codes) {
            return std::nullopt;
        }
        paragraphs.push_back(std::move(*codes));
    }
    const double w = frame.ContentWidth();
    const double h = frame.ContentHeight();
    const double b = frame.borderWidth;
    // The side room is the border and the margin on each side.
    const double textWidth = std::max(0.0, w - 2 * b - 2 * kTextMargin);
    // Half the margin above the text and half below, as the box is seldom higher than a line.
    const double textHeight = std::max(0.0, h - 2 * b - kTextMargin);
    double size = da.fontSize;
    if (size <= 0) {
        if (comb) {
            double widest = 0;
            for (char c : paragraphs.front()) {
                widest = std::max(widest, font.CodeWidth(static_cast<unsigned char>(c)));
            }
            // The comb size fits the height, then is capped so the widest glyph fits a cell: width
            // 100, 10 cells and a widest glyph of 500 give 20.
            size = AutoFontSize({}, font, false, w, textHeight);
            if (widest > 0) {
                size = std::min(size, w / layout.combCells * 1000 / widest);
            }
        } else {
            size = AutoFontSize(paragraphs, font, layout.multiline, textWidth, textHeight);
        }
    }
    // The frame is painted before the clip is set, so only the text is clipped.
    std::string content =
        "/Tx BMC\nq\n" + frame.Frame() + ClipInside(frame) + "BT\n" + da.WithSize(size) + '\n';
    if (comb) {
        const std::string& codes = paragraphs.front();
        const std::vector<double> x = CombPositions(codes, font, size, w, layout.combCells);
        // Comb and single-line text centre vertically between the inner edges of the border,
        // without the margin.
        const double y = CentredBaseline(font, size, b, h - 2 * b);
        for (size_t i = 0; i < x.size(); ++i) {
            content += ShowAt(x[i], y, codes.substr(i, 1));
        }
    } else if (layout.multiline) {
        const double spacing = size * kLineSpacing;
        // The first baseline sits one ascent below the top margin: height 50, border 1, size 10
        // and ascent 718 give 39.82, and each further line is 11.5 lower. Lines below the box are
        // still written but fall outside the clip.
        double y = h - b - kTextMargin - font.Ascent() * size / 1000;
        for (const std::string& paragraph : paragraphs) {
            for (const std::string& line : WrapLines(paragraph, font, size, textWidth)) {
                const double x =
                    LineX(w, font.Width(line) * size / 1000, b + kTextMargin, layout.quadding);
                content += ShowAt(x, y, line);
                y -= spacing;
            }
        }
    } else {
        const std::string& line = paragraphs.front();
        const double x = LineX(w, font.Width(line) * size / 1000, b + kTextMargin, layout.quadding);
        content += ShowAt(x, CentredBaseline(font, size, b, h - 2 * b), line);
    }
    return content + "ET\nQ\nEMC\n";
}

std::optional<std::string> DrawListBox(const TWidgetFrame& frame, const TDefaultAppearance& da,
                                       const TAppearanceFont& font,
                                       const std::vector<std::u32string>& options,
                                       const std::vector<bool>& selected, int32_t topIndex,
                                       int32_t quadding) {
    // A list with size 0 uses a fixed size instead of fitting one.
    const double size = da.fontSize > 0 ? da.fontSize : kListFontSize;
    const double w = frame.ContentWidth();
    const double h = frame.ContentHeight();
    const double b = frame.borderWidth;
    const double row = size * kLineSpacing;
    std::string highlights;
    std::string text;
    double top = h - b;
    // Rows run downward from topIndex, with a negative index counted as 0, one line spacing each,
    // until a row's top reaches the border.
    for (size_t k = static_cast<size_t>(std::max(0, topIndex)); k < options.size() && top > b;
         ++k, top -= row) {
        std::optional<std::string> codes = font.Encode(options[k]);
        if (!codes) {
            return std::nullopt;
        }
        // Options beyond the selection flags count as unselected.
        if (k < selected.size() && selected[k]) {
            highlights += Number(b) + ' ' + Number(top - row) + ' ' + Number(w - 2 * b) + ' ' +
                          Number(row) + " re f\n";
        }
        const double x = LineX(w, font.Width(*codes) * size / 1000, b + kTextMargin, quadding);
        text += ShowAt(x, CentredBaseline(font, size, top - row, row), *codes);
    }
    // Highlights are painted inside the clip and before the text, so the text stays on top.
    std::string content = "/Tx BMC\nq\n" + frame.Frame() + ClipInside(frame);
    if (!highlights.empty()) {
        content += std::string(kHighlight) + '\n' + highlights;
    }
    return content + "BT\n" + da.WithSize(size) + '\n' + text + "ET\nQ\nEMC\n";
}

std::string DrawButtonSymbol(const TWidgetFrame& frame, const TDefaultAppearance& da,
                             std::string_view fontName, char symbol) {
    const TStandardFontMetrics* zapf = TStandardFontMetrics::Find("ZapfDingbats");
    const auto code = static_cast<uint8_t>(symbol);
    // A symbol whose width in the metrics is 0 takes a fixed advance instead.
    const double advance = zapf->CodeWidth(code) > 0 ? zapf->CodeWidth(code) : 846;
    const double w = frame.ContentWidth();
    const double h = frame.ContentHeight();
    const double inner = 2 * frame.borderWidth + 2 * kTextMargin;
    double size = da.fontSize;
    if (size <= 0) {
        // An automatic size fits the symbol's height and advance into the box less border and
        // margin, and is at least 1. A 20 by 20 box with border 1 and an advance of 800 gives
        // min(19.86, 17.5) = 17.5.
        size = std::max(1.0,
                        std::min((h - inner) * 1000 / kSymbolHeight, (w - inner) * 1000 / advance));
    }
    // The symbol is centred by its advance and its fixed height.
    const double x = (w - advance * size / 1000) / 2;
    const double y = (h - kSymbolHeight * size / 1000) / 2;
    std::string content =
        "q\n" + frame.Frame() + "BT\n/" + std::string(fontName) + ' ' + Number(size) + " Tf";
    if (!da.rest.empty()) {
        content += ' ' + da.rest;
    }
    return content + '\n' + ShowAt(x, y, std::string_view(&symbol, 1)) + "ET\nQ\n";
}

}  // namespace foldant
