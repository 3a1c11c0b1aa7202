/*
 * Tests the field-appearance helpers apart from any document. Fonts are built from a standard name
 * or a parsed font dictionary; they encode text to byte codes and measure those codes in
 * thousandths of the font size. WrapLines, CombPositions and AutoFontSize lay text out in a box.
 * TDefaultAppearance parses a default appearance string and rewrites its size. DrawTextField and
 * DrawListBox turn a TWidgetFrame and a value into content-stream text, or into none when the
 * value cannot be written.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/document/field_appearance.h"
#include "pdf/document/standard_font_metrics.h"

// The drawing of field looks on its own: measuring, breaking lines, comb cells and the size that
// fits, with the standard fonts' published widths (Helvetica "H" 722, "e" 556, "l" 222, "o" 556;
// Times "H" 722, "e" 444, "l" 278, "o" 500; Courier 600 throughout).

namespace foldant {
namespace {

// A failed lookup records a test failure but returns a default font, so the test keeps running.
TAppearanceFont StandardFont(const char* name, bool winAnsi = true) {
    std::optional<TAppearanceFont> font = TAppearanceFont::Standard(name, winAnsi);
    EXPECT_TRUE(font.has_value()) << name;
    return font.value_or(TAppearanceFont());
}

// The resolver passed returns each object unchanged, because the parsed text holds no indirect
// references.
TAppearanceFont FontFrom(const std::string& text) {
    TPDFStructure store;
    auto* dictionary = As<TPDFDictionary>(&store.Parse(text));
    EXPECT_NE(dictionary, nullptr);
    return TAppearanceFont::FromDictionary(*dictionary, [](TPDFObject* object) { return object; });
}

// Gives -1 when the text cannot be encoded, after recording the failure.
double WidthOf(const TAppearanceFont& font, std::u32string_view text) {
    std::optional<std::string> codes = font.Encode(text);
    EXPECT_TRUE(codes.has_value());
    return codes ? font.Width(*codes) : -1;
}

TEST(FieldAppearanceFonts, StandardFontsMeasureWithTheirBuiltInWidths) {
    // 722 + 556 + 222 + 222 + 556 = 2278.
    EXPECT_EQ(WidthOf(StandardFont("Helvetica"), U"Hello"), 722 + 556 + 222 + 222 + 556);
    EXPECT_EQ(WidthOf(StandardFont("Times-Roman"), U"Hello"), 722 + 444 + 278 + 278 + 500);
    EXPECT_EQ(WidthOf(StandardFont("Courier-Bold"), U"Hello"), 5 * 600);
    // Office programs name the same faces their own way.
    EXPECT_EQ(WidthOf(StandardFont("Arial,Bold"), U"l"),
              WidthOf(StandardFont("Helvetica-Bold"), U"l"));
    EXPECT_NE(WidthOf(StandardFont("Helvetica-Bold"), U"l"),
              WidthOf(StandardFont("Helvetica"), U"l"));
    // ä is encoded in WinAnsi and measured at 556.
    EXPECT_EQ(WidthOf(StandardFont("Helvetica"), U"\u00E4"), 556);
    EXPECT_FALSE(TAppearanceFont::Standard("MyriadPro-Regular", true).has_value());
}

TEST(FieldAppearanceFonts, TextIsWrittenInTheFontsEncoding) {
    const TAppearanceFont winAnsi = StandardFont("Helvetica", true);
    const TAppearanceFont standard = StandardFont("Helvetica", false);
    // In WinAnsi, ä is 0xE4, the right quote is 0x92 and the euro is 0x80.
    EXPECT_EQ(winAnsi.Encode(U"\u00E4\u2019\u20AC"), std::string("\xE4\x92\x80"));
    // Standard encoding has the right quote where WinAnsi has the straight one, and no umlauts.
    EXPECT_EQ(standard.Encode(U"\u2019"), std::string("'"));
    EXPECT_FALSE(standard.Encode(U"\u00E4").has_value());
    const TAppearanceFont differences = FontFrom(
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding "
        "/Differences [65 /Euro /adieresis] >> >>");
    // The Differences array starting at 65 names code 65 Euro and code 66 adieresis, so the euro
    // and ä encode as A and B.
    EXPECT_EQ(differences.Encode(U"\u20AC\u00E4"), std::string("AB"));
    // A character with no code in the encoding makes Encode give no value rather than dropping the
    // character.
    EXPECT_FALSE(differences.Encode(U"\u4E2D").has_value());
    // Symbol fonts take the codes as they are.
    EXPECT_EQ(StandardFont("ZapfDingbats").Encode(U"4"), std::string("4"));
}

TEST(FieldAppearanceFonts, AFontsOwnWidthsCountAndAFontWithoutAnyCannotWrite) {
    const TAppearanceFont own = FontFrom(
        "<< /Subtype /TrueType /BaseFont /Helvetica /FirstChar 65 /Widths [500 700] /Encoding "
        "/WinAnsiEncoding >>");
    // FirstChar 65 gives A a width of 500 and B 700, so ABA is 500 + 700 + 500 = 1700.
    EXPECT_EQ(WidthOf(own, U"ABA"), 1700);
    // C is code 67, past the two widths given, so it cannot be written.
    EXPECT_FALSE(own.Encode(U"C").has_value());
    const TAppearanceFont unknown =
        FontFrom("<< /Subtype /TrueType /BaseFont /MyriadPro /Encoding /WinAnsiEncoding >>");
    // A base font with no built-in widths and no /Widths array leaves every character unmeasured.
    EXPECT_FALSE(unknown.Encode(U"a").has_value());
    // First codes at the int32 limit and a negative Differences index must end in no encoding
    // rather than in wrapped numbers.
    const TAppearanceFont hostile = FontFrom(
        "<< /Subtype /TrueType /FirstChar 2147483647 /Widths [500 500] /Encoding << "
        "/Differences [2147483647 /a /b -5 /c] >> >>");
    EXPECT_FALSE(hostile.Encode(U"a").has_value());
    const TAppearanceFont composite =
        FontFrom("<< /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H >>");
    // A composite Type0 font is refused even though its base font is a standard one.
    EXPECT_FALSE(composite.Encode(U"a").has_value());
}

TEST(FieldAppearanceText, TextStringsDecodeFromEachEncoding) {
    // FE FF marks UTF-16BE, and the pair D83D DE00 combines into U+1F600.
    EXPECT_EQ(DecodeTextString(std::string("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00", 8)), U"A\U0001F600");
    // EF BB BF marks UTF-8.
    EXPECT_EQ(DecodeTextString("\xEF\xBB\xBF\xC3\xA4\xE2\x82\xAC"), U"\u00E4\u20AC");
    // Without a mark, bytes are read as PDFDocEncoding: 0x80 is a bullet, 0xA0 the euro and 0xE4
    // ä.
    EXPECT_EQ(DecodeTextString("a\x80\xA0\xE4"), U"a\u2022\u20AC\u00E4");
    EXPECT_EQ(ToUtf8(U"J\u00F6rg \u20AC"), "J\xC3\xB6rg \xE2\x82\xAC");
}

TEST(FieldAppearanceLayout, LinesBreakAtTheLastBlankThatFitsOrInsideALongWord) {
    const TAppearanceFont courier = StandardFont("Courier");
    // At size 10 every character is 6 wide.
    EXPECT_EQ(WrapLines("aaa bbb ccc", courier, 10, 45),
              (std::vector<std::string>{"aaa bbb", "ccc"}));
    EXPECT_EQ(WrapLines("aaa bbb ccc", courier, 10, 42),
              (std::vector<std::string>{"aaa bbb", "ccc"}));
    EXPECT_EQ(WrapLines("aaa bbb ccc", courier, 10, 41.9),
              (std::vector<std::string>{"aaa", "bbb", "ccc"}));
    // Width 30 holds 5 characters, and with no blank the word itself is split.
    EXPECT_EQ(WrapLines("abcdefghij", courier, 10, 30),
              (std::vector<std::string>{"abcde", "fghij"}));
    // The run of blanks at the break is dropped rather than carried to either line.
    EXPECT_EQ(WrapLines("aaa    bbb", courier, 10, 24), (std::vector<std::string>{"aaa", "bbb"}));
    // Empty text still yields one empty line.
    EXPECT_EQ(WrapLines("", courier, 10, 24), (std::vector<std::string>{""}));
    const TAppearanceFont helvetica = StandardFont("Helvetica");
    // "lll l" is 4 * 222 + 278 wide: at size 10 the blank still fits in 11.67, the next l not.
    EXPECT_EQ(WrapLines("lll lll", helvetica, 10, 11.67), (std::vector<std::string>{"lll", "lll"}));
}

TEST(FieldAppearanceLayout, CombCellsCentreEachCharacter) {
    const TAppearanceFont courier = StandardFont("Courier");
    // Each cell is 100 / 5 = 20 wide, and a Courier character at size 10 is 6 wide. It sits (20 -
    // 6) / 2 = 7 into its cell, so the positions are 7 and 27.
    EXPECT_EQ(CombPositions("AB", courier, 10, 100, 5), (std::vector<double>{7, 27}));
    // Characters beyond the cells are not placed.
    EXPECT_EQ(CombPositions("ABCD", courier, 10, 30, 2).size(), 2u);
    // With zero cells, nothing is placed.
    EXPECT_TRUE(CombPositions("AB", courier, 10, 30, 0).empty());
}

TEST(FieldAppearanceLayout, SizeZeroFitsTheBox) {
    const TAppearanceFont courier = StandardFont("Courier");
    // One line: as high as the box (ascent 800 and descent 200 make the line 1000), made
    // smaller until "abcd" (2400 wide at size 1000) fits the width.
    EXPECT_DOUBLE_EQ(AutoFontSize({"abcd"}, courier, false, 1000, 20), 20);
    // Width 48 limits the size to 48 / 2400 × 1000 = 20.
    EXPECT_DOUBLE_EQ(AutoFontSize({"abcd"}, courier, false, 48, 100), 20);
    // Several lines: 10 characters in a box 60 wide fit one line from size 10 down, two lines
    // above; two lines of 1.15 times the size do not fit a height of 20.
    EXPECT_DOUBLE_EQ(AutoFontSize({"aaaaaaaaaa"}, courier, true, 60, 30), 12);
    EXPECT_DOUBLE_EQ(AutoFontSize({"aaaaaaaaaa"}, courier, true, 60, 20), 10);
    // Even a box one unit high yields size 4 for four lines.
    EXPECT_DOUBLE_EQ(AutoFontSize({"aaaaaaaaaa", "", "", ""}, courier, true, 60, 1), 4);
}

TEST(FieldAppearanceLayout, DefaultAppearanceKeepsItsColourAndTakesTheSize) {
    // Size 0 asks for the automatic size.
    const TDefaultAppearance helv = TDefaultAppearance::Parse("/Helv 0 Tf 0 g");
    EXPECT_EQ(helv.fontName, "Helv");
    EXPECT_EQ(helv.fontSize, 0);
    // WithSize swaps in the new size and keeps the colour operator after Tf.
    EXPECT_EQ(helv.WithSize(9.5), "/Helv 9.5 Tf 0 g");
    const TDefaultAppearance blue = TDefaultAppearance::Parse("0 0 1 rg /F1 11 Tf");
    EXPECT_EQ(blue.fontName, "F1");
    EXPECT_EQ(blue.fontSize, 11);
    // The font operator is moved before the colour operators, which are kept as written.
    EXPECT_EQ(blue.WithSize(12), "/F1 12 Tf 0 0 1 rg");
    // Without a Tf operator, the font name stays empty.
    EXPECT_TRUE(TDefaultAppearance::Parse("0 g").fontName.empty());
}

TEST(FieldAppearanceLayout, ARotatedBoxLaysOutAlongItsTurnedSides) {
    TWidgetFrame frame;
    frame.width = 20;
    frame.height = 100;
    for (int32_t rotation : {90, 180, 270}) {
        frame.rotation = rotation;
        const auto box = frame.BBox();
        const auto m = frame.Matrix();
        // The corners of the content box land on the widget's box.
        for (double x : {box[0], box[2]}) {
            for (double y : {box[1], box[3]}) {
                // The matrix is applied as [a b c d e f], mapping (x, y) to (a x + c y + e, b x +
                // d y + f).
                const double px = m[0] * x + m[2] * y + m[4];
                const double py = m[1] * x + m[3] * y + m[5];
                EXPECT_TRUE(px >= -1e-9 && px <= 20 + 1e-9 && py >= -1e-9 && py <= 100 + 1e-9)
                    << rotation << ": " << px << " " << py;
            }
        }
        // At 90 and 270 degrees, the content runs along the widget's 100-unit height.
        EXPECT_EQ(frame.ContentWidth(), rotation == 180 ? 20 : 100);
    }
}

TEST(FieldAppearanceDrawing, TextFieldsShowTheirValueOrSayTheyCannot) {
    TWidgetFrame frame;
    frame.width = 200;
    frame.height = 20;
    const TAppearanceFont helvetica = StandardFont("Helvetica");
    const TDefaultAppearance da = TDefaultAppearance::Parse("/Helv 10 Tf 0 g");
    const std::optional<std::string> plain = DrawTextField(frame, da, helvetica, U"(a)", {});
    ASSERT_TRUE(plain.has_value());
    // rfind with position 0 returns 0 only when the stream begins with "/Tx BMC".
    EXPECT_EQ(plain->rfind("/Tx BMC\n", 0), 0u);
    // The value's parentheses are escaped with backslashes inside the literal string.
    EXPECT_NE(plain->find("(\\(a\\)) Tj"), std::string::npos);
    EXPECT_NE(plain->find("/Helv 10 Tf 0 g"), std::string::npos);
    TTextLayout password;
    password.password = true;
    const std::optional<std::string> hidden = DrawTextField(frame, da, helvetica, U"ab", password);
    ASSERT_TRUE(hidden.has_value());
    // Each character of a password is drawn as octal 225, the WinAnsi bullet 0x95.
    EXPECT_NE(hidden->find("(\\225\\225) Tj"), std::string::npos);
    // A value the font cannot encode gives no appearance at all.
    EXPECT_FALSE(DrawTextField(frame, da, helvetica, U"\u4E2D", {}).has_value());
    TTextLayout multiline;
    multiline.multiline = true;
    const std::optional<std::string> lines =
        DrawTextField(frame, da, helvetica, U"one\r\ntwo\nthree", multiline);
    ASSERT_TRUE(lines.has_value());
    for (const char* line : {"(one) Tj", "(two) Tj", "(three) Tj"}) {
        EXPECT_NE(lines->find(line), std::string::npos) << line;
    }
}

TEST(FieldAppearanceDrawing, DamagedBoxesAndSizesGiveNumbersReadersTake) {
    TWidgetFrame frame;
    // The frame is too wide and has a negative height, and the border colour has a single
    // component.
    frame.width = 1e300;
    frame.height = -5;
    frame.borderColour = {0};
    const TAppearanceFont helvetica = StandardFont("Helvetica");
    for (const char* da : {"/Helv 1e300 Tf", "/Helv 0 Tf", "/Helv -3 Tf"}) {
        TTextLayout layout;
        // da[6] is the first character of the size, so only "/Helv 0 Tf" takes the multiline path
        // with the automatic size.
        layout.multiline = da[6] == '0';
        const std::optional<std::string> content =
            DrawTextField(frame, TDefaultAppearance::Parse(da), helvetica, U"abc def", layout);
        ASSERT_TRUE(content.has_value()) << da;
        EXPECT_EQ(content->find("inf"), std::string::npos) << *content;
        EXPECT_EQ(content->find("nan"), std::string::npos) << *content;
        std::istringstream tokens(*content);
        for (std::string token; tokens >> token;) {
            // Tokens that end in a digit must stay at most 15 characters long, so no number is
            // written in an overlong form.
            if (std::isdigit(static_cast<unsigned char>(token.back()))) {
                EXPECT_LE(token.size(), 15u) << token;
            }
        }
    }
}

TEST(FieldAppearanceDrawing, ListBoxesHighlightTheSelectedFromTheTopIndex) {
    TWidgetFrame frame;
    frame.width = 100;
    frame.height = 100;
    const TAppearanceFont helvetica = StandardFont("Helvetica");
    const TDefaultAppearance da = TDefaultAppearance::Parse("/Helv 10 Tf 0 g");
    const std::optional<std::string> list =
        DrawListBox(frame, da, helvetica, {U"zero", U"one", U"two"}, {false, true, true}, 1, 0);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->find("(zero)"), std::string::npos);
    EXPECT_NE(list->find("(one)"), std::string::npos);
    size_t highlights = 0;
    // Counts fill rectangles, one for each selected option drawn.
    for (size_t at = list->find(" re f\n"); at != std::string::npos;
         at = list->find(" re f\n", at + 1)) {
        ++highlights;
    }
    EXPECT_EQ(highlights, 2u);
}

}  // namespace
}  // namespace foldant
