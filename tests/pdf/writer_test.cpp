/*
 * Tests for the writer that frames numbered objects, records where each lands, and ends the file
 * with a cross-reference table and trailer. WrittenFile binds a writer to a memory target and
 * keeps a store for the trailer dictionary. Finish writes the table and trailer and returns the
 * bytes, and Table cuts out just the table. The tests check exact offsets and lengths, how gaps
 * split subsections, the full table's free chain, a base offset added to every position, objects
 * written after bytes already in the target, and a read-back through the reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/io/byte_stream.h"
#include "pdf/read/smart_pdf_reader.h"
#include "pdf/write/smart_pdf_writer.h"

namespace foldant {
namespace {

// This header is 15 bytes long, so the first object lands at offset 15, and an empty file's
// startxref is 15.
constexpr char kHeader14[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

struct WrittenFile {
    TMemoryStream target;
    TPDFStructure store;
    // The writer is declared after target because members are built in declaration order, so
    // target exists before the writer binds to it.
    TSmartPDFWriter writer{target};

    std::string Finish(bool fullTable = false, int64_t baseOffset = 0) {
        writer.WriteXRefAndTrailer(store.NewDictionary(), fullTable, baseOffset);
        return target.Bytes();
    }
    std::string Table(bool fullTable = false) {
        const std::string bytes = Finish(fullTable);
        const size_t start = bytes.find("xref\n");
        // Takes the bytes from "xref\n" up to, but not including, "trailer\n".
        return bytes.substr(start, bytes.find("trailer\n") - start);
    }
};

TEST(PdfWriter, EmptyFileHasHeaderFreeHeadAndTrailer) {
    WrittenFile file;
    file.writer.WriteHeader("1.4");
    // Even with no objects, entry 0 is written as the free head with generation 65535, and
    // startxref points right after the 15-byte header.
    EXPECT_EQ(file.Finish(), std::string(kHeader14) +
                                 "xref\n0 1\n0000000000 65535 f \ntrailer\n<<\n>>\n"
                                 "startxref\n15\n%%EOF\n");
}

TEST(PdfWriter, ObjectFramingAndFirstOffset) {
    WrittenFile file;
    file.writer.WriteHeader("1.4");
    file.writer.WriteObject(1, 0, "<< /A 1 >>\n");
    file.writer.WriteObject(2, 0, "");
    file.writer.WriteObject(12, 3, "(x)");
    const std::string bytes = file.Finish();
    // A body that ends in a newline gets no extra one. Object 1 is 8 + 11 + 7 = 26 bytes at 15,
    // object 2 is 8 + 1 + 7 = 16 at 41, and object 12 is 9 + 3 + 1 + 7 = 20 at 57, which matches
    // Lengths.
    EXPECT_EQ(bytes.substr(15, 62),
              "1 0 obj\n<< /A 1 >>\nendobj\n2 0 obj\n\nendobj\n12 3 obj\n(x)\nendobj\n");
    // Numbers 0 to 2 form one subsection. Number 12 starts its own "12 1" subsection and keeps
    // generation 3 in its entry.
    EXPECT_NE(bytes.find("0 3\n0000000000 65535 f \n0000000015 00000 n \n0000000041 00000 n \n"
                         "12 1\n0000000057 00003 n \n"),
              std::string::npos);
    EXPECT_EQ(file.writer.Lengths, (std::vector<int32_t>{26, 16, 20}));
}

TEST(PdfWriter, GapsSplitSubsectionsWithoutFreeEntries) {
    WrittenFile objectsTwoThree;
    objectsTwoThree.writer.WriteObject(3, 0, "null");
    objectsTwoThree.writer.WriteObject(2, 0, "null");
    // Objects are written 3 then 2, so 3 sits at 0 and 2 at 20 (8 + 4 + 1 + 7 bytes). The table is
    // sorted by number. Because number 1 is missing, a new "2 2" subsection starts instead of a
    // free entry for 1.
    EXPECT_EQ(objectsTwoThree.Table(),
              "xref\n0 1\n0000000000 65535 f \n2 2\n0000000020 00000 n \n"
              "0000000000 00000 n \n");

    WrittenFile runs;
    for (int n : {1, 2, 3, 5, 6}) {
        runs.writer.WriteObject(n, 0, "null");
    }
    const std::string table = runs.Table();
    EXPECT_EQ(table.substr(0, 9), "xref\n0 4\n");
    EXPECT_NE(table.find("\n5 2\n"), std::string::npos);
    // Numbers 1 to 3 join entry 0 in "0 4", and 5 to 6 form "5 2". The size is 5 + 4 + 80 + 4 + 40
    // = 133 bytes.
    EXPECT_EQ(table.size(), 5 + 4 + 4 * 20 + 4 + 2 * 20);
}

TEST(PdfWriter, FullTableChainsFreeNumbersAndSetsSize) {
    WrittenFile file;
    file.writer.WriteObject(1, 0, "null");
    file.writer.WriteObject(3, 7, "null");
    const std::string bytes = file.Finish(true);
    // With fullTable, missing number 2 becomes a free entry with generation 1. Entry 0 points to
    // it, and it points back to 0, which ends the chain. Size is the highest number plus one.
    EXPECT_NE(bytes.find("xref\n0 4\n0000000002 65535 f \n0000000000 00000 n \n"
                         "0000000000 00001 f \n0000000020 00007 n \n"),
              std::string::npos);
    EXPECT_NE(bytes.find("/Size 4"), std::string::npos);
}

TEST(PdfWriter, BaseOffsetMovesEntriesAndStartXRef) {
    WrittenFile file;
    file.writer.WriteHeader("1.4");
    file.writer.WriteObject(1, 0, "null");
    const std::string bytes = file.Finish(false, 1000);
    const size_t xref = bytes.find("xref\n");
    // With baseOffset 1000, object 1 at 15 is listed at 1015, and startxref is the table's
    // position plus 1000, as if the written bytes followed 1000 others.
    EXPECT_NE(bytes.find("0000001015 00000 n \n"), std::string::npos);
    EXPECT_NE(bytes.find("startxref\n" + std::to_string(xref + 1000) + "\n%%EOF\n"),
              std::string::npos);
}

TEST(PdfWriter, OffsetsStayRightAcrossLargeObjectsAndAStartedTarget) {
    TMemoryStream target;
    // The target already holds 6 bytes, so the first offset must be 6, not 0. Offsets follow the
    // target's position, which also has to hold past a 3 MiB object.
    target.Write("prefix", 6);
    TPDFStructure store;
    TSmartPDFWriter writer(target);
    const std::string big(3 << 20, 'x');
    writer.WriteObject(1, 0, "(a)");
    writer.WriteObject(2, 0, big);
    writer.WriteObject(3, 300, "(b)");
    writer.WriteXRefAndTrailer(store.NewDictionary(), false, 0);
    const std::string& bytes = target.Bytes();
    for (size_t i = 0; i < 3; ++i) {
        const std::string head = std::to_string(writer.Numbers[i]) + ' ' +
                                 std::to_string(writer.Generations[i]) + " obj\n";
        // Each recorded offset must land exactly on its object's "n g obj" line.
        EXPECT_EQ(bytes.compare(static_cast<size_t>(writer.Offsets[i]), head.size(), head), 0)
            << head;
    }
    EXPECT_EQ(writer.Offsets[0], 6);
    EXPECT_NE(bytes.find(XRefEntryText(writer.Offsets[2], 300, 'n')), std::string::npos);
    EXPECT_GE(writer.Offsets.size(), writer.Numbers.size() + 10);
}

TEST(PdfWriter, ReaderFindsEveryWrittenObject) {
    TMemoryStream target;
    TPDFStructure store;
    {
        // The writer lives in its own scope so it is gone before the bytes are read back. Number 3
        // is never written, which leaves a gap in the table.
        TSmartPDFWriter writer(target);
        writer.WriteHeader("1.4");
        writer.WriteObject(1, 0, "<< /Type /Catalog /Pages 2 0 R >>");
        writer.WriteObject(2, 0, "<< /Type /Pages /Kids [ ] /Count 0 >>");
        writer.WriteObject(4, 0, "<< /Length 5 >>\nstream\nhello\nendstream");
        TPDFDictionary& trailer = store.NewDictionary();
        trailer.Add("Size", store.NewNumber(5));
        trailer.Add("Root", store.NewReference(1, 0));
        writer.WriteXRefAndTrailer(trailer, false, 0);
    }
    TMemoryStream input(target.Bytes());
    TSmartPDFReader reader(input);
    ASSERT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
    auto* stream = As<TPDFStream>(reader.GetObject(4, nullptr));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Data, "hello");
    // The trailer's Root resolves through the written table to the catalog at object 1.
    EXPECT_EQ(reader.GetTrailerDictionary("Root")->GetTypeName(), "Catalog");
}

}  // namespace
}  // namespace foldant
