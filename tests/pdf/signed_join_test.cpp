// The engine's side of signed documents, on files built here: what makes a file signed or
// certified, and the revision a signed first file is given instead of being rewritten.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/io/byte_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/signatures.h"
#include "pdf/security/encrypted_copy.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/pdf/read_back.h"

namespace foldant {
namespace {

using testing_pdf::DocumentOfPages;
using testing_pdf::PdfBuilder;
using testing_pdf::SimpleDocument;

// The identifier pair each built revision carries in its trailer, so a joined file's ID can be
// checked against the one the signed file already had.
constexpr char kId[] =
    "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// The offset after the file's last "startxref".
long long LastStartXRef(const std::string& bytes) {
    // rfind picks the last marker, so an appended revision's offset wins over the base's. The +9
    // skips the keyword, and atoll skips the newline as whitespace. No marker gives -1.
    const size_t marker = bytes.rfind("startxref");
    return marker == std::string::npos ? -1 : std::atoll(bytes.c_str() + marker + 9);
}

bool LastSectionIsStream(const std::string& bytes) {
    // A table section starts with the keyword "xref". A stream section starts with its object
    // header instead, so any other text there counts as a stream.
    return bytes.compare(static_cast<size_t>(LastStartXRef(bytes)), 4, "xref") != 0;
}

// `base` with one more revision holding `objects`, its section a table or a stream (numbered
// `streamNumber`), as a signing program appends it.
std::string WithRevision(const std::string& base, const std::map<int, std::string>& objects,
                         bool asStream, int size, int streamNumber) {
    // The base bytes are copied unchanged, and each object is appended after them. Offsets are
    // therefore absolute in the whole file, and the map keeps numbers ascending.
    std::string text = base;
    std::map<int, size_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets[number] = text.size();
        text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // The new section starts right after the appended objects. This is also the value written
    // after startxref.
    const size_t section = text.size();
    const std::string common =
        "/Root 1 0 R /Prev " + std::to_string(LastStartXRef(base)) + " " + kId;
    if (!asStream) {
        text += "xref\n";
        for (const auto& [number, offset] : offsets) {
            // Each object gets its own one-entry subsection, so gaps between numbers need no free
            // entries.
            text += std::to_string(number) + " 1\n" + PdfBuilder::Entry(offset, 0, 'n');
        }
        text += "trailer\n<< /Size " + std::to_string(size) + " " + common + " >>\n";
    } else {
        // The stream lists its own offset as an entry, alongside the objects it indexes.
        offsets[streamNumber] = section;
        std::string data;
        std::string index;
        for (const auto& [number, offset] : offsets) {
            index += std::to_string(number) + " 1 ";
            // Each row matches /W [1 4 2]: type 1, a four-byte big-endian offset, and a two-byte
            // zero generation. For example, offset 0x1234 gives 01 00 00 12 34 00 00.
            data += '\x01';
            for (int shift = 24; shift >= 0; shift -= 8) {
                data += static_cast<char>((offset >> shift) & 0xFF);
            }
            data += std::string(2, '\0');
        }
        // Size is streamNumber + 1 because the stream is the highest object. Length is 7 bytes per
        // indexed object.
        text += std::to_string(streamNumber) + " 0 obj\n<< /Type /XRef /Size " +
                std::to_string(streamNumber + 1) + " /W [1 4 2] /Index [" + index + "] /Length " +
                std::to_string(data.size()) + " " + common + " >>\nstream\n" + data +
                "\nendstream\nendobj\n";
    }
    text += "startxref\n" + std::to_string(section) + "\n%%EOF\n";
    return text;
}

// One page whose form holds field 4, a signature when `signatureValue` names its value's
// entries, and the revision that signs it with a table or a stream.
std::string SignedDocument(bool asStream, const std::string& signatureValue =
                                              "/Type /Sig /Filter /Adobe.PPKLite /SubFilter "
                                              "/adbe.pkcs7.detached /ByteRange [0 10 20 30] "
                                              "/Contents <0000>") {
    // The one page's extra object is field 4, which the form's Fields lists. It is a signature
    // widget that has no value yet.
    const std::string base = DocumentOfPages(
        1, "/AcroForm << /Fields [ 4 0 R ] /SigFlags 3 >>",
        {"<< /FT /Sig /T (Approval) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>"},
        "/MediaBox [0 0 612 792]", kId);
    // The signing revision rewrites field 4 so its V points at new object 5, which holds the
    // value. Size 6 and stream number 6 put the stream just past object 5.
    return WithRevision(base,
                        {{4,
                          "<< /FT /Sig /T (Approval) /V 5 0 R /Type /Annot /Subtype /Widget "
                          "/Rect [0 0 0 0] /P 3 0 R >>"},
                         {5, "<< " + signatureValue + " >>"}},
                        asStream, 6, 6);
}

// Collects JoinStreams's result, the library's failure code, the per-item refusals and the output
// bytes, so tests can compare them after the library is gone.
struct JoinResult {
    int32_t result = 0;
    TPdfLibrary::Refusal failure = TPdfLibrary::kNoRefusal;
    std::vector<TPdfLibrary::Refusal> items;
    std::string bytes;
};

JoinResult Join(const std::string& first, const std::vector<std::string>& items, bool compact) {
    TMemoryStream a(first);
    // Each item's stream is owned here so that the raw pointers in inputs stay valid through
    // JoinStreams.
    std::vector<std::unique_ptr<TMemoryStream>> streams;
    std::vector<TByteStream*> inputs;
    for (const std::string& item : items) {
        streams.push_back(std::make_unique<TMemoryStream>(item));
        inputs.push_back(streams.back().get());
    }
    TMemoryStream output;
    TPdfLibrary library;
    library.Compact = compact;
    JoinResult result;
    result.result = library.JoinStreams(a, inputs, output);
    result.failure = library.FailureCode;
    result.items = library.ItemRefusals;
    result.bytes = output.Bytes();
    return result;
}

TSignatures SignaturesOf(const std::string& bytes) {
    TMemoryStream input(bytes);
    TSmartPDFReader reader(input);
    return ReadSignatures(reader);
}

TEST(SignedJoin, ASignedFirstFileKeepsItsBytesAndGetsOneRevisionOfTheKindOfItsLast) {
    // Both section kinds are tried, each with Compact on and off. The output must start with the
    // signed file byte for byte, and its new section must be of the same kind as the signed file's
    // last.
    for (const bool asStream : {false, true}) {
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(std::string(asStream ? "stream" : "table") + (compact ? " compact" : ""));
            const std::string first = SignedDocument(asStream);
            const JoinResult joined = Join(first, {SimpleDocument(2)}, compact);
            ASSERT_EQ(joined.result, 1);
            ASSERT_GT(joined.bytes.size(), first.size());
            EXPECT_EQ(joined.bytes.compare(0, first.size(), first), 0);
            EXPECT_EQ(LastSectionIsStream(joined.bytes), asStream);

            testing_pdf::ReadBack back;
            back.Open(joined.bytes);
            // Three pages: one from the signed file and two from the item.
            EXPECT_EQ(back.Pages(), 3);
            EXPECT_EQ(back.TrailerEntry("Prev"), std::to_string(LastStartXRef(first)));
            std::string id = back.TrailerEntry("ID");
            // Hex digits may be written in either case, so the ID is lowered first. The expected
            // string must come before the first ">", which makes it the first element.
            for (char& c : id) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            EXPECT_LT(id.find("<00112233445566778899aabbccddeeff>"), id.find(">")) << id;
            // The revision holds what changed, never the signed field, its value or the page.
            const std::string revision = joined.bytes.substr(first.size());
            // Page 3, field 4 and value 5 must not be rewritten in the revision, while object 2
            // must be.
            for (const char* unchanged : {"\n3 0 obj", "\n4 0 obj", "\n5 0 obj"}) {
                EXPECT_EQ(revision.find(unchanged), std::string::npos) << unchanged;
            }
            EXPECT_NE(revision.find("\n2 0 obj"), std::string::npos);
            // After the join, exactly one signature is still read back, and it is still the
            // Approval field.
            const TSignatures signatures = SignaturesOf(joined.bytes);
            ASSERT_EQ(signatures.Items.size(), 1u);
            EXPECT_EQ(signatures.Items[0].FieldName, "Approval");
        }
    }
}

// Viewers asked to draw the fields anew would draw the signed ones too, and show the signed
// pages otherwise than they were signed.
TEST(SignedJoin, AnAppendedFormDoesNotAskForTheSignedFieldsToBeDrawnAnew) {
    const std::string form = DocumentOfPages(
        1, "/AcroForm << /Fields [ 4 0 R ] /NeedAppearances true >>",
        {"<< /FT /Tx /T (Name) /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >>"});
    // Joined onto a signed file, the form keeps both fields, but NeedAppearances must be absent or
    // false.
    const JoinResult joined = Join(SignedDocument(false), {form}, false);
    ASSERT_EQ(joined.result, 1);
    testing_pdf::ReadBack back;
    back.Open(joined.bytes);
    // The catalog is read first so a failed lookup can print it.
    auto* catalog = As<TPDFDictionary>(back.Reader->GetObject(1, nullptr));
    ASSERT_NE(catalog, nullptr);
    auto* acroForm = back.Dict(back.RefNumber(1, "AcroForm"));
    ASSERT_NE(acroForm, nullptr) << catalog->WriteToText();
    auto* fields = As<TPDFArray>(acroForm->GetValue("Fields"));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->Count(), 2);
    TPDFObject* flag = acroForm->GetValue("NeedAppearances");
    EXPECT_TRUE(flag == nullptr || flag->WriteToText() == "false") << acroForm->WriteToText();
    // Joined onto an unsigned file, the form's request stands as it did.
    const JoinResult plain = Join(SimpleDocument(1), {form}, false);
    EXPECT_NE(plain.bytes.find("/NeedAppearances true"), std::string::npos);
}

TEST(SignedJoin, WhatMakesAFileSignedOrCertified) {
    const TSignatures approval = SignaturesOf(SignedDocument(false));
    ASSERT_EQ(approval.Items.size(), 1u);
    // SubFilter is reported without the name's leading slash.
    EXPECT_EQ(approval.Items[0].SubFilter, "adbe.pkcs7.detached");
    EXPECT_FALSE(approval.Items[0].CoversRevision);
    EXPECT_FALSE(approval.Certified);

    // A field without a value, or a value without byte ranges, signs nothing.
    const std::string empty = DocumentOfPages(1, "/AcroForm << /Fields [ 4 0 R ] >>",
                                              {"<< /FT /Sig /T (Later) /Rect [0 0 0 0] >>"});
    EXPECT_FALSE(SignaturesOf(empty).Signed());
    // This value has Contents but no ByteRange, so the file does not count as signed.
    EXPECT_FALSE(SignaturesOf(SignedDocument(false, "/Type /Sig /Contents <00>")).Signed());

    // The field type inherited from a parent, and a document timestamp.
    const std::string inherited = DocumentOfPages(
        1, "/AcroForm << /Fields [ 4 0 R ] >>",
        {"<< /FT /Sig /T (Parent) /Kids [ 5 0 R ] >>",
         "<< /T (Child) /Parent 4 0 R /V << /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 "
         "/ByteRange [0 1 2 3] /Contents <00> >> >>"});
    // FT comes from the parent, and the field name joins parent and child with a dot. A value of
    // Type DocTimeStamp marks the item as a timestamp.
    const TSignatures timestamp = SignaturesOf(inherited);
    ASSERT_EQ(timestamp.Items.size(), 1u);
    EXPECT_EQ(timestamp.Items[0].FieldName, "Parent.Child");
    EXPECT_TRUE(timestamp.Items[0].TimeStamp);

    // Certified through the catalog's permissions or a signature's reference alone.
    const std::string value =
        "/Type /Sig /ByteRange [0 10 20 30] /Contents <00> /Reference [ << /TransformMethod "
        "/DocMDP /TransformParams << /P 1 >> >> ]";
    // A DocMDP reference with P 1 in the signature value certifies the file and sets Permission to
    // 1.
    const TSignatures certified = SignaturesOf(SignedDocument(true, value));
    EXPECT_TRUE(certified.Certified);
    EXPECT_EQ(certified.Permission, 1);
    const std::string perms =
        DocumentOfPages(1, "/Perms << /DocMDP 4 0 R >>",
                        {"<< /Type /Sig /Reference [ << /TransformMethod /DocMDP >> ] >>"});
    EXPECT_TRUE(SignaturesOf(perms).Certified);
    EXPECT_EQ(SignaturesOf(perms).Permission, 2);
}

TEST(SignedJoin, SignedItemsAreLeftOutAndACertifiedFirstFileTakesNothing) {
    // Refusals come one per item and in order: both signed items are left out with kSigned, and
    // only the two-page file is taken. So the output has 1 + 2 pages and no signature.
    const JoinResult joined = Join(
        SimpleDocument(1), {SignedDocument(false), SimpleDocument(2), SignedDocument(true)}, false);
    ASSERT_EQ(joined.result, 1);
    EXPECT_EQ(joined.items,
              (std::vector<TPdfLibrary::Refusal>{TPdfLibrary::kSigned, TPdfLibrary::kNoRefusal,
                                                 TPdfLibrary::kSigned}));
    testing_pdf::ReadBack back;
    back.Open(joined.bytes);
    EXPECT_EQ(back.Pages(), 3);
    EXPECT_FALSE(SignaturesOf(joined.bytes).Signed());

    const std::string value =
        "/Type /Sig /ByteRange [0 10 20 30] /Contents <00> /Reference [ << /TransformMethod "
        "/DocMDP /TransformParams << /P 3 >> >> ]";
    // A certified first file, here with P 3, refuses the whole join. The result is 0, the failure
    // is kCertified, the one item is marked kCertified, and nothing is written.
    const JoinResult refused = Join(SignedDocument(false, value), {SimpleDocument(1)}, true);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.failure, TPdfLibrary::kCertified);
    EXPECT_EQ(refused.items, std::vector<TPdfLibrary::Refusal>{TPdfLibrary::kCertified});
    EXPECT_TRUE(refused.bytes.empty());
}

// A value without byte ranges signs nothing, so the file is joined; its value would show as a
// broken signature in the joined file and is dropped.
TEST(SignedJoin, AnAddedSignatureFieldLosesAValueThatSignsNothing) {
    const std::string half = DocumentOfPages(
        1, "/AcroForm << /Fields [ 4 0 R ] >>",
        {"<< /FT /Sig /T (Half) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [0 0 9 9] >>",
         "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /Contents <3000> >>"});
    // Its value has Contents but no ByteRange, so the file is not signed and may be joined.
    ASSERT_FALSE(SignaturesOf(half).Signed());
    for (const bool compact : {false, true}) {
        const JoinResult joined = Join(SimpleDocument(1), {half}, compact);
        ASSERT_EQ(joined.result, 1);
        EXPECT_EQ(joined.items, std::vector<TPdfLibrary::Refusal>{TPdfLibrary::kNoRefusal});
        testing_pdf::ReadBack back;
        back.Open(joined.bytes);
        EXPECT_EQ(back.Pages(), 2);
        int fields = 0;
        // Scans every object number for the one field titled Half. In both compact modes its V
        // must read "-", meaning the value is no longer attached.
        for (int32_t n = 1; n <= back.Reader->ObjectCount(); ++n) {
            if (back.Entry(n, "T") == "(Half)") {
                ++fields;
                EXPECT_EQ(back.Entry(n, "V"), "-") << compact;
            }
        }
        EXPECT_EQ(fields, 1);
    }
}

TEST(SignedJoin, CompactingOrEncryptingASignedFileIsRefused) {
    TMemoryStream source(SignedDocument(false));
    TMemoryStream compacted;
    TPdfLibrary library;
    // Compacting a signed file fails with kSigned and leaves the target empty.
    EXPECT_EQ(library.CompactStream(source, compacted), 0);
    EXPECT_EQ(library.FailureCode, TPdfLibrary::kSigned);
    EXPECT_TRUE(compacted.Bytes().empty());

    TMemoryStream again(SignedDocument(true));
    TMemoryStream encrypted;
    Refusal failure = kNoRefusal;
    // Encrypting a copy of a signed file, here one whose last section is a stream, fails the same
    // way and writes nothing.
    EXPECT_FALSE(EncryptedCopyStreams(again, encrypted, 0xFF, 0xFF, 2, failure));
    EXPECT_EQ(failure, kSigned);
    EXPECT_TRUE(encrypted.Bytes().empty());

    // A join whose output is to be encrypted refuses a signed first file as well.
    TMemoryStream first(SignedDocument(false));
    TMemoryStream item(SimpleDocument(1));
    TMemoryStream output;
    // The same library object is reused. With RefuseSignedFirst set, the join fails, and the
    // refusal shows up as the single entry in ItemRefusals with an empty output.
    library.RefuseSignedFirst = true;
    EXPECT_EQ(library.JoinStreams(first, std::vector<TByteStream*>{&item}, output), 0);
    EXPECT_EQ(library.ItemRefusals, std::vector<TPdfLibrary::Refusal>{TPdfLibrary::kSigned});
    EXPECT_TRUE(output.Bytes().empty());
}

}  // namespace
}  // namespace foldant
