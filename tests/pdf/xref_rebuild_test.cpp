/*
 * Tests how cross-reference data is recovered from the bytes of a PDF. ReadObjectHeader checks
 * whether an offset points at an "N G obj" header. ScanFile lists every header, trailer, catalog
 * and object stream it finds. TSmartPDFReader is expected to rebuild its entries from such a scan,
 * setting Rebuilt, when its stored offsets, trailer or startxref fail. Documents come from
 * PdfBuilder and are broken with Damaged, then compared object by object with an intact reader.
 * TPdfLibrary::InputRefusal and ReadsWhole must refuse a file only when an object the catalog
 * reaches cannot be read.
 */
#include "pdf/read/xref_rebuild.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/io/byte_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/pdf/pdf_damage.h"

namespace foldant {
namespace {

using testing::Damage;
using testing::Damaged;
using testing_pdf::PdfBuilder;

// Every object of the file as the reader writes it, by number.
std::vector<std::string> ObjectTexts(TSmartPDFReader& reader) {
    std::vector<std::string> texts;
    // One store is handed to every GetObject call and lives until all texts are taken.
    TPDFStructure store;
    // Numbers run from 1 to ObjectCount inclusive. A number without a readable object becomes
    // "(none)", so two readers compare equal only when the same numbers are missing.
    for (int32_t n = 1; n <= reader.ObjectCount(); ++n) {
        TPDFObject* object = reader.GetObject(n, &store);
        texts.push_back(object != nullptr ? object->WriteToText() : "(none)");
    }
    return texts;
}

// A one-page document whose page takes object 4 as its contents, so each caller varies only that
// object's text.
std::string PageWithContents(const std::string& contents) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.Object(4, contents);
    pdf.Finish("/Root 1 0 R");
    return pdf.Text();
}

TEST(ObjectHeader, StandsAfterBlanksAndCommentLinesOrNotAtAll) {
    // Two spaces, a comment line ending in CR LF and an empty comment line come first; start must
    // point at "12", past both comments, even though the first one holds the words "12, obj".
    const std::string text = "  % object 12, obj\r\n%\n12 3 obj\n<< >>";
    const std::optional<TObjectHeader> header = ReadObjectHeader(text);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->number, 12);
    EXPECT_EQ(header->generation, 3);
    EXPECT_EQ(text.substr(header->start, 8), "12 3 obj");
    EXPECT_TRUE(ReadObjectHeader("7 0 obj<<>>"));
    // An offset a few bytes off lands in the previous object's end or inside the header.
    for (const char* off : {"bj\n12 0 obj", " 0 obj\n<<", "obj\n<<", "12 0 objx", "12 0 R",
                            "12 obj", "0 0 obj", "-3 0 obj", "99999999999 0 obj", ""}) {
        // Each must be refused: text before the number, a missing number or generation, a keyword
        // glued to a letter, a reference with R, object number 0, a negative number, an
        // eleven-digit number and empty input.
        EXPECT_FALSE(ReadObjectHeader(off)) << off;
    }
}

TEST(FileScan, FindsEveryHeaderAndWhereTrailerAndCatalogStand) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The string holds "/XRefStm 5 0 obj", and the raw text below glues "endobj" to the header of
    // object 3; both headers must be found in file order.
    pdf.Object(2, "<< /Type /Pages /Kids [ ] /Count 0 /Note (/XRefStm 5 0 obj) >>");
    pdf.Raw("endobj3 0 obj\n<< /Type /ObjStm >>\nendobj\n");
    pdf.Finish("/Root 1 0 R");
    TMemoryStream stream(pdf.Text());
    const TFileScan scan = ScanFile(stream);
    std::vector<int32_t> numbers;
    for (const TFileScan::Header& header : scan.headers) {
        numbers.push_back(header.number);
        // Each offset points at the object number and a space, which for these one-digit numbers
        // is the first two bytes.
        EXPECT_EQ(pdf.Text().substr(static_cast<size_t>(header.offset), 2),
                  std::to_string(header.number) + " ");
    }
    // The header inside the string is found too, as readers that scan find it; the last
    // definition of a number wins, so it is harmless unless it comes last.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 5, 3}));
    EXPECT_EQ(scan.trailers.size(), 1u);
    EXPECT_EQ(scan.catalogs.size(), 1u);
    EXPECT_EQ(scan.objectStreams.size(), 1u);
    EXPECT_TRUE(scan.xrefStreams.empty()) << "/XRefStm is another name";
    // HeaderBefore maps a catalog's position to the nearest header before it, which is how the
    // catalog's object number is found.
    ASSERT_NE(scan.HeaderBefore(scan.catalogs[0]), nullptr);
    EXPECT_EQ(scan.HeaderBefore(scan.catalogs[0])->number, 1);
}

TEST(ReaderRepair, EntriesThatMissTheirObjectsAreRebuiltFromTheBytes) {
    const std::string clean = testing_pdf::SimpleDocument(3);
    TMemoryStream cleanStream(clean);
    TSmartPDFReader intact(cleanStream);
    EXPECT_FALSE(intact.Rebuilt);
    // Each amount of kOffsetsLate damage leaves entries that miss their objects; the reader must
    // rebuild, then read every object as the intact reader does and still count 3 pages.
    for (int amount : {3, 6, 10}) {
        SCOPED_TRACE(amount);
        TMemoryStream stream(Damaged(clean, Damage::kOffsetsLate, amount));
        TSmartPDFReader reader(stream);
        EXPECT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
        EXPECT_TRUE(reader.Rebuilt);
        EXPECT_EQ(ObjectTexts(reader), ObjectTexts(intact));
        EXPECT_EQ(CountPages(reader), 3);
    }
}

TEST(ReaderRepair, ACommentLineBeforeEachObjectIsValid) {
    const std::string clean = testing_pdf::SimpleDocument(2);
    TMemoryStream cleanStream(clean);
    TSmartPDFReader intact(cleanStream);
    // A comment line before each object still leaves each offset at a valid start, since
    // ReadObjectHeader skips comment lines, so no rebuild is expected.
    TMemoryStream stream(Damaged(clean, Damage::kCommentBeforeEveryObject));
    TSmartPDFReader reader(stream);
    EXPECT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
    EXPECT_FALSE(reader.Rebuilt) << "the entries hold";
    EXPECT_EQ(ObjectTexts(reader), ObjectTexts(intact));
}

TEST(ReaderRepair, WithoutCrossReferenceDataTheLastDefinitionWins) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    pdf.Object(4, "(old)");
    // Object 4 is defined twice, and the later "(new)" must win once the reader has to rebuild
    // from a scan.
    pdf.Object(4, "(new)");
    pdf.Finish("/Root 1 0 R");
    // Each damage cuts the path from startxref to the table, so every case must open through a
    // rebuild.
    for (Damage damage : {Damage::kNoStartXRef, Damage::kNoTrailer, Damage::kBrokenPrev}) {
        SCOPED_TRACE(testing::DamageName(damage));
        TMemoryStream stream(Damaged(pdf.Text(), damage));
        TSmartPDFReader reader(stream);
        ASSERT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
        EXPECT_TRUE(reader.Rebuilt);
        EXPECT_NE(reader.GetObjectText(4).find("(new)"), std::string::npos);
        EXPECT_EQ(CountPages(reader), 1);
    }
}

// Objects 2 to 4 (catalog, page tree, page) live in object stream 1; no cross-reference data
// and no trailer say so.
TEST(ReaderRepair, ObjectsInsideObjectStreamsAndTheCatalogAreFound) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>"};
    std::string index;
    std::string bodies;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The index pairs each object number with its offset in the bodies: "2 0 3 34 4 78 ",
        // since the catalog with its space takes 34 bytes and the page tree 44.
        index += std::to_string(2 + i) + " " + std::to_string(bodies.size()) + " ";
        bodies += objects[i] + " ";
    }
    const std::string data = index + bodies;
    PdfBuilder pdf;
    // /First is the index length, so offsets count from the first body byte. Finish is never
    // called, so no table or trailer exists, and only the scan can find the catalog in object 2
    // inside stream 1.
    pdf.Object(1, "<< /Type /ObjStm /N 3 /First " + std::to_string(index.size()) + " /Length " +
                      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    TMemoryStream stream(pdf.Text() + "%%EOF\n");
    TSmartPDFReader reader(stream);
    ASSERT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
    EXPECT_TRUE(reader.Rebuilt);
    ASSERT_NE(reader.Entry(4), nullptr);
    // Object 4 must come out with kind 'c', the kind given to an entry found inside an object
    // stream.
    EXPECT_EQ(reader.Entry(4)->kind, 'c');
    EXPECT_EQ(CountPages(reader), 1);
    // A fresh stream, since the reader above has already read the first one.
    TMemoryStream again(pdf.Text() + "%%EOF\n");
    EXPECT_EQ(TPdfLibrary::InputRefusal(again), TPdfLibrary::kNoRefusal);
}

TEST(ReadableDocument, AnObjectThePagesReachThatCannotBeReadRefusesTheFile) {
    // /Length 5 matches "BT ET" exactly, so nothing is refused.
    TMemoryStream good(PageWithContents("<< /Length 5 >>\nstream\nBT ET\nendstream"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(good), TPdfLibrary::kNoRefusal);
    // Data without its end: written as a bare dictionary, the page would lose its content.
    TMemoryStream unended(PageWithContents("<< /Length 500 >>\nstream\nBT ET\n"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(unended), TPdfLibrary::kNotReadable);
    // A fresh copy of the unended file, so ReadsWhole must give the same verdict as InputRefusal.
    TMemoryStream unendedToo(PageWithContents("<< /Length 500 >>\nstream\nBT ET\n"));
    EXPECT_FALSE(TPdfLibrary::ReadsWhole(unendedToo));
    // A number the file does not define is null, as the format says: nothing is lost.
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    // Object 9 is never written, so the page's contents read as null and the file is accepted.
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>");
    pdf.Finish("/Root 1 0 R");
    TMemoryStream undefined(pdf.Text());
    EXPECT_EQ(TPdfLibrary::InputRefusal(undefined), TPdfLibrary::kNoRefusal);
}

// Only what the catalog reaches counts, however far down; a Length that misses "endstream" by a
// little is read the long way, as readers read it.
TEST(ReadableDocument, AnUnreadObjectCountsOnlyWhereTheCatalogReachesIt) {
    const auto withExtra = [](const std::string& extra, const std::string& resources) {
        PdfBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " +
                          resources + " >>");
        pdf.Object(4, "<< /XObject << /X1 5 0 R >> >>");
        // The form's data has no endstream, so it cannot be read; it counts only when the page's
        // resources lead to object 4 and from there to 5.
        pdf.Object(5, "<< /Subtype /Form /BBox [0 0 1 1] /Length 500 >>\nstream\nBT ET\n");
        pdf.Object(6, extra);
        pdf.Finish("/Root 1 0 R");
        return pdf.Text();
    };
    TMemoryStream unreached(withExtra("<< /Length 3 >>\nstream\nabc\nendstream", "<< >>"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(unreached), TPdfLibrary::kNoRefusal);
    // With "4 0 R" the path catalog, pages, page, resources 4 and XObject 5 reaches the unreadable
    // form, so the file is refused. With "<< >>" neither 5 nor 6 is reached.
    TMemoryStream reachedDeep(withExtra("<< /Length 3 >>\nstream\nabc\nendstream", "4 0 R"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(reachedDeep), TPdfLibrary::kNotReadable);
    // Length 4 stops one byte short of "BT ET", but endstream follows closely, so the data is read
    // up to the keyword.
    TMemoryStream lengthOff(PageWithContents("<< /Length 4 >>\nstream\nBT ET\nendstream"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(lengthOff), TPdfLibrary::kNoRefusal);

    // Large streams are told apart by their dictionary and the bytes at their data's end.
    const std::string data(40000, 'x');
    // 40000 bytes of data with a chosen /Length and a chosen tail after them.
    const auto large = [&data](const std::string& length, const std::string& tail) {
        return PageWithContents("<< /Length " + length + " >>\nstream\n" + data + tail);
    };
    const std::string size = std::to_string(data.size());
    TMemoryStream fits(large(size, "\nendstream"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(fits), TPdfLibrary::kNoRefusal);
    // Length 39900 falls 100 bytes short, yet endstream stands after the data, so the file is
    // read.
    TMemoryStream shortLength(large(std::to_string(data.size() - 100), "\nendstream"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(shortLength), TPdfLibrary::kNoRefusal);
    // The Length fits but no endstream follows, so the data has no end and the file is refused.
    TMemoryStream cut(large(size, "\n"));
    EXPECT_EQ(TPdfLibrary::InputRefusal(cut), TPdfLibrary::kNotReadable);
}

TEST(ReadableDocument, AStreamWithoutANumberForLengthReadsToItsEndKeyword) {
    // An empty dictionary, a string as Length and a misspelt key all give no number for the
    // length. Each stream must be read up to endstream, giving exactly "BT ET" without the line
    // end before the keyword.
    for (const char* dictionary : {"<< >>", "<< /Length (5) >>", "<< /Qength 5 >>"}) {
        TMemoryStream stream(
            PageWithContents(std::string(dictionary) + "\nstream\nBT ET\nendstream"));
        TSmartPDFReader reader(stream);
        TPDFStructure store;
        auto* contents = As<TPDFStream>(reader.GetObject(4, &store));
        ASSERT_NE(contents, nullptr) << dictionary;
        EXPECT_EQ(contents->Data, "BT ET");
    }
}

TEST(HostileInput, AFileOfHeadersAndTrailersOpensAndEnds) {
    std::string text = "%PDF-1.4\n";
    // 20000 headers cycle through numbers 1 to 50, each followed by a trailer naming a root from 1
    // to 7. The repeats must collapse to 50 objects, and opening and counting pages must both
    // return.
    for (int i = 0; i < 20000; ++i) {
        text += std::to_string(i % 50 + 1) + " 0 obj trailer << /Root " +
                std::to_string(i % 7 + 1) + " 0 R /Type /Catalog /ObjStm >> ";
    }
    TMemoryStream stream(text);
    TSmartPDFReader reader(stream);
    EXPECT_TRUE(reader.Rebuilt);
    EXPECT_EQ(reader.ObjectCount(), 50);
    // The count is not checked; the call only has to return.
    CountPages(reader);
}

}  // namespace
}  // namespace foldant
