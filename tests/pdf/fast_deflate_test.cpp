#include "pdf/filters/fast_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace foldant {
namespace {

// zlib's own decoder, which refuses any stream that breaks the format or its checksum.
::testing::AssertionResult InflatesTo(const std::string& packed, const std::string& expected) {
    uLongf size = static_cast<uLongf>(expected.size());
    std::string out(expected.size() + 1, '\0');
    const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                  reinterpret_cast<const Bytef*>(packed.data()),
                                  static_cast<uLong>(packed.size()));
    if (result != Z_OK) {
        return ::testing::AssertionFailure() << "zlib answered " << result;
    }
    out.resize(size);
    if (out != expected) {
        return ::testing::AssertionFailure()
               << "decoded " << out.size() << " bytes unlike the " << expected.size() << " given";
    }
    return ::testing::AssertionSuccess();
}

size_t ZlibFastestSize(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 1);
    return size;
}

// Page-content-like text: operators, numbers and words repeating with variations.
std::string ContentText(size_t size, std::mt19937& random) {
    static const char* const kWords[] = {"BT", "ET", "Tf",  "Td",   "TJ",       "re",     "f",  "q",
                                         "Q",  "cm", "/F1", "/Im3", "Rechnung", "Betrag", "EUR"};
    std::string text;
    while (text.size() < size) {
        text += std::to_string(random() % 600) + '.' + std::to_string(random() % 100) + ' ';
        text += kWords[random() % std::size(kWords)];
        text += random() % 5 == 0 ? '\n' : ' ';
    }
    text.resize(size);
    return text;
}

TEST(FastFlate, EdgeInputsDecodeExactly) {
    EXPECT_TRUE(InflatesTo(FastFlateEncode(""), ""));
    EXPECT_TRUE(InflatesTo(FastFlateEncode("x"), "x"));
    EXPECT_TRUE(InflatesTo(FastFlateEncode("abcd"), "abcd"));
    // Long runs: matches of the longest length, one after another, across many blocks.
    const std::string zeros(300000, '\0');
    const std::string packed = FastFlateEncode(zeros);
    EXPECT_TRUE(InflatesTo(packed, zeros));
    EXPECT_LT(packed.size(), 1000u);
    // A repeat exactly as far back as the format reaches, and one byte farther.
    std::mt19937 random(7);
    std::string far(32768, '\0');
    for (char& c : far) {
        c = static_cast<char>(random());
    }
    const std::string reach = far + far.substr(0, 600) + far.substr(1, 600);
    EXPECT_TRUE(InflatesTo(FastFlateEncode(reach), reach));
}

TEST(FastFlate, NoiseIsStoredAndBarelyGrows) {
    std::mt19937 random(11);
    std::string noise(200000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    const std::string packed = FastFlateEncode(noise);
    EXPECT_TRUE(InflatesTo(packed, noise));
    // A stored block costs five bytes beside its data, one per 16 K symbols here.
    EXPECT_LE(packed.size(), noise.size() + noise.size() / 2000 + 8);
}

TEST(FastFlate, TextShrinksAboutAsZlibsFastestLevelDoes) {
    std::mt19937 random(3);
    for (const size_t size : {300u, 5000u, 70000u, 400000u}) {
        const std::string text = ContentText(size, random);
        const std::string packed = FastFlateEncode(text);
        EXPECT_TRUE(InflatesTo(packed, text)) << size;
        EXPECT_LE(packed.size(), ZlibFastestSize(text) * 104 / 100) << size;
    }
}

// Inputs of every kind of mix: few or many distinct bytes, with and without repeats near and
// far, in lengths around the block and window sizes.
TEST(FastFlate, RandomMixesRoundTrip) {
    std::mt19937 random(1);
    for (int round = 0; round < 600; ++round) {
        const size_t size = random() % (round < 200 ? 80 : round < 500 ? 6000 : 120000);
        const unsigned alphabet = 1 + random() % 256;
        const bool repeats = random() % 3 != 0;
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            data[i] = static_cast<char>(random() % alphabet);
            if (repeats && i > 8 && random() % 3 == 0) {
                data[i] = data[i - 1 - random() % std::min<size_t>(i, 40000)];
            }
        }
        ASSERT_TRUE(InflatesTo(FastFlateEncode(data), data))
            << "round " << round << ", " << size << " bytes of " << alphabet;
    }
}

}  // namespace
}  // namespace foldant
