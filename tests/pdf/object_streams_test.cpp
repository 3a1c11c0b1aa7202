#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document/pdfa_declaration.h"
#include "pdf/io/byte_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "pdf/security/encrypted_copy.h"
#include "pdf/write/object_stream_packer.h"
#include "pdf/write/packing_writer.h"
#include "pdf/write/smart_pdf_writer.h"
#include "tests/pdf/pdf_builder.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing_pdf::DocumentOfPages;

bool QpdfAvailable() {
    return std::system("qpdf --version >/dev/null 2>&1") == 0;
}

// qpdf's check of the bytes: 0 when it finds nothing wrong.
int QpdfCheck(const std::string& bytes) {
    const fs::path file = fs::temp_directory_path() /
                          ("foldant-objstm-" + std::to_string(std::random_device{}()) + ".pdf");
    std::ofstream(file, std::ios::binary) << bytes;
    const int status =
        std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str());
    fs::remove(file);
    return status;
}

std::string ObjectText(TSmartPDFReader& reader, int32_t number) {
    TPDFObject* object = reader.GetObject(number, nullptr);
    return object != nullptr ? object->WriteToText() : "(none)";
}

// The text the object model makes of a body, to compare what was written with what is read.
std::string Normalised(const std::string& body) {
    TPDFStructure store;
    return store.Parse(body).WriteToText();
}

// A catalog, a page tree of one page with a content stream, an object of generation 2 and
// `extra` small dictionaries hanging from the catalog, enough to fill several object streams.
struct WrittenFile {
    std::vector<std::string> bodies;  // index = number; empty for none
    std::vector<int32_t> generations;
    std::string bytes;
};

WrittenFile WriteWithObjectStreams(int extra) {
    WrittenFile file;
    const int32_t highest = 6 + extra;
    file.bodies.assign(static_cast<size_t>(highest) + 1, "");
    file.generations.assign(static_cast<size_t>(highest) + 1, 0);
    std::string list;
    for (int i = 0; i < extra; ++i) {
        list += std::to_string(7 + i) + " 0 R ";
    }
    file.bodies[1] = "<</Type/Catalog/Pages 2 0 R/Extra [" + list + "]/Odd 6 2 R>>";
    file.bodies[2] = "<</Type/Pages/Kids[3 0 R]/Count 1>>";
    file.bodies[3] =
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources 5 0 R>>";
    // The content mentions the keyword in a string; the stream stays a stream all the same.
    const std::string content = "BT /F1 12 Tf 10 10 Td (endstream) Tj ET";
    file.bodies[4] =
        "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream";
    file.bodies[5] = "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>";
    file.bodies[6] = "(an older generation)";
    file.generations[6] = 2;
    for (int i = 0; i < extra; ++i) {
        file.bodies[static_cast<size_t>(7 + i)] =
            "<</Index " + std::to_string(i) + "/Name (item " + std::to_string(i) + ")>>";
    }
    TMemoryStream output;
    {
        TSmartPDFWriter writer(output);
        writer.WriteHeader("1.5");
        TPackingWriter packing(writer, highest + 1);
        for (int32_t n = 1; n <= highest; ++n) {
            packing.WriteObject(n, file.generations[static_cast<size_t>(n)],
                                file.bodies[static_cast<size_t>(n)]);
        }
        TPDFStructure store;
        TPDFDictionary& trailer = *As<TPDFDictionary>(&store.Parse("<< /Root 1 0 R /Size 3 >>"));
        packing.WriteXRefAndTrailer(trailer);
        EXPECT_FALSE(writer.WriteFailed());
    }
    file.bytes = output.Bytes();
    return file;
}

// Objects packed by the writer read back as they were given, by this engine and by qpdf, over
// several object streams, with the streams and the later generation written as plain objects.
TEST(ObjectStreamWriting, PackedObjectsReadBackAsWritten) {
    const int extra = 450;
    const WrittenFile file = WriteWithObjectStreams(extra);
    EXPECT_EQ(file.bytes.rfind("%PDF-1.5\n", 0), 0u);
    // The three object streams and the cross-reference stream follow the given numbers.
    EXPECT_NE(file.bytes.find("/Type/ObjStm/N 200"), std::string::npos);
    EXPECT_EQ(file.bytes.find("\nxref\n"), std::string::npos);
    EXPECT_NE(file.bytes.find("4 0 obj\n"), std::string::npos) << "a stream stays outside";
    EXPECT_NE(file.bytes.find("6 2 obj\n"), std::string::npos) << "generation 2 stays outside";
    EXPECT_EQ(file.bytes.find("3 0 obj\n"), std::string::npos) << "the page is packed";

    TMemoryStream input(file.bytes);
    TSmartPDFReader reader(input);
    ASSERT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
    EXPECT_TRUE(reader.HasXRefStream);
    // Given objects, three object streams, the cross-reference stream.
    EXPECT_EQ(reader.ObjectCount(), 6 + extra + 3 + 1);
    EXPECT_EQ(CountPages(reader), 1);
    for (size_t n = 1; n < file.bodies.size(); ++n) {
        if (n == 4) {
            continue;
        }
        EXPECT_EQ(ObjectText(reader, static_cast<int32_t>(n)), Normalised(file.bodies[n]))
            << "object " << n;
    }
    auto* content = As<TPDFStream>(reader.GetObject(4, nullptr));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->Data, "BT /F1 12 Tf 10 10 Td (endstream) Tj ET");
    EXPECT_EQ(reader.GetGeneration(6), 2);
    EXPECT_NE(reader.GetTrailerReference("Root"), nullptr);
    if (QpdfAvailable()) {
        EXPECT_EQ(QpdfCheck(file.bytes), 0);
    }
}

TEST(ObjectStreamWriting, StreamsLaterGenerationsAndEmptyBodiesStayOutside) {
    EXPECT_TRUE(Packable(0, "<< /Type /Font >>"));
    EXPECT_TRUE(Packable(0, "42"));
    EXPECT_FALSE(Packable(0, "<< /Length 3 >>\nstream\nabc\nendstream\n"));
    EXPECT_FALSE(Packable(1, "<< /Type /Font >>"));
    EXPECT_FALSE(Packable(0, " \n"));
}

// The cross-reference stream of an appended section: offsets move by the base, and the
// trailer's entries (a Prev among them) are carried while those of the old section are not.
TEST(ObjectStreamWriting, CrossReferenceStreamCarriesTheTrailer) {
    TPDFStructure store;
    TPDFDictionary& trailer = *As<TPDFDictionary>(
        &store.Parse("<< /Root 1 0 R /Prev 1234 /Size 40 /W [1 2 1] /XRefStm 99 /Type /XRef >>"));
    TMemoryStream output;
    TSmartPDFWriter writer(output);
    writer.WriteObject(1, 0, "<< /Type /Catalog >>");
    writer.WriteXRefStream(trailer, {{5, TXRefStreamEntry::kPacked, 7, 3}}, 8, 1000);
    const std::string bytes = output.Bytes();
    EXPECT_NE(bytes.find("/Size 40"), std::string::npos) << "the trailer's larger Size";
    EXPECT_NE(bytes.find("/Index[0 2 5 1 8 1]"), std::string::npos) << bytes.substr(0, 200);
    EXPECT_NE(bytes.find("/Prev 1234"), std::string::npos);
    EXPECT_EQ(bytes.find("XRefStm"), std::string::npos);
    EXPECT_EQ(bytes.find("/W [1 2 1]"), std::string::npos);
    const size_t xrefObject = bytes.find("8 0 obj");
    ASSERT_NE(xrefObject, std::string::npos);
    EXPECT_NE(bytes.find("startxref\n" + std::to_string(xrefObject + 1000) + "\n%%EOF\n"),
              std::string::npos);
}

TEST(PdfA1Declaration, ReadsThePartFromTheXmpPacket) {
    EXPECT_TRUE(DeclaresPdfA1("<rdf:Description pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>"));
    EXPECT_TRUE(DeclaresPdfA1("<rdf:Description pdfaid:part = '1'/>"));
    EXPECT_TRUE(DeclaresPdfA1("<pdfaid:part>1</pdfaid:part>"));
    EXPECT_TRUE(DeclaresPdfA1("<pdfaid:part> 1 </pdfaid:part>"));
    EXPECT_FALSE(DeclaresPdfA1("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>1"));
    EXPECT_FALSE(DeclaresPdfA1("pdfaid:part=\"10\""));
    EXPECT_FALSE(DeclaresPdfA1("<pdfaid:parts>1</pdfaid:parts>"));
    EXPECT_FALSE(DeclaresPdfA1(""));
}

std::string WithMetadata(const std::string& xmp) {
    const std::string stream = "<< /Type /Metadata /Subtype /XML /Length " +
                               std::to_string(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream";
    return DocumentOfPages(2, "/Metadata 5 0 R", {stream});
}

std::string Joined(const std::string& first, const std::string& second, bool compact,
                   std::optional<bool> objectStreams = std::nullopt) {
    TMemoryStream a(first);
    TMemoryStream b(second);
    TMemoryStream output;
    TPdfLibrary library;
    library.Compact = compact;
    library.ObjectStreams = objectStreams;
    EXPECT_EQ(library.JoinStreams(a, b, output), 1);
    return output.Bytes();
}

bool HasObjectStreams(const std::string& bytes) {
    return bytes.find("/Type/ObjStm") != std::string::npos &&
           bytes.find("/Type/XRef") != std::string::npos &&
           bytes.find("\nxref\n") == std::string::npos;
}

TEST(JoinObjectStreams, CompactJoinPacksUnlessTheFirstFileClaimsTheFirstArchivalPart) {
    const std::string other = DocumentOfPages(3);
    const std::string compact = Joined(other, other, true);
    EXPECT_TRUE(HasObjectStreams(compact));
    EXPECT_EQ(compact.rfind("%PDF-1.5\n", 0), 0u);
    EXPECT_FALSE(HasObjectStreams(Joined(other, other, true, false)));
    EXPECT_FALSE(HasObjectStreams(Joined(other, other, false)));

    const std::string archival =
        WithMetadata("<x:xmpmeta><rdf:Description pdfaid:part=\"1\"/></x:xmpmeta>");
    const std::string kept = Joined(archival, other, true);
    EXPECT_FALSE(HasObjectStreams(kept));
    EXPECT_NE(kept.find("\nxref\n"), std::string::npos);
    EXPECT_FALSE(HasObjectStreams(Joined(archival, other, false, true)));
    // Only the first file's claim counts: it is the one whose catalog the result keeps.
    EXPECT_TRUE(HasObjectStreams(Joined(other, archival, true)));
    EXPECT_TRUE(
        HasObjectStreams(Joined(WithMetadata("<pdfaid:part>2</pdfaid:part>"), other, true)));

    for (const auto& [bytes, pages] : {std::pair{compact, 6}, std::pair{kept, 5}}) {
        TMemoryStream written(bytes);
        TSmartPDFReader reader(written);
        ASSERT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
        EXPECT_EQ(CountPages(reader), pages);
        if (QpdfAvailable()) {
            EXPECT_EQ(QpdfCheck(bytes), 0);
        }
    }
}

// Three hundred small objects the first catalog refers to stand between the two files' pages;
// the catalog and the page tree still share the first object stream.
TEST(JoinObjectStreams, ThePageTreeFillsTheFirstObjectStream) {
    std::string refs;
    std::vector<std::string> extras;
    for (int i = 0; i < 300; ++i) {
        refs += std::to_string(5 + i) + " 0 R ";
        extras.push_back("<< /Item " + std::to_string(i) + " >>");
    }
    const std::string first = DocumentOfPages(2, "/Extras [ " + refs + "]", extras);
    const std::string compact = Joined(first, DocumentOfPages(3), true);
    TMemoryStream written(compact);
    TSmartPDFReader reader(written);
    ASSERT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
    const auto streamOf = [&reader](int32_t number) {
        const auto& entry = reader.XRefTable.at(static_cast<size_t>(number));
        return entry.kind == 'c' ? entry.offset : -1;
    };
    auto* root = reader.GetTrailerReference("Root");
    ASSERT_NE(root, nullptr);
    const int64_t firstStream = streamOf(root->RefNumber);
    ASSERT_GT(firstStream, 0);
    auto* catalog = As<TPDFDictionary>(reader.GetObject(root->RefNumber, nullptr));
    ASSERT_NE(catalog, nullptr);
    auto* pagesRef = As<TPDFIndRef>(catalog->GetValue("Pages"));
    ASSERT_NE(pagesRef, nullptr);
    EXPECT_EQ(streamOf(pagesRef->RefNumber), firstStream);
    // Every node and leaf under the root, wherever the join put them.
    std::vector<int32_t> pending{pagesRef->RefNumber};
    int leaves = 0;
    while (!pending.empty()) {
        const int32_t number = pending.back();
        pending.pop_back();
        EXPECT_EQ(streamOf(number), firstStream) << number;
        auto* node = As<TPDFDictionary>(reader.GetObject(number, nullptr));
        ASSERT_NE(node, nullptr);
        auto* kids = As<TPDFArray>(node->GetValue("Kids"));
        if (kids == nullptr) {
            ++leaves;
            continue;
        }
        for (TPDFObject* kid : kids->Items) {
            auto* reference = As<TPDFIndRef>(kid);
            ASSERT_NE(reference, nullptr);
            pending.push_back(reference->RefNumber);
        }
    }
    EXPECT_EQ(leaves, 5);
    // The objects between them went on into a stream of their own.
    bool another = false;
    for (int32_t n = 1; n < static_cast<int32_t>(reader.XRefTable.size()); ++n) {
        another = another || (streamOf(n) > 0 && streamOf(n) != firstStream);
    }
    EXPECT_TRUE(another);
}

// The plain join with object streams holds the same objects under the same numbers as without.
TEST(JoinObjectStreams, PlainJoinPackedHoldsTheSameObjects) {
    const std::string first = DocumentOfPages(2, "", {"<< /Producer (first) >>"},
                                              "/MediaBox [0 0 612 792]", "/Info 5 0 R");
    const std::string second = DocumentOfPages(3);
    const std::string table = Joined(first, second, false, false);
    const std::string packed = Joined(first, second, false, true);
    ASSERT_TRUE(HasObjectStreams(packed));
    TMemoryStream tableInput(table);
    TMemoryStream packedInput(packed);
    TSmartPDFReader tableReader(tableInput);
    TSmartPDFReader packedReader(packedInput);
    ASSERT_EQ(packedReader.FailureCode, TSmartPDFReader::kOpened);
    ASSERT_GT(tableReader.ObjectCount(), 10);
    for (int32_t n = 1; n <= tableReader.ObjectCount(); ++n) {
        EXPECT_EQ(ObjectText(packedReader, n), ObjectText(tableReader, n)) << "object " << n;
    }
    auto* info = packedReader.GetTrailerReference("Info");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->RefNumber, 5);
    if (QpdfAvailable()) {
        EXPECT_EQ(QpdfCheck(packed), 0);
    }
}

// A copy encrypted from a file with object streams is written with a plain table: encryption
// never goes through the packing writer.
TEST(JoinObjectStreams, AnEncryptedCopyKeepsAPlainTable) {
    const std::string packed = Joined(DocumentOfPages(2), DocumentOfPages(1), true);
    ASSERT_TRUE(HasObjectStreams(packed));
    TMemoryStream source(packed);
    TMemoryStream encrypted;
    Refusal refusal = Refusal::kNoRefusal;
    ASSERT_TRUE(EncryptedCopyStreams(source, encrypted, 0xFF, 0xFF, 2, refusal));
    const std::string bytes = encrypted.Bytes();
    EXPECT_NE(bytes.find("\nxref\n"), std::string::npos);
    EXPECT_EQ(bytes.find("/Type/ObjStm"), std::string::npos);
    TMemoryStream written(bytes);
    TSmartPDFReader reader(written);
    EXPECT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
    if (QpdfAvailable()) {
        EXPECT_EQ(QpdfCheck(bytes), 0);
    }
}

}  // namespace
}  // namespace foldant
