#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/objects/pdf_objects.h"

namespace foldant {

// Draws the look of a form field from its value, as a reader would when a form asks it to:
// the content of the field's normal appearance stream. Only what the content needs is here;
// which fields are drawn, and where the streams go, is the document's business.

// A text string of a PDF file (UTF-16 with its byte order mark, UTF-8 with its mark, or
// PDFDocEncoding) as characters.
std::u32string DecodeTextString(std::string_view bytes);
// The characters as UTF-8, for names shown to people.
std::string ToUtf8(std::u32string_view text);

// The font a field is drawn in: which code each character takes, and how wide each code is.
class TAppearanceFont {
  public:
    // Resolves a reference to the object it names.
    using Resolver = std::function<TPDFObject*(TPDFObject*)>;

    // From a font dictionary; a font without a code or a width for something is still made, and
    // Encode or Width then say so.
    static TAppearanceFont FromDictionary(const TPDFDictionary& font, const Resolver& resolve);
    // A standard font under its own base encoding (WinAnsi when `winAnsi`); none for others.
    static std::optional<TAppearanceFont> Standard(std::string_view baseFont, bool winAnsi);

    // The text in the font's codes; none when a character has no code or its code no width.
    std::optional<std::string> Encode(std::u32string_view text) const;
    // The width of the codes in thousandths of the font size.
    double Width(std::string_view codes) const;
    double CodeWidth(unsigned char code) const { return widths_[code]; }
    // Thousandths of the font size above and below the baseline (the descent is negative).
    double Ascent() const { return ascent_; }
    double Descent() const { return descent_; }

  private:
    void SetCodeName(uint8_t code, std::string_view glyphName);

    std::array<char32_t, 256> characters_{};
    std::array<double, 256> widths_{};
    std::array<bool, 256> hasWidth_{};
    double ascent_ = 800;
    double descent_ = -200;
};

// The field's default appearance string ("/Helv 0 Tf 0 g"): the font resource, its size (0 asks
// for the size that fits) and the rest as written, colour operators included.
struct TDefaultAppearance {
    std::string fontName;
    double fontSize = 0;
    // The operators other than Tf, in their order.
    std::string rest;

    static TDefaultAppearance Parse(std::string_view text);
    // The operators with Tf at `size`.
    std::string WithSize(double size) const;
};

// The widget's box and frame.
struct TWidgetFrame {
    double width = 0;
    double height = 0;
    // Degrees, counter-clockwise: 0, 90, 180 or 270.
    int32_t rotation = 0;
    // Colour components: none is transparent, 1 grey, 3 RGB, 4 CMYK.
    std::vector<double> borderColour;
    std::vector<double> backgroundColour;
    double borderWidth = 1;
    // The border style's initial: S solid, D dashed, B beveled, I inset, U underline.
    char borderStyle = 'S';

    // The size of the box the content is laid out in: width and height swap when rotated.
    double ContentWidth() const;
    double ContentHeight() const;
    // The stream's bounding box and matrix.
    std::array<double, 4> BBox() const;
    std::array<double, 6> Matrix() const;
    // Background and border, each only when it has a colour.
    std::string Frame() const;
};

// How a text field lays out its value.
struct TTextLayout {
    // 0 left, 1 centred, 2 right.
    int32_t quadding = 0;
    bool multiline = false;
    bool password = false;
    // The number of comb cells; 0 for an ordinary field.
    int32_t combCells = 0;
};

// The lines of `codes` that fit `maxWidth` at `fontSize`: broken after the last blank that fits,
// or inside a word longer than a line. `codes` holds no line breaks.
std::vector<std::string> WrapLines(std::string_view codes, const TAppearanceFont& font,
                                   double fontSize, double maxWidth);
// Where each code of a comb field starts: centred in its cell of the box's width.
std::vector<double> CombPositions(std::string_view codes, const TAppearanceFont& font,
                                  double fontSize, double boxWidth, int32_t cells);
// The size that a size of 0 stands for: a single line as high as the box allows, made smaller
// until the text fits its width; lines broken at the box's width, the largest of 12 down to 4 in
// half steps whose lines all fit its height.
double AutoFontSize(const std::vector<std::string>& paragraphs, const TAppearanceFont& font,
                    bool multiline, double boxWidth, double boxHeight);

// The content of a text field's or a combo box's appearance; none when the value cannot be
// written in the font.
std::optional<std::string> DrawTextField(const TWidgetFrame& frame, const TDefaultAppearance& da,
                                         const TAppearanceFont& font, std::u32string_view value,
                                         const TTextLayout& layout);
// The content of a list box: the options from `topIndex` on, the selected ones on a highlight.
std::optional<std::string> DrawListBox(const TWidgetFrame& frame, const TDefaultAppearance& da,
                                       const TAppearanceFont& font,
                                       const std::vector<std::u32string>& options,
                                       const std::vector<bool>& selected, int32_t topIndex,
                                       int32_t quadding);
// The content of a check box's or radio button's on state: the ZapfDingbats symbol `symbol`
// (the caption's first byte) in the colour of `da`, drawn under the font resource `fontName`.
std::string DrawButtonSymbol(const TWidgetFrame& frame, const TDefaultAppearance& da,
                             std::string_view fontName, char symbol);

}  // namespace foldant
