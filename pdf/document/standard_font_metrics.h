#pragma once

#include <cstdint>
#include <string_view>

namespace foldant {

// The glyph widths of the standard fourteen fonts, which a reader has without the file naming
// them, so fields in those fonts can be measured when their font dictionary has no widths. The
// widths are thousandths of the font size.
class TStandardFontMetrics {
  public:
    // The metrics of a standard font by its base font name, also under the names office
    // programs give the same faces (Arial, Times New Roman, Courier New) and with a subset
    // prefix; none for any other font.
    static const TStandardFontMetrics* Find(std::string_view baseFont);

    // Symbol and ZapfDingbats: their codes name their own glyphs, whatever the text says.
    bool Symbolic() const { return codeWidths_ != nullptr; }
    // The width of a Latin glyph by its name; 0 when the font has no such glyph.
    int32_t GlyphWidth(std::string_view glyphName) const;
    // The width of a code of a symbolic font's own encoding; 0 when it shows nothing.
    int32_t CodeWidth(uint8_t code) const;

    constexpr TStandardFontMetrics(const uint16_t* latinWidths, const uint16_t* codeWidths)
        : latinWidths_(latinWidths), codeWidths_(codeWidths) {}

  private:
    const uint16_t* latinWidths_;
    const uint16_t* codeWidths_;
};

// The Latin glyphs a standard font holds: their names, what they stand for, and where WinAnsi
// and Standard encoding put them.
std::string_view WinAnsiGlyphName(uint8_t code);
std::string_view StandardGlyphName(uint8_t code);
// The character a glyph name stands for ("adieresis" is U+00E4, "uni20AC" U+20AC); 0 when none.
char32_t UnicodeOfGlyph(std::string_view glyphName);

}  // namespace foldant
