#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pdf/filters/pdf_filters.h"
#include "pdf/io/byte_stream.h"
#include "pdf/objects/compact_text.h"
#include "pdf/objects/pdf_objects.h"
#include "pdf/read/smart_pdf_reader.h"
#include "pdf/write/compact_writer.h"
#include "pdf/write/object_dedup.h"
#include "pdf/write/object_shape.h"
#include "pdf/write/skeleton_pool.h"
#include "pdf/write/smart_pdf_writer.h"
#include "pdf/write/stream_compression.h"

namespace foldant {
namespace {

std::string Stream(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// Bytes that compress well but are not one repeated byte.
std::string Pattern(size_t size, char seed) {
    std::string data;
    for (size_t i = 0; i < size; ++i) {
        data += static_cast<char>(seed + static_cast<char>(i % 7 == 0 ? 1 : (i / 40) % 3));
    }
    return data;
}

// Catalog 1 with its pages 2 and one page 3 whose resources name images 4 and 5 (equal, larger
// than what the writer holds) and 6 (different); 7 is referred to by nothing.
std::vector<std::string> Bodies() {
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 10 /Height 10 "
        "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
    return {
        "",
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] "
        "/Resources << /XObject << /A 4 0 R /B 5 0 R /C 6 0 R >> >> >>",
        Stream(image, Pattern(5000, 'a')),
        Stream(image, Pattern(5000, 'a')),
        Stream(image, Pattern(5000, 'k')),
        Stream("", Pattern(3000, 'x')),
    };
}

// The file `compact` writes of `bodies` (numbered from 1, the catalog first).
std::string Written(TCompactWriter& compact, const std::vector<std::string>& bodies) {
    for (size_t n = 1; n < bodies.size(); ++n) {
        compact.WriteObject(static_cast<int32_t>(n), 0, bodies[n]);
    }
    TPDFStructure store;
    auto* trailer = As<TPDFDictionary>(
        &store.Parse("<< /Root 1 0 R /Size " + std::to_string(bodies.size()) + " >>"));
    TMemoryStream output;
    {
        TSmartPDFWriter writer(output);
        writer.WriteHeader("1.5");
        compact.Finish(*trailer, writer, true);
    }
    return output.Bytes();
}

// The compacted file of Bodies(), with `reread` answering for the bodies let go.
std::string Compacted(const TCompactWriter::Reread& reread, bool* failed = nullptr,
                      size_t heldBudget = 0) {
    // Without a budget every large body is let go.
    TCompactWriter compact(reread, heldBudget);
    const std::string file = Written(compact, Bodies());
    if (failed != nullptr) {
        *failed = compact.Failed();
    }
    return file;
}

// Large bodies are let go after the first pass and read again to be written: the file is the
// one written from bodies held throughout, equal images still collapse, and a body that reads
// back otherwise fails the writer rather than slip into the file.
TEST(CompactWriter, LargeBodiesReadAgainGiveTheSameFile) {
    const std::vector<std::string> bodies = Bodies();
    std::vector<int32_t> asked;
    const std::string held = Compacted({});
    bool failed = true;
    const std::string reread = Compacted(
        [&](int32_t number) {
            asked.push_back(number);
            return TakeApart(bodies.at(static_cast<size_t>(number)));
        },
        &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(reread, held);
    // The two distinct images; the duplicate and the orphan are not read again.
    EXPECT_EQ(asked, (std::vector<int32_t>{4, 6}));

    TMemoryStream input(reread);
    TSmartPDFReader reader(input);
    ASSERT_EQ(reader.FailureCode, TSmartPDFReader::kOpened);
    auto* page = As<TPDFDictionary>(reader.GetObject(3, nullptr));
    ASSERT_NE(page, nullptr);
    const std::string resources = page->WriteToText();
    EXPECT_NE(resources.find("/A 4 0 R"), std::string::npos) << resources;
    EXPECT_NE(resources.find("/B 4 0 R"), std::string::npos) << resources;
    EXPECT_NE(resources.find("/C 5 0 R"), std::string::npos) << resources;

    // Room for one image: the first is held, its copy let go, and still they collapse.
    asked.clear();
    EXPECT_EQ(Compacted(
                  [&](int32_t number) {
                      asked.push_back(number);
                      return TakeApart(bodies.at(static_cast<size_t>(number)));
                  },
                  &failed, 6000),
              held);
    EXPECT_FALSE(failed);
    EXPECT_EQ(asked, (std::vector<int32_t>{6}));

    bool changedFailed = false;
    Compacted(
        [&](int32_t number) {
            std::string body = bodies.at(static_cast<size_t>(number));
            body[body.size() / 2] ^= 1;
            return TakeApart(body);
        },
        &changedFailed);
    EXPECT_TRUE(changedFailed);
    bool goneFailed = false;
    Compacted([](int32_t) { return std::optional<TObjectShape>(); }, &goneFailed);
    EXPECT_TRUE(goneFailed);
}

// Without a budget given, a writer of few objects holds every large body and reads nothing
// twice; one of very many objects holds only the default share and reads the rest again.
TEST(CompactWriter, HoldsWhatTheNumberOfObjectsLeavesRoomFor) {
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 100 /Height 100 "
        "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
    std::vector<std::string> bodies{
        "", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] "
        "/Resources << /XObject << /A 4 0 R /B 5 0 R /C 6 0 R >> >> >>"};
    for (char seed : {'a', 'k', 'x'}) {
        bodies.push_back(Stream(image, Pattern(600000, seed)));
    }
    const auto readsAgain = [&](int32_t highest) {
        std::vector<int32_t> asked;
        TCompactWriter compact([&](int32_t number) {
            asked.push_back(number);
            return TakeApart(bodies.at(static_cast<size_t>(number)));
        });
        compact.Reserve(highest);
        Written(compact, bodies);
        EXPECT_FALSE(compact.Failed());
        return asked;
    };
    EXPECT_EQ(readsAgain(6), std::vector<int32_t>{});
    EXPECT_EQ(readsAgain(60000), (std::vector<int32_t>{5, 6}));
}

// Three chains of fifty alike links: two end alike and merge link by link, the third ends
// otherwise and keeps every link its own, and no two places in a chain merge. Telling the
// links apart takes a round per link.
TEST(Deduplication, ChainsMergeOnlyWhereTheyEndAlike) {
    constexpr int32_t kLinks = 50;
    std::vector<TObjectShape> shapes(1);
    const auto chain = [&](std::string_view end) {
        const auto first = static_cast<int32_t>(shapes.size());
        for (int32_t i = 0; i < kLinks; ++i) {
            shapes.push_back(
                *TakeApart("<< /Kind /Link /Next " + std::to_string(first + i + 1) + " 0 R >>"));
        }
        shapes.push_back(*TakeApart(end));
        return first;
    };
    const int32_t a = chain("<< /Kind /End >>");
    const int32_t b = chain("<< /Kind /End >>");
    const int32_t c = chain("<< /Kind /Other >>");
    const std::vector<int32_t> standIns =
        StandIns(shapes, std::vector<bool>(shapes.size(), true), {});
    const auto of = [&](int32_t n) { return standIns.at(static_cast<size_t>(n)); };
    for (int32_t i = 0; i <= kLinks; ++i) {
        EXPECT_EQ(of(b + i), of(a + i)) << i;
        EXPECT_NE(of(c + i), of(a + i)) << i;
        if (i > 0) {
            EXPECT_NE(of(a + i), of(a + i - 1)) << i;
        }
    }
}

// Texts alike share one handle, texts that differ never do, and every view stays the text it
// was given while the pool fills chunk after chunk.
TEST(SkeletonPool, AlikeTextsShareAHandleAcrossChunks) {
    TSkeletonPool pool;
    std::vector<std::string> texts;
    std::vector<uint64_t> handles;
    for (int i = 0; i < 3000; ++i) {
        texts.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /F" + std::to_string(i) +
                        " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 >>");
        handles.push_back(pool.Add(texts.back()));
    }
    texts.push_back("");
    handles.push_back(pool.Add(texts.back()));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(pool.Add(std::string(texts[i])), handles[i]) << i;
        EXPECT_EQ(pool.View(handles[i], texts[i].size()), texts[i]) << i;
    }
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
    pool.StopAdding();
    EXPECT_EQ(pool.View(handles[0], 0), "");
}

TEST(CompactText, WritesBlanksOnlyBetweenTokensThatWouldRunTogether) {
    TPDFStructure store;
    const TPDFObject& object = store.Parse(
        "<< /Type /Page /Kids [ 1 0 R 2 0 R ] /Box [ 0 0.5 -3 ] /Name /A#20B /S (a b) "
        "/H <0aff> /D << /X true /Y null >> /E [ ] >>");
    const std::string text = CompactText(object);
    EXPECT_EQ(text,
              "<</Type/Page/Kids[1 0 R 2 0 R]/Box[0 0.5 -3]/Name/A#20B/S(a b)/H<0AFF>"
              "/D<</X true/Y null>>/E[]>>");
    TPDFStructure again;
    EXPECT_EQ(again.Parse(text).WriteToText(), object.WriteToText());
}

// The stream's dictionary and stored data.
struct StoredStream {
    std::string dictionary;
    std::string filter;
    std::string parms;
    int32_t length = 0;
    std::string data;
};

StoredStream Stored(const std::string& body) {
    StoredStream stream;
    const size_t dataStart = body.find("stream\n") + 7;
    const size_t dataEnd = body.rfind("\nendstream");
    TPDFStructure store;
    auto* dictionary = As<TPDFDictionary>(&store.Parse(body.substr(0, dataStart - 7)));
    if (dictionary == nullptr) {
        return stream;
    }
    stream.dictionary = dictionary->WriteToText();
    TPDFObject* filter = dictionary->GetValue("Filter");
    stream.filter = filter != nullptr ? filter->WriteToText() : "";
    TPDFObject* parms = dictionary->GetValue("DecodeParms");
    stream.parms = parms != nullptr ? CompactText(*parms) : "";
    stream.length = dictionary->GetInteger("Length", -1);
    stream.data = body.substr(dataStart, dataEnd - dataStart);
    return stream;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
        if (text.size() % 64 == 0) {
            text += '\n';
        }
    }
    return text + ">";
}

TEST(StreamCompression, CompressesUnfilteredAndTextEncodedStreamsWhenItPays) {
    const std::string data = Pattern(4000, 'a');
    const std::optional<std::string> compressed =
        CompressedStream(Stream("/Type /XObject /Subtype /Image /Width 4 /Height 1000", data));
    ASSERT_TRUE(compressed);
    EXPECT_LT(compressed->size(), data.size() / 4);
    StoredStream stored = Stored(*compressed);
    EXPECT_NE(stored.dictionary.find("/Width 4"), std::string::npos);
    EXPECT_EQ(stored.filter, "/FlateDecode");
    EXPECT_EQ(stored.length, static_cast<int32_t>(stored.data.size()));
    EXPECT_EQ(FlateDecode(stored.data), data);

    // A Length kept in another object becomes a number.
    const std::optional<std::string> indirect =
        CompressedStream("<< /Length 9 0 R >>\nstream\n" + data + "\nendstream");
    ASSERT_TRUE(indirect);
    stored = Stored(*indirect);
    EXPECT_EQ(stored.length, static_cast<int32_t>(stored.data.size()));
    EXPECT_EQ(FlateDecode(stored.data), data);

    // Hex text in front of Flate is undone; the Flate data and its parameters stay as they were.
    const std::string flate = FlateEncode(data);
    const std::optional<std::string> unwrapped =
        CompressedStream(Stream("/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null "
                                "<< /Predictor 12 /Columns 4 >>]",
                                Hex(flate)));
    ASSERT_TRUE(unwrapped);
    stored = Stored(*unwrapped);
    EXPECT_EQ(stored.filter, "/FlateDecode");
    EXPECT_EQ(stored.parms, "<</Predictor 12/Columns 4>>");
    EXPECT_EQ(stored.data, flate);

    std::mt19937 random(815);
    std::string noise;
    for (int i = 0; i < 3000; ++i) {
        noise += static_cast<char>(random() & 0xFF);
    }
    std::string damagedHex = Hex(flate);
    damagedHex.back() = 'x';
    for (const std::string& body : {
             Stream("/Filter /FlateDecode", flate),
             Stream("/Filter /DCTDecode", data),
             Stream("/DecodeParms << /Predictor 2 >>", data),
             Stream("/Type /Metadata /Subtype /XML", data),
             Stream("/Filter /ASCIIHexDecode", damagedHex),
             Stream("/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms << /Predictor 12 >>",
                    Hex(flate)),
             Stream("/Filter [/ASCIIHexDecode /LZWDecode]", Hex(flate)),
             Stream("", "short data"),
             Stream("", noise),
             std::string("<< /Length 3 >>\nstream\n") + data + "\nendstream",
             std::string("<< /Type /Font >>"),
         }) {
        EXPECT_FALSE(CompressedStream(body)) << body.substr(0, 80);
    }
}

// Short stream data seldom shrinks by what compression must save, however long the dictionary
// that comes with it; the scan that takes a body apart finds how long the data is.
TEST(StreamCompression, ShortDataIsNotOfferedForCompression) {
    const StreamLengthLookup lengths = [](int32_t) -> std::optional<int64_t> { return 100; };
    const std::string dictionary =
        "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 595.276 841.89] /Matrix [1 0 0 1 0 "
        "0] /Resources << /Font << /F1 7 0 R /F2 8 0 R >> /ProcSet [/PDF /Text /ImageB] "
        "/ExtGState << /GS1 9 0 R >> >> /Group << /S /Transparency /CS /DeviceRGB /I true >>";
    const auto offered = [&](const std::string& body) {
        std::optional<TObjectShape> shape = TakeApart(body, 0, &lengths);
        return shape && shape->compressibleStream;
    };
    EXPECT_FALSE(offered(Stream(dictionary, Pattern(100, 'a'))));
    EXPECT_TRUE(offered(Stream(dictionary, Pattern(200, 'a'))));
    // A Length kept in another object is looked up.
    EXPECT_FALSE(offered("<< " + dictionary + " /Length 12 0 R >>\nstream\n" + Pattern(100, 'b') +
                         "\nendstream"));
    // Without the lookup the data is not delimited, and the whole body decides.
    EXPECT_TRUE(TakeApart(Stream(dictionary, Pattern(100, 'a')))->compressibleStream);
}

}  // namespace
}  // namespace foldant
