/*
 * Tests the stream decoders for Flate, LZW, run-length, ASCII85 and ASCIIHex, the predictor undo
 * step, and how a TPDFStream chains them from its /Filter and /DecodeParms entries. Local helpers
 * build the encoded inputs: Bytes turns ints into raw chars, ZlibCompress runs zlib's one-shot
 * compress, PackCodes packs LZW codes of chosen widths, and Ascii85Encode writes base-85 text.
 * Each decoder is checked on clean input and on truncated, oversized or malformed data, where the
 * expected result is what could be read rather than an error.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "pdf/filters/pdf_filters.h"
#include "pdf/objects/pdf_objects.h"

namespace foldant {
namespace {

// Each int is cast to char, so values 128 to 255 become the matching raw byte.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

std::string ZlibCompress(const std::string& data) {
    // compressBound gives the worst-case output size, and compress then lowers size to the bytes
    // it actually wrote, which the resize below keeps.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// Packs codes most significant bit first, each with its own width.
std::string PackCodes(const std::vector<std::pair<int, int>>& codes) {
    std::string out;
    // Bits left over after each code stay in the low end of buffer; bits pushed past bit 31 have
    // already been written out.
    uint32_t buffer = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        buffer = buffer << width | static_cast<uint32_t>(code);
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(buffer >> (bits - 8) & 0xFF);
            bits -= 8;
        }
    }
    if (bits > 0) {
        // A last partial byte is padded with zero bits on the right, so 3 leftover bits 101 become
        // the byte 10100000.
        out += static_cast<char>(buffer << (8 - bits) & 0xFF);
    }
    return out;
}

std::string Ascii85Encode(const std::string& data) {
    std::string out;
    // Each group of up to 4 bytes is read big-endian and padded with zeros; a partial group of n
    // bytes writes only n + 1 of its 5 digits, and no group is shortened to 'z'.
    for (size_t i = 0; i < data.size(); i += 4) {
        const size_t n = std::min<size_t>(4, data.size() - i);
        uint64_t value = 0;
        for (size_t k = 0; k < 4; ++k) {
            value = value << 8 | (k < n ? static_cast<uint8_t>(data[i + k]) : 0);
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            // Digits are written from the last place to the first, each as '!' plus a value from 0
            // to 84.
            group[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

const std::string kText =
    "The quick brown fox jumps over the lazy dog. 0123456789 The quick brown fox again.";

TEST(Flate, DecodesLikeUncompressAndKeepsTheReadableStartOfATruncatedStream) {
    std::string long_text;
    for (int i = 0; i < 200; ++i) {
        long_text += kText + std::to_string(i);
    }
    // About 17 KB of repetitive text, so the compressed stream is long enough that cutting 10
    // bytes off its end still leaves whole blocks to decode.
    const std::string packed = ZlibCompress(long_text);
    EXPECT_EQ(FlateDecode(packed), long_text);
    const std::string cut = FlateDecode(packed.substr(0, packed.size() - 10));
    EXPECT_FALSE(cut.empty());
    EXPECT_LT(cut.size(), long_text.size());
    // The cut result must be an exact prefix of the original, not just some shorter output.
    EXPECT_EQ(long_text.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(FlateDecode("not zlib data at all"), "");
    EXPECT_EQ(FlateDecode(""), "");
    // FlateEncode with no level must round-trip through FlateDecode.
    EXPECT_EQ(FlateDecode(FlateEncode(kText)), kText);
}

// The compressor is reused between calls: each call must write what a new one writes.
TEST(Flate, EachEncodingIsWhatAFreshCompressorWrites) {
    std::string long_text;
    for (int i = 0; i < 3000; ++i) {
        long_text += kText + std::to_string(i * 7919);
    }
    // A full-window input against zlib's own; then each size once more after the others, so a
    // compressor reused by size class must not carry anything over.
    EXPECT_EQ(FlateEncode(long_text), ZlibCompress(long_text));
    const std::vector<std::string> inputs{long_text, kText, std::string(),
                                          long_text.substr(0, 3000), long_text.substr(5000)};
    std::vector<std::string> first;
    for (const std::string& data : inputs) {
        first.push_back(FlateEncode(data));
        EXPECT_EQ(FlateDecode(first.back()), data) << data.size();
        // Level 1 output may differ from the default, but it must still decode to the input.
        EXPECT_EQ(FlateDecode(FlateEncode(data, 1)), data) << data.size();
    }
    // The second pass runs in reverse order, so each size is encoded right after a different size
    // than in the first pass.
    for (size_t i = inputs.size(); i-- > 0;) {
        EXPECT_EQ(FlateEncode(inputs[i]), first[i]) << inputs[i].size();
    }
    // Level 10 lies outside zlib's range of 0 to 9, and the encoder then returns an empty string.
    EXPECT_EQ(FlateEncode(kText, 10), "");
}

TEST(Flate, OutputIsBoundedForDataThatClaimsGigabytes) {
    // Zeros compress about a thousandfold, so a stream slightly larger than the limit stays small
    // while claiming more output than is allowed.
    const std::string zeros(kMaxDecodedSize + 4096, '\0');
    const std::string bomb = ZlibCompress(zeros);
    EXPECT_LT(bomb.size(), 200000u);
    // Decoding stops at exactly kMaxDecodedSize bytes rather than failing or returning nothing.
    EXPECT_EQ(FlateDecode(bomb).size(), kMaxDecodedSize);
}

TEST(Predictor, PngUpRowsLoseTheirTagBytes) {
    // Two rows of 5 columns, each led by tag 2 (PNG Up): the first row adds to a zero row and
    // stays 1 2 3 4 5, and the second adds 1 to each byte above it, giving 2 3 4 5 6.
    const std::string rows = Bytes({2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1});
    TPDFFlateParms parms;
    parms.Predictor = 12;
    parms.Columns = 5;
    EXPECT_EQ(FlateDecodeWithPredictor(ZlibCompress(rows), parms),
              Bytes({1, 2, 3, 4, 5, 2, 3, 4, 5, 6}));
}

TEST(Predictor, PngSubAverageAndPaeth) {
    TPDFFlateParms parms;
    parms.Predictor = 15;
    parms.Columns = 2;
    // Tag 0 leaves 10 20; tag 4 (Paeth) predicts 0 + 10 - 0 = 10, nearest the upper byte, so 1 +
    // 10 = 11, and then 11 + 20 - 10 = 21 again picks the upper byte, so 1 + 20 = 21.
    EXPECT_EQ(UndoPredictor(Bytes({0, 10, 20, 4, 1, 1}), parms), Bytes({10, 20, 11, 21}));
    // Tag 3 (Average) adds the floor of (left + up) / 2: (0 + 10) / 2 = 5 gives 6, then (6 + 20) /
    // 2 = 13 gives 14.
    EXPECT_EQ(UndoPredictor(Bytes({0, 10, 20, 3, 1, 1}), parms), Bytes({10, 20, 6, 14}));
    // Tag 1 (Sub) adds the left byte, so 20 becomes 30; a tag above 4, here 9, leaves its row as
    // it is.
    EXPECT_EQ(UndoPredictor(Bytes({1, 10, 20, 9, 1, 1}), parms), Bytes({10, 30, 1, 1}));
    // A missing end of the last row reads as zeros.
    EXPECT_EQ(UndoPredictor(Bytes({0, 7}), parms), Bytes({7, 0}));
}

TEST(Predictor, TiffAddsThePreviousPixel) {
    TPDFFlateParms parms;
    parms.Predictor = 2;
    parms.Colors = 3;
    parms.Columns = 2;
    // With 3 colours, each byte of the second pixel adds the same channel of the first: 10 + 5, 20
    // + 5, 30 + 5.
    EXPECT_EQ(UndoPredictor(Bytes({10, 20, 30, 5, 5, 5}), parms), Bytes({10, 20, 30, 15, 25, 35}));
    parms.Colors = 1;
    parms.BitsPerComponent = 4;
    parms.Columns = 4;
    // At 4 bits per component the four nibbles 1 1 1 1 add up to 1 2 3 4, which packs into 0x12
    // 0x34.
    EXPECT_EQ(UndoPredictor(Bytes({0x11, 0x11}), parms), Bytes({0x12, 0x34}));
    parms.BitsPerComponent = 3;
    // At 3 bits per component the output is zero bytes of the input's length.
    EXPECT_EQ(UndoPredictor(Bytes({0x11, 0x11}), parms), Bytes({0, 0}));
}

TEST(Predictor, NonsenseParametersNeverAllocateBeyondTheBound) {
    TPDFFlateParms parms;
    parms.Predictor = 12;
    parms.Columns = 2000000000;
    parms.Colors = 2000000000;
    // Columns times colours would give a row of roughly 4e18 bytes; that row is refused and the
    // result is empty rather than allocated.
    EXPECT_EQ(UndoPredictor("abc", parms), "");
    parms.Columns = -5;
    // A negative column count turns prediction off, so the data passes through unchanged.
    EXPECT_EQ(UndoPredictor("abc", parms), "abc");
}

TEST(Lzw, DecodesCodesAndRepeatsAfterClear) {
    // Code 256 clears the table and 257 ends the data; A and B add the entry 258 = "AB", which
    // then decodes as AB.
    const std::string data = PackCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}});
    EXPECT_EQ(LZWDecode(data, nullptr, true), "ABAB");
    const std::string again = PackCodes({{65, 9}, {66, 9}, {256, 9}, {65, 9}, {259, 9}, {257, 9}});
    // After the clear the first code fills the unused entry 257; the next new entry is 258.
    EXPECT_EQ(LZWDecode(again, nullptr, true),
              "ABA"
              "AA");
}

TEST(Lzw, EarlyChangeSwitchesTheWidthOneCodeSooner) {
    auto stream = [](int firstWide) {
        std::vector<std::pair<int, int>> codes{{256, 9}};
        for (int i = 1; i <= 300; ++i) {
            // After the clear the i-th 'A' adds table entry 256 + i, so the next free entry
            // reaches 511 after code 254 and 512 after code 255: early change widens from code
            // 255, late change from code 256.
            codes.emplace_back(65, i >= firstWide ? 10 : 9);
        }
        codes.emplace_back(257, 10);
        return PackCodes(codes);
    };
    const std::string early = stream(255);
    const std::string late = stream(256);
    EXPECT_EQ(LZWDecode(early, nullptr, true), std::string(300, 'A'));
    EXPECT_EQ(LZWDecode(late, nullptr, false), std::string(300, 'A'));
    // A late-switching stream read with early change reads one 9-bit code as 10 bits, which shifts
    // every later code.
    EXPECT_NE(LZWDecode(late, nullptr, true), std::string(300, 'A'));
}

TEST(Lzw, HorizontalDifferenceAfterDecoding) {
    TPDFLZWParms parms;
    parms.Predictor = 2;
    parms.Colors = 1;
    parms.Columns = 2;
    const std::string data = PackCodes({{1, 9}, {2, 9}, {3, 9}, {4, 9}, {257, 9}});
    // LZW yields 1 2 3 4, and the TIFF predictor with 1 colour and 2 columns then adds the left
    // byte in each row: 1, 1 + 2 = 3 and 3, 3 + 4 = 7.
    EXPECT_EQ(LZWDecode(data, &parms, true), Bytes({1, 3, 3, 7}));
}

TEST(RunLength, LiteralRunsRepeatsAndEnd) {
    // Length 2 copies the next 3 bytes, 254 repeats the next byte 257 - 254 = 3 times, and 128
    // ends the data, so the trailing 65 is never read.
    EXPECT_EQ(RunLengthDecode(Bytes({2, 65, 66, 67, 254, 88, 128, 65})), "ABCXXX");
    // A literal run longer than the data left copies only what is there.
    EXPECT_EQ(RunLengthDecode(Bytes({5, 65})), "A");
    // A repeat with no byte after it yields nothing.
    EXPECT_EQ(RunLengthDecode(Bytes({200})), "");
}

TEST(Ascii85, GroupsZerosAndEndMarker) {
    EXPECT_EQ(ASCII85Decode("87cURDZ~>"), "Hello");
    EXPECT_EQ(ASCII85Decode("z~>"), std::string(4, '\0'));
    EXPECT_EQ(ASCII85Decode("87cU RDZ\n~>ignored"), "Hello");
    // The end marker may be missing.
    EXPECT_EQ(ASCII85Decode("87cURDZ"), "Hello");
    // Five 'u' digits give 85^5 - 1, which exceeds 32 bits, and that group decodes to four zero
    // bytes.
    EXPECT_EQ(ASCII85Decode("uuuuu~>"), std::string(4, '\0'));
    EXPECT_EQ(ASCII85Decode(Ascii85Encode(kText)), kText);
    // Everything after the first end marker is ignored, including a second marker.
    EXPECT_EQ(ASCII85Decode("87cURDZ~>~>87cUR"), "Hello");

    // Damaged text decodes as it always has: a stray '~' is dropped, a '~' and a '>' with only
    // blanks between them end the data unless anything but blanks follows, and a 'z' inside a
    // group stands for five zero digits there.
    EXPECT_EQ(ASCII85Decode("87cUR~DZ~>"), "Hello");
    // Blanks between '~' and '>' still make an end marker.
    EXPECT_EQ(ASCII85Decode("87cURDZ~ >"), "Hello");
    EXPECT_EQ(ASCII85Decode("87cURDZ~\n>~"), ASCII85Decode("87cURDZ>"));
    EXPECT_EQ(ASCII85Decode("87cURDZ>"), "Helln\xff");
    EXPECT_EQ(ASCII85Decode("87z cURDZ"),
              Bytes({0x48, 0x5e, 0x14, 0x45, 0x00, 0x07, 0x58, 0x27, 0x6f}));
}

TEST(AsciiHex, PairsOddCountAndLettersBeyondF) {
    EXPECT_EQ(ASCIIHexDecode("48 65 6C 6C 6F>"), "Hello");
    // An odd final digit is read as if followed by 0, so "4" gives 0x40, which is '@'.
    EXPECT_EQ(ASCIIHexDecode("4>"), "@");
    // Lower-case digits are accepted, and a pair holding a letter beyond F yields 0.
    EXPECT_EQ(ASCIIHexDecode("4g6c"), Bytes({0, 0x6C}));
}

class FilterChainTest : public ::testing::Test {
  protected:
    // Parses the dictionary text into the store and makes a stream holding the given raw data; the
    // returned reference stays valid for as long as the fixture's store.
    TPDFStream& StreamWith(const std::string& dictionary, const std::string& data) {
        auto* parsed = As<TPDFDictionary>(&store.Parse(dictionary));
        return store.NewStreamFrom(data, *parsed);
    }
    TPDFStructure store;
};

TEST_F(FilterChainTest, FiltersApplyInOrder) {
    TPDFStream& stream =
        StreamWith("<</Filter [/ASCII85Decode /FlateDecode]>>", Ascii85Encode(ZlibCompress(kText)));
    EXPECT_EQ(stream.GetDecodedData(), kText);
    // /Fl is accepted as the short name of FlateDecode.
    EXPECT_EQ(StreamWith("<</Filter /Fl>>", ZlibCompress(kText)).GetDecodedData(), kText);
    // /AHx is not decoded here: the hex text comes back unchanged.
    EXPECT_EQ(StreamWith("<</Filter /AHx>>", "4142").GetDecodedData(), "4142");
}

TEST_F(FilterChainTest, UnknownFiltersPassTheDataOn) {
    // A filter with no decoder, such as DCTDecode, hands its data on as it is, and so does a
    // stream with no /Filter.
    EXPECT_EQ(StreamWith("<</Filter /DCTDecode>>", "\xFF\xD8jpeg").GetDecodedData(),
              "\xFF\xD8jpeg");
    EXPECT_EQ(StreamWith("<<>>", "plain").GetDecodedData(), "plain");
    TPDFStream& stream = StreamWith("<</Filter /ASCIIHexDecode>>", "41");
    stream.GetDecodedData();
    // Decoding leaves the stream's raw Data untouched.
    EXPECT_EQ(stream.Data, "41");
}

TEST_F(FilterChainTest, ParametersPerFilterAndReferencesThroughTheStore) {
    // One PNG Up row of 3 columns after another: 1 2 3, then 1 + 1, 2 + 1, 3 + 1 gives 2 3 4.
    const std::string rows = Bytes({2, 1, 2, 3, 2, 1, 1, 1});
    TPDFStream& stream = StreamWith(
        "<</Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null <</Predictor 12 /Columns "
        "3>>]>>",
        [&] {
            // Hex-encodes the compressed rows so that ASCIIHexDecode must run before Flate.
            std::string hex;
            for (unsigned char c : ZlibCompress(rows)) {
                static const char digits[] = "0123456789ABCDEF";
                hex += digits[c >> 4];
                hex += digits[c & 15];
            }
            return hex;
        }());
    // The null in /DecodeParms belongs to ASCIIHexDecode, and the predictor parameters go only to
    // FlateDecode, the second filter.
    EXPECT_EQ(stream.GetDecodedData(), Bytes({1, 2, 3, 2, 3, 4}));

    TPDFName& flate = store.NewName("FlateDecode");
    // Only object 4 resolves, to the name FlateDecode; any other reference resolves to nullptr.
    store.OnResolveReference = [&](TPDFIndRef&, int32_t number, int32_t) -> TPDFObject* {
        return number == 4 ? &flate : nullptr;
    };
    // The filter may be an indirect reference, either directly or as an array element.
    EXPECT_EQ(StreamWith("<</Filter 4 0 R>>", ZlibCompress(kText)).GetDecodedData(), kText);
    EXPECT_EQ(StreamWith("<</Filter [4 0 R]>>", ZlibCompress(kText)).GetDecodedData(), kText);
    // /DP is read as the short name of /DecodeParms.
    EXPECT_EQ(
        StreamWith("<</Filter /FlateDecode /DP <</Predictor 12 /Columns 3>>>>", ZlibCompress(rows))
            .GetDecodedData(),
        Bytes({1, 2, 3, 2, 3, 4}));
}

}  // namespace
}  // namespace foldant
