#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/io/byte_stream.h"
#include "pdf/read/element_bytes.h"
#include "pdf/read/node_bytes.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/pdf/pdf_builder.h"

namespace foldant {
namespace {

using testing_pdf::PdfBuilder;

TEST(FormFields, TheWalkTakesKidsFromPlainBytesAndReadsTheRestWhole) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R 9 0 R] >> >>");
    pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.Object(3, "<< /T (a) /Kids [4 0 R 5 0 R] >>");
    // Kids kept in an array object of their own: only the whole field says where they are.
    pdf.Object(4, "<< /T (b) /Parent 3 0 R /Kids 6 0 R >>");
    pdf.Object(6, "[7 0 R]");
    // A kid leading back to the top ends the walk there.
    pdf.Object(7, "<< /T (c) /Parent 4 0 R /Kids [3 0 R] >>");
    pdf.Object(5, "<< /T (d) /Parent 3 0 R /Kids [8 0 R] >>");
    pdf.Object(8, "(no field)");
    // A type written with an escape, and kids twice: read whole, as a reader reads them.
    pdf.Object(9, "<< /Type /A#6Eno /T (e) /Kids [10 0 R] >>");
    pdf.Object(10, "<< /T (f) /Kids [11 0 R] /Kids [12 0 R] >>");
    pdf.Object(11, "<< /T (g) >>");
    pdf.Object(12, "<< /T (h) >>");
    pdf.Finish("/Root 1 0 R");

    TMemoryStream bytes(pdf.Text());
    TSmartPDFReader reader(bytes);
    TSmartPDFDocument document(reader);
    EXPECT_EQ(document.FieldNumbers(), (std::vector<int32_t>{3, 4, 7, 5, 9, 10, 12}));
}

TEST(DocumentBytes, AKeyIsRuledOutOnlyWhereNoTextCouldSpellIt) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.Object(3, "<< /Type /Annot /Subtype /Link /StructParent 4 >>");
    pdf.Object(4, "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] >>");
    // The key spelt with an escape: a reader takes it as the key itself.
    pdf.Object(5, "<< /Type /Annot /Subtype /Link /StructP#61rent 4 >>");
    pdf.Object(6, "<< /Type /Annot /Subtype /Link >>");
    pdf.Object(7, "<< /Type /Annot /Subtype /Link >>");
    pdf.Finish("/Root 1 0 R");

    TMemoryStream bytes(pdf.Text());
    TSmartPDFReader reader(bytes);
    TSmartPDFDocument document(reader);
    // An edited object is told by its edited text, which is kept without needless blanks.
    TPDFStructure store;
    document.RegisterText(6, store.Parse("<< /Type /Annot /StructParent 7 /Rect [ 0 0 9 9 ] >>"));
    ASSERT_NE(document.EditedText(6), nullptr);
    EXPECT_EQ(*document.EditedText(6), "<</Type/Annot/StructParent 7/Rect[0 0 9 9]>>");
    // An object changed in memory may hold anything.
    auto* changed = As<TPDFDictionary>(document.GetObject(7, nullptr));
    ASSERT_NE(changed, nullptr);
    document.Register(7, *changed);

    EXPECT_TRUE(document.MayHoldKey(3, "StructParent"));
    EXPECT_FALSE(document.MayHoldKey(4, "StructParent"));
    EXPECT_TRUE(document.MayHoldKey(5, "StructParent"));
    EXPECT_TRUE(document.MayHoldKey(6, "StructParent"));
    EXPECT_TRUE(document.MayHoldKey(7, "StructParent"));
    EXPECT_FALSE(document.MayHoldKey(8, "StructParent"));
}

TEST(DocumentBytes, ElementBytesGiveTheKidsOnlyWhereTheyArePlain) {
    const auto many = TElementBytes::Read(
        "<< /Type /StructElem /S /P /P 3 0 R /Pg 4 0 R /K [ 0 12 0 R\n1 13 0 R ] /Lang (de) >>");
    ASSERT_TRUE(many);
    EXPECT_EQ(many->Kids(), (std::vector<int32_t>{12, 13}));
    const auto one = TElementBytes::Read("<</S/Sect/K 9 0 R>>");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Kids(), (std::vector<int32_t>{9}));
    for (const char* leaf : {"<< /S /Span /K 4 >>", "<< /S /Figure >>", "<< /S /P /K [1 2] >>"}) {
        const auto element = TElementBytes::Read(leaf);
        ASSERT_TRUE(element) << leaf;
        EXPECT_TRUE(element->Kids().empty()) << leaf;
    }
    // Marked-content and object references, other types, keys spelt with an escape, kids given
    // twice or as anything but numbers and references: read whole.
    for (const char* body :
         {"<< /S /P /K << /Type /MCR /MCID 0 /Stm 8 0 R >> >>",
          "<< /S /P /K [5 0 R << /Type /OBJR /Obj 9 0 R >>] >>", "<< /Type /OBJR /Obj 9 0 R >>",
          "<< /S /P /#4B 5 0 R >>", "<< /Type /StructEl#65m /K 5 0 R >>",
          "<< /S /P /K 5 0 R /K 6 0 R >>", "<< /S /P /K 7 0 R 8 >>", "<< /S /P /K -1 >>",
          "<< /S /P /K [5 0 R", "[5 0 R]"}) {
        EXPECT_FALSE(TElementBytes::Read(body)) << body;
    }
}

TEST(FormFields, NodeBytesAnswerOnlyWhatTheyShowPlainly) {
    const auto node = TNodeBytes::Read("<< /Type /Pages /Kids [ 4 0 R\n5 0 R ] /Count 2 >>");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->Type(), "Pages");
    EXPECT_TRUE(node->HasKids());
    EXPECT_EQ(node->Kids(), (std::vector<int32_t>{4, 5}));

    const auto leaf = TNodeBytes::Read("<</T(x)/Kids/None>>");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->Type(), "");
    EXPECT_FALSE(leaf->HasKids());

    for (const char* body :
         {"<< /Kids 6 0 R >>", "<< /Kids [4 0 R /X] >>", "[4 0 R]", "<< /Type /Pa#67e >>",
          "<< /Kids [4 0 R] /Kids [5 0 R] >>", "<< /Kids [4 0 R]"}) {
        EXPECT_FALSE(TNodeBytes::Read(body)) << body;
    }
}

}  // namespace
}  // namespace foldant
