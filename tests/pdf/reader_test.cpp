/*
 * Exercises the PDF reader against small files built in memory, then the code that builds a new
 * trailer from a reader, the page-tree walk, the file stream opened by a UTF-16 path and the
 * sorted offset list. Most tests assemble bytes with PdfBuilder or SimpleDocument and hand them to
 * Opened, which keeps a memory stream and a reader over it alive together. Objects are then
 * compared through their text form. Damaged input is built on purpose: junk before the header,
 * shifted or out-of-range cross-reference rows, self-referring lengths and cyclic page trees. Each
 * case must still give a reader whose answers the test can predict.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "pdf/io/pdf_error.h"
#include "pdf/io/wide_file_stream.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "pdf/write/new_trailer.h"
#include "pdf_builder.h"

namespace foldant {
namespace {

using testing_pdf::PdfBuilder;
using testing_pdf::SimpleDocument;

std::string Compress(const std::string& data) {
    // compressBound gives the largest size compress can produce for this input, so the buffer
    // always suffices. size goes in as that capacity and comes back as the bytes written, which
    // resize then keeps.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// Owns the bytes and the reader over them.
struct Opened {
    // Members are built in declaration order, so stream exists before the reader is given a
    // reference to it. They are destroyed in reverse, so the reader goes before the bytes it
    // reads.
    explicit Opened(const std::string& bytes)
        : stream(std::make_unique<TMemoryStream>(bytes)),
          reader(std::make_unique<TSmartPDFReader>(*stream)) {}
    std::string Text(int32_t n) {
        TPDFObject* object = reader->GetObject(n, &scratch);
        return object != nullptr ? object->WriteToText() : "<none>";
    }
    std::unique_ptr<TMemoryStream> stream;
    std::unique_ptr<TSmartPDFReader> reader;
    // Store that Text and some tests pass to GetObject; the cache test shows an object read into
    // it is a separate instance from the reader's own.
    TPDFStructure scratch;
};

// With three pages the expectations fit catalog 1, page tree 2 and one object per page. That gives
// 5 objects and a trailer Size of 6, which counts entry 0, so numbers 0 and 6 give no object.
TEST(Reader, OpensASimpleFile) {
    Opened file(SimpleDocument(3));
    TSmartPDFReader& reader = *file.reader;
    EXPECT_EQ(reader.FailureCode, 0);
    EXPECT_EQ(reader.Version, "1.4");
    EXPECT_FALSE(reader.Encrypted);
    EXPECT_EQ(reader.ObjectCount(), 5);
    EXPECT_EQ(CountPages(reader), 3);
    EXPECT_EQ(file.Text(1), "<<\n/Type /Catalog\n/Pages 2 0 R\n>>\n");
    EXPECT_EQ(file.Text(0), "<none>");
    EXPECT_EQ(file.Text(6), "<none>");
    ASSERT_NE(reader.Trailer, nullptr);
    EXPECT_EQ(reader.Trailer->GetInteger("Size", 0), 6);
}

TEST(Reader, HeaderVariantsAndFailureCodes) {
    // substr(9) drops the first nine bytes, the length of a "%PDF-1.4\n" header, so another header
    // can take their place.
    EXPECT_EQ(Opened("%PDF-1.7\n" + SimpleDocument(1).substr(9)).reader->Version, "1.7");
    EXPECT_EQ(Opened("no header at all").reader->FailureCode, 1);
    // A version with a second dot is rejected like a missing header. A valid header followed by an
    // object but no cross-reference section or trailer gives code 2 instead.
    EXPECT_EQ(Opened("%PDF-1.2.3\n").reader->FailureCode, 1);
    EXPECT_EQ(Opened("%PDF-1.4\n1 0 obj 1 endobj\n").reader->FailureCode, 2);
    // A PostScript-style first line still yields the version after its PDF- marker, and
    // HeaderOffset is expected to be -1 for this form.
    Opened postScript("%!PS-Adobe-3.0 PDF-1.3\n" + SimpleDocument(1).substr(9));
    EXPECT_EQ(postScript.reader->Version, "1.3");
    EXPECT_EQ(postScript.reader->HeaderOffset, -1);
}

TEST(Reader, BytesBeforeTheHeaderWithOffsetsFromTheFileStart) {
    // The 20 junk bytes are part of what PdfBuilder counts from, so the offsets it writes are file
    // positions and the reader must not shift them.
    PdfBuilder pdf(std::string(20, 'j') + "%PDF-1.4\n");
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page >>");
    pdf.Finish("/Root 1 0 R");
    Opened file(pdf.Text());
    EXPECT_EQ(file.reader->FailureCode, 0);
    EXPECT_EQ(file.reader->HeaderOffset, 20);
    EXPECT_FALSE(file.reader->HeaderRelative);
    EXPECT_EQ(CountPages(*file.reader), 1);
}

TEST(Reader, BytesBeforeTheHeaderWithOffsetsFromTheHeader) {
    // The offsets, startxref included, count from the header, so the first attempt to read
    // the table finds nothing at the file position.
    Opened opened(std::string(700, 'j') + SimpleDocument(2));
    TSmartPDFReader& reader = *opened.reader;
    EXPECT_EQ(reader.FailureCode, 0);
    EXPECT_TRUE(reader.HeaderRelative);
    EXPECT_EQ(reader.HeaderOffset, 700);
    EXPECT_EQ(CountPages(reader), 2);
    EXPECT_EQ(opened.Text(3), "<<\n/Type /Page\n/Parent 2 0 R\n/MediaBox [ 0 0 612 792 ]\n>>\n");
}

TEST(Reader, IncrementalUpdateReadsTheNewerObjectAndFallsBackForTrailerEntries) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>").Object(2, "(old)").Object(3, "<< >>");
    // Finish returns the value later written as /Prev, the first section's table offset; updated
    // is where the new copy of object 2 will begin.
    const size_t first = pdf.Finish("/Root 1 0 R /Info 3 0 R");
    const size_t updated = pdf.Size();
    pdf.Raw("2 0 obj\n(new)\nendobj\n");
    const size_t xref = pdf.Size();
    // The update's table has two one-entry subsections: the free head 0, and object 2 pointing at
    // its new copy. Its trailer omits /Info, so lookups must fall back to the first trailer
    // through /Prev.
    pdf.Raw("xref\n0 1\n" + PdfBuilder::Entry(0, 65535, 'f') + "2 1\n" +
            PdfBuilder::Entry(updated, 0, 'n') + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
            std::to_string(first) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    Opened file(pdf.Text());
    TSmartPDFReader& reader = *file.reader;
    EXPECT_EQ(reader.FailureCode, 0);
    EXPECT_EQ(file.Text(2), "(new)");
    EXPECT_EQ(reader.Trailers.size(), 2u);
    // Trailers runs newest first. Trailer is the update's own dictionary, which lacks Info, while
    // GetTrailerReference and GetTrailerDictionary also find entries in the older one.
    EXPECT_EQ(reader.Trailer, reader.Trailers[0]);
    EXPECT_EQ(reader.Trailer->GetValue("Info"), nullptr);
    TPDFIndRef* info = reader.GetTrailerReference("Info");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->RefNumber, 3);
    EXPECT_NE(reader.GetTrailerDictionary("Info"), nullptr);
    EXPECT_EQ(reader.GetTrailerDictionary("Root")->GetTypeName(), "Catalog");
}

TEST(Reader, LastObjectRunsToTheEndOfTheFileAndStreamsKeepTheirData) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Length 5 >>\nstream\nhello\nendstream");
    pdf.Finish("");
    // Object 4 follows %%EOF and has no table entry; the stream before it must still keep exactly
    // its five declared bytes.
    pdf.Raw("4 0 obj\n[1 2 3]\nendobj\n");
    Opened file(pdf.Text());
    auto* stream = As<TPDFStream>(file.reader->GetObject(1, &file.scratch));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Data, "hello");
    // GetObjectText gives the raw body bytes, starting with the newline after the object header.
    EXPECT_EQ(file.reader->GetObjectText(1).substr(0, 4), "\n<< ");
}

// Object 1's Length points at object 1 itself, which cannot be known while it is being read, so
// only its dictionary comes back. Object 2's Length resolves through object 3 to 3, so its data
// reads normally; a null store returns the reader's cached instance.
TEST(Reader, StreamWhoseLengthRefersToItselfReadsAsItsDictionary) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Length 1 0 R >>\nstream\nhello\nendstream");
    pdf.Object(2, "<< /Length 3 0 R >>\nstream\nabc\nendstream");
    pdf.Object(3, "3");
    pdf.Finish("");
    Opened file(pdf.Text());
    EXPECT_EQ(file.Text(1), "<<\n/Length 1 0 R\n>>\n");
    auto* stream = As<TPDFStream>(file.reader->GetObject(2, nullptr));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Data, "abc");
}

// The reader's store keeps what it read, so an object asked for again, however many others were
// read in between, is the same instance and is not read into the store a second time.
TEST(Reader, CacheHandsOutTheSameObjectEveryTime) {
    Opened file(SimpleDocument(120));
    TSmartPDFReader& reader = *file.reader;
    TPDFObject* first = reader.GetObject(3, nullptr);
    ASSERT_NE(first, nullptr);
    const int32_t held = reader.Store->Count();
    EXPECT_EQ(reader.GetObject(3, nullptr), first);
    // Objects 4 to 103 all exist in a 120-page document and fill the store between the two lookups
    // of object 3.
    for (int32_t n = 4; n < 104; ++n) {
        reader.GetObject(n, nullptr);
    }
    const int32_t afterOthers = reader.Store->Count();
    EXPECT_GT(afterOthers, held);
    EXPECT_EQ(reader.GetObject(3, nullptr), first);
    EXPECT_EQ(reader.Store->Count(), afterOthers);
    // With a store given, the reader hands out a new instance with the same text instead of its
    // cached one.
    TPDFObject* copy = reader.GetObject(3, &file.scratch);
    EXPECT_NE(copy, first);
    EXPECT_EQ(copy->WriteToText(), first->WriteToText());
}

// Row 0 is an extra free entry, so each real row sits one too high. Row 1 holds the real free
// head, and rows 2 and 3 hold the offsets of objects 1 and 2. The reader is expected to move the
// rows down by one, so object 1 reads "(one)".
TEST(Reader, OffByOneTableIsShiftedDown) {
    PdfBuilder pdf;
    pdf.Object(1, "(one)").Object(2, "(two)");
    const size_t xref = pdf.Size();
    pdf.Raw("xref\n0 4\n" + PdfBuilder::Entry(0, 0, 'f') + PdfBuilder::Entry(0, 65535, 'f') +
            PdfBuilder::Entry(pdf.Offset(1), 0, 'n') + PdfBuilder::Entry(pdf.Offset(2), 0, 'n') +
            "trailer\n<< /Size 4 >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    Opened file(pdf.Text());
    EXPECT_EQ(file.Text(1), "(one)");
    EXPECT_EQ(file.Text(2), "(two)");
}

TEST(Reader, EntriesOutsideTheFileAndHugeNumbersAreHarmless) {
    PdfBuilder pdf;
    pdf.Object(1, "(one)");
    const size_t xref = pdf.Size();
    // Object 1's row points at 999999, past the end of the file, and a second subsection starts at
    // 2000000000; the reader is still expected to count one object.
    pdf.Raw("xref\n0 2\n" + PdfBuilder::Entry(0, 65535, 'f') + PdfBuilder::Entry(999999, 0, 'n') +
            "2000000000 1\n" + PdfBuilder::Entry(pdf.Offset(1), 0, 'n') +
            "trailer\n<< /Size 3 >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    Opened file(pdf.Text());
    EXPECT_EQ(file.reader->ObjectCount(), 1);
    // The entry leads outside the file, so the index is made from the bytes, where object 1
    // stands.
    EXPECT_EQ(file.Text(1), "(one)");
}

class ObjectStreamTest : public ::testing::Test {
  protected:
    // Objects 1 to 3 inside object stream 5 (N 3, First 15); 6 is the cross-reference stream.
    // `header`: the 15 characters before the first object.
    static std::string File(bool encrypted, const std::string& header = "1 0 2 6 3 12   ") {
        const std::string objects = header + "(aaa) (bbb) 42";
        const std::string packed = Compress(objects);
        std::string pdf = "%PDF-1.5\n";
        const size_t five = pdf.size();
        pdf += "5 0 obj\n<< /Type /ObjStm /N 3 /First 15 /Filter /FlateDecode /Length " +
               std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream\nendobj\n";
        const size_t six = pdf.size();
        // With /W [1 2 1] each row is four bytes: the type, a two-byte big-endian field and a
        // one-byte third field. The offsets passed here must therefore stay below 65536.
        auto row = [](int type, size_t field, int index) {
            return std::string{static_cast<char>(type), static_cast<char>(field >> 8),
                               static_cast<char>(field & 0xFF), static_cast<char>(index)};
        };
        // Seven rows for objects 0 to 6 match /Size 7. Objects 1 to 3 are type 2, in stream 5 at
        // indexes 0 to 2; object 4 is free; objects 5 and 6 are type 1 at their byte offsets.
        const std::string rows = row(0, 0, 255) + row(2, 5, 0) + row(2, 5, 1) + row(2, 5, 2) +
                                 row(0, 0, 0) + row(1, five, 0) + row(1, six, 0);
        // The encrypted variant names object 9, which the file does not hold; the reader is still
        // expected to report Encrypted from the entry.
        pdf += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Length " + std::to_string(rows.size()) +
               (encrypted ? " /Encrypt 9 0 R" : "") + " >>\nstream\n" + rows +
               "\nendstream\nendobj\nstartxref\n" + std::to_string(six) + "\n%%EOF\n";
        return pdf;
    }
};

TEST_F(ObjectStreamTest, CompressedObjectsAreFoundByIndex) {
    Opened file(File(false));
    TSmartPDFReader& reader = *file.reader;
    EXPECT_EQ(reader.FailureCode, 0);
    EXPECT_TRUE(reader.HasXRefStream);
    EXPECT_EQ(file.Text(1), "(aaa)");
    EXPECT_EQ(file.Text(2), "(bbb)");
    EXPECT_EQ(file.Text(3), "42");
    EXPECT_EQ(reader.GetGeneration(2), 0);
    // An index whose stored number differs, or that the stream does not have, still names the
    // stream that holds the object: it is found there by its number.
    reader.XRefTable[2].generation = 0;
    EXPECT_EQ(file.Text(2), "(bbb)");
    reader.XRefTable[2].generation = 7;
    EXPECT_EQ(file.Text(2), "(bbb)");
    // With offset set to 6 the entry names object 6, the cross-reference stream, and object 2 is
    // no longer found.
    reader.XRefTable[2].offset = 6;
    EXPECT_EQ(file.Text(2), "<none>");
}

// Headers as writers make them are read straight as numbers; any other is read as objects, the
// way a reader takes it.
TEST_F(ObjectStreamTest, HeadersBeyondPlainNumbersAreReadAsObjects) {
    // The three headers use a real offset, a comment running to the line end, and form feed, tab
    // and NUL as separators. The last string uses the length constructor so its embedded NUL is
    // kept and the header stays 15 bytes.
    for (const std::string& header :
         {std::string("1 0 2 6.0 3 12 "), std::string("1 0 2 6 3 12 %\n"),
          std::string("1 0\f2 6\t3 12\0  ", 15)}) {
        Opened file(File(false, header));
        EXPECT_EQ(file.Text(1), "(aaa)") << header;
        EXPECT_EQ(file.Text(2), "(bbb)") << header;
        EXPECT_EQ(file.Text(3), "42") << header;
    }
    // Fewer numbers than the stream holds objects: none of them is found.
    Opened file(File(false, "1 0 2 6        "));
    EXPECT_EQ(file.Text(1), "<none>");
}

TEST_F(ObjectStreamTest, EncryptedFileHandsEachObjectStreamOverBeforeDecoding) {
    Opened file(File(true));
    TSmartPDFReader& reader = *file.reader;
    EXPECT_TRUE(reader.Encrypted);
    int calls = 0;
    // The callback is set after opening and still fires once, when object 1 is read. Reading
    // object 3 from the same stream does not call it again.
    reader.OnObjectStreamLoaded = [&](int32_t number, TPDFStream& stream) {
        ++calls;
        EXPECT_EQ(number, 5);
        // 0x78 is the first byte of the zlib data Compress wrote, so the stream arrives still
        // compressed.
        EXPECT_EQ(static_cast<unsigned char>(stream.Data[0]), 0x78);
    };
    EXPECT_EQ(file.Text(1), "(aaa)");
    EXPECT_EQ(file.Text(3), "42");
    EXPECT_EQ(calls, 1);
}

// The source trailer carries cross-reference-stream keys, and Prev is added to the reader's
// trailer after reading. NewTrailer must leave all of these, and Info, out of its result and keep
// Root. It must set Size 2 for objects 0 and 1 and make an ID of two equal 16-byte hex strings.
TEST(NewTrailer, NewIdentifierAndCleanedEntriesLeaveTheReadersTrailerAlone) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    pdf.Finish("/Root 1 0 R /Type /XRef /W [1 2 1] /Filter /FlateDecode");
    Opened file(pdf.Text());
    TSmartPDFReader& reader = *file.reader;
    ASSERT_NE(reader.Trailer, nullptr);
    reader.Trailer->Add("Prev", reader.Store->NewNumber(5));
    // Saved so the test can show NewTrailer builds its dictionary in store without changing the
    // reader's trailer.
    const std::string before = reader.Trailer->WriteToText();

    TPDFStructure store;
    const TNewTrailer made = NewTrailer(reader, store);
    EXPECT_TRUE(made.NewIdentifier);
    EXPECT_EQ(&made.Dictionary.Owner, &store);
    EXPECT_EQ(reader.Trailer->WriteToText(), before);
    const std::string text = made.Dictionary.WriteToText();
    for (const char* key : {"/Prev", "/Type", "/W", "/Filter", "/Info"}) {
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    }
    EXPECT_NE(text.find("/Root 1 0 R"), std::string::npos);
    EXPECT_EQ(made.Dictionary.GetInteger("Size", 0), 2);
    auto* id = As<TPDFArray>(made.Dictionary.GetValue("ID"));
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(id->Count(), 2);
    auto* first = As<TPDFString>(id->Item(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Value.size(), 16u);
    EXPECT_EQ(first->Mode, TPDFString::kHexadecimal);
    EXPECT_EQ(first->WriteToText(), id->Item(1)->WriteToText());
}

TEST(NewTrailer, ExistingIdentifierKeepsItsFirstElement) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog >>");
    pdf.Finish("/Root 1 0 R /ID [<0102> (second)]");
    Opened file(pdf.Text());
    TSmartPDFReader& reader = *file.reader;
    const std::string before = reader.Trailer->WriteToText();
    TPDFStructure store;
    const TNewTrailer made = NewTrailer(reader, store);
    EXPECT_FALSE(made.NewIdentifier);
    EXPECT_EQ(reader.Trailer->WriteToText(), before);
    auto* id = As<TPDFArray>(made.Dictionary.GetValue("ID"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->Item(0)->WriteToText(), "<0102>");
    auto* second = As<TPDFString>(id->Item(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Value.size(), 16u);
    EXPECT_EQ(second->Mode, TPDFString::kHexadecimal);
    TPDFStructure again;
    // A second call makes a different second string, so that element is not derived from the file
    // alone.
    EXPECT_NE(
        As<TPDFString>(As<TPDFArray>(NewTrailer(reader, again).Dictionary.GetValue("ID"))->Item(1))
            ->Value,
        second->Value);
}

TEST(NewTrailer, InfoAndRootFromAnOlderTrailer) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog >>").Object(2, "<< /Title (t) >>");
    // The first section holds Info and ID. The second adds object 3 with a trailer giving Prev but
    // no Root, Info or ID. Root and Info must come from the older trailer, and Size covers objects
    // 0 to 3.
    const size_t older = pdf.Finish("/Root 1 0 R /Info 2 0 R /ID [<01> <02>]");
    pdf.Object(3, "42");
    pdf.Finish("/Prev " + std::to_string(older));
    Opened file(pdf.Text());
    TSmartPDFReader& reader = *file.reader;
    ASSERT_EQ(reader.Trailers.size(), 2u);
    TPDFStructure store;
    const TNewTrailer made = NewTrailer(reader, store);
    EXPECT_NE(made.Dictionary.WriteToText().find("/Info 2 0 R"), std::string::npos);
    EXPECT_NE(made.Dictionary.WriteToText().find("/Root 1 0 R"), std::string::npos);
    EXPECT_EQ(made.Dictionary.GetInteger("Size", 0), 4);
    // Only the newest trailer's identifier is renewed; an older one is not looked at.
    EXPECT_TRUE(made.NewIdentifier);
    EXPECT_EQ(reader.Trailer->IndexOfKey("Info"), -1);
    EXPECT_EQ(reader.Trailer->IndexOfKey("ID"), -1);
}

TEST(NewTrailer, ReaderWithoutTrailerGivesAFreshOne) {
    // Without any trailer the result still has Size 1, only the free entry 0, and a new
    // identifier.
    Opened file("%PDF-1.4\nnothing else\n");
    ASSERT_EQ(file.reader->Trailer, nullptr);
    TPDFStructure store;
    const TNewTrailer made = NewTrailer(*file.reader, store);
    EXPECT_TRUE(made.NewIdentifier);
    EXPECT_EQ(made.Dictionary.GetInteger("Size", 0), 1);
}

// Node 2 lists itself and page 3 twice, and node 4 points back at node 2, so a walk that revisits
// nodes would never end; the expected count is 2.
TEST(PageTree, CyclesAndRepeatedNodesEnd) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 2 0 R 3 0 R] >>");
    pdf.Object(3, "<< /Type /Page >>");
    pdf.Object(4, "<< /Type /Pages /Kids [2 0 R 5 0 R] >>");
    pdf.Object(5, "<< /Contents 9 0 R >>");
    pdf.Finish("/Root 1 0 R");
    Opened file(pdf.Text());
    EXPECT_EQ(CountPages(*file.reader), 2);
}

// Pages are read one at a time into a store that is emptied between them, while inner nodes,
// also those whose kids are an object of their own, stay until their kids are walked.
TEST(PageTree, VisitsPagesInOrderBelowInnerNodesWithIndirectKids) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] >>");
    pdf.Object(3, "<< /Type /Page /Rotate 90 >>");
    pdf.Object(4, "<< /Type /Pages /Kids 5 0 R >>");
    pdf.Object(5, "[6 0 R 8 0 R]");
    pdf.Object(6, "<< /Type /Page /Rotate 180 >>");
    pdf.Object(7, "<< /Type /Page /Rotate 270 >>");
    pdf.Object(8, "<< /Type /Pages /Kids [9 0 R] >>");
    pdf.Object(9, "<< /Type /Page /Rotate 0 >>");
    pdf.Finish("/Root 1 0 R");
    Opened file(pdf.Text());
    std::vector<int32_t> rotations;
    // Kids are walked depth first in their order: page 3 (90), then node 4 through the array
    // object 5 to page 6 (180), then node 8 to page 9 (0), and last page 7 (270).
    ForEachPage(*file.reader, [&rotations](TPDFDictionary& page) {
        rotations.push_back(As<TPDFNumeric>(page.GetValue("Rotate"))->AsInteger());
    });
    EXPECT_EQ(rotations, (std::vector<int32_t>{90, 180, 0, 270}));
}

TEST(PageTree, RootThatIsAPageAndMissingCatalog) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Page /Kids [3 0 R] >>");
    pdf.Finish("/Root 1 0 R");
    // A tree root typed Page counts as one page; its Kids are not followed.
    EXPECT_EQ(CountPages(*Opened(pdf.Text()).reader), 1);
    // A file cut inside its catalog: without cross-reference data the catalog would be found
    // by its bytes, but it is cut off before it says what it is.
    EXPECT_EQ(CountPages(*Opened(SimpleDocument(2).substr(0, 30)).reader), 0);
}

TEST(WideFileStream, OpensForReadingAndFailsWithError) {
    const auto path = std::filesystem::temp_directory_path() / "foldant_wide_stream_test.pdf";
    std::ofstream(path, std::ios::binary) << SimpleDocument(1);
    TWideFileStream file(path.u16string(), TWideFileStream::kModeRead);
    TSmartPDFReader reader(file);
    EXPECT_EQ(reader.FailureCode, 0);
    EXPECT_EQ(CountPages(reader), 1);
    try {
        // A missing file throws PdfError from the constructor, with "Error" as its message.
        TWideFileStream missing(u"/nonexistent/folder/file.pdf", TWideFileStream::kModeRead);
        FAIL() << "opened a missing file";
    } catch (const PdfError& error) {
        EXPECT_STREQ(error.what(), "Error");
    }
    // Modes 3 and 0x80 throw as well.
    EXPECT_THROW(TWideFileStream(path.u16string(), 3), PdfError);
    EXPECT_THROW(TWideFileStream(path.u16string(), 0x80), PdfError);
    std::filesystem::remove(path);
}

TEST(WideFileStream, CreateModeTruncatesAndWrites) {
    const auto path = std::filesystem::temp_directory_path() / "foldant_wide_stream_create.bin";
    std::ofstream(path, std::ios::binary) << "old content that is long";
    {
        // Create mode empties the existing 24-byte file at once, so Size is 0 before anything is
        // written. The enclosing scope closes it before the file is reopened for reading.
        TWideFileStream file(path.u16string(), TWideFileStream::kModeCreate);
        EXPECT_EQ(file.Size(), 0);
        EXPECT_EQ(file.Write("new", 3), 3);
    }
    TWideFileStream file(path.u16string(), TWideFileStream::kModeRead);
    // Asking for 100 bytes returns just the 3 the file now holds.
    EXPECT_EQ(ReadBytesAt(file, 0, 100), "new");
    std::filesystem::remove(path);
}

TEST(SortedOffsets, NextAfterFindsTheFollowingDistinctValue) {
    TSortedInt64List offsets;
    for (int64_t value : {50, 10, 30, 30, 90}) {
        offsets.Add(value);
    }
    offsets.Sort();
    // NextAfter returns the smallest value greater than its argument: 30 after 10, and 50 after 30
    // or 31, since the duplicate 30 is skipped. At or past the largest value it returns that
    // value, and before the smallest it returns the smallest. An empty list gives -1.
    EXPECT_EQ(offsets.NextAfter(10), 30);
    EXPECT_EQ(offsets.NextAfter(30), 50);
    EXPECT_EQ(offsets.NextAfter(31), 50);
    EXPECT_EQ(offsets.NextAfter(90), 90);
    EXPECT_EQ(offsets.NextAfter(5), 10);
    EXPECT_EQ(TSortedInt64List().NextAfter(5), -1);
}

}  // namespace
}  // namespace foldant
