/*
 * Tests the reference scan. CopyRenumbered copies an object body with every indirect reference's
 * number raised by an offset and all other bytes kept, and returns no value when it cannot vouch
 * for the copy. Such objects take the long way through the object model. ScanReferences walks a
 * body the same way without copying, and must accept and refuse exactly what the copy does.
 */
#include "pdf/syntax/reference_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace foldant {
namespace {

// Maps a refused copy to "<long way>" so a refusal shows in the failure message.
std::string Copied(std::string_view body, int32_t offset) {
    return CopyRenumbered(body, offset).value_or("<long way>");
}

TEST(ObjectCopy, RenumbersEveryReferenceAndKeepsAllElseByteForByte) {
    // The copy stops at the end of the object, dropping "endobj". With offset 10, references 3, 4
    // and 12 become 13, 14 and 22, and their generations are kept.
    EXPECT_EQ(Copied("<</Type/Page/Parent 3 0 R/Kids[4 0 R 12 1 R]>>\nendobj\n", 10),
              "<</Type/Page/Parent 13 0 R/Kids[14 0 R 22 1 R]>>");
    EXPECT_EQ(Copied(" [0.00999 -.5 +3 1 0 (4 0 R) <3420302052> /N#20x 7 0 R]", 100),
              " [0.00999 -.5 +3 1 0 (4 0 R) <3420302052> /N#20x 107 0 R]");
    // References inside strings and comments stay, while one split over newlines is still found: 5
    // plus 1 gives 6.
    EXPECT_EQ(Copied("<< /S (a (nested \\) string) b) % 9 0 R\n /R 5\n0\nR >>", 1),
              "<< /S (a (nested \\) string) b) % 9 0 R\n /R 6\n0\nR >>");
    EXPECT_EQ(Copied("[1 2 3 true false null]", 5), "[1 2 3 true false null]");
    EXPECT_EQ(Copied("<< /A 1 0 R >>", 0), "<< /A 1 0 R >>");
}

// Stream data is copied undecoded when the declared length leads exactly to "endstream".
TEST(ObjectCopy, StreamsKeepTheirDataWhenTheLengthFits) {
    using namespace std::literals;
    const StreamLengthLookup noLookup;
    // The CRLF around the stream keyword becomes LF and the NUL in the data survives; with a
    // lookup present, a fitting direct length is accepted.
    EXPECT_EQ(CopyRenumbered("<</Length 5/F 2 0 R>>\r\nstream\r\nHE\0LO\r\nendstream\nendobj"sv, 4,
                             &noLookup)
                  .value(),
              "<</Length 5/F 6 0 R>>\nstream\nHE\0LO\nendstream"s);
    // The lookup is asked about the source number, 7, while the output names 8.
    const StreamLengthLookup lengthOf = [](int32_t number) -> std::optional<int64_t> {
        if (number == 7) {
            return 3;
        }
        return std::nullopt;
    };
    EXPECT_EQ(CopyRenumbered("<</Length 7 0 R>> stream\nabcendstream", 1, &lengthOf).value(),
              "<</Length 8 0 R>>\nstream\nabc\nendstream");
    // Each body is refused. The reasons are a length one short, an unresolvable or mismatched
    // indirect length, a real-number length, data not on its own line, a cut-off body, and a
    // Length only in a nested dictionary.
    for (std::string_view body : {
             "<< /Length 4 >>\nstream\nHELLO\nendstream",
             "<< /Length 9 0 R >>\nstream\nabc\nendstream",
             "<< /Length 7 0 R >>\nstream\nHELLO\nendstream",
             "<< /Length 5.0 >>\nstream\nHELLO\nendstream",
             "<< /Length 5 >>stream HELLO\nendstream",
             "<< /Length 5 >>\nstream\nHEL",
             "<< /Sub << /Length 5 >> >>\nstream\nHELLO\nendstream",
         }) {
        EXPECT_FALSE(CopyRenumbered(body, 3, &lengthOf).has_value()) << body;
    }
}

// What the scan cannot vouch for goes through the object model, which repairs it.
TEST(ObjectCopy, OddObjectsAndDamageTakeTheLongWay) {
    for (std::string_view body : {
             "<< /Length 5 >>\nstream\nHELLO\nendstream",
             "12",
             "(text)",
             "3 0 R",
             "<< /A [1 2 >>",
             "<< /A 1 ",
             "<< (key) 1 >>",
             "<< /A >>",
             "[1 0 obj]",
             "[ 1.5 0 R ]",
             "[ 9999999 0 R ]",
             "<< /H <12 zz> >>",
         }) {
        // Without a lookup even the first body, whose direct length fits, is refused.
        EXPECT_FALSE(CopyRenumbered(body, 3).has_value()) << body;
    }
}

// Notes every reference and top-level entry the scan reports, as text.
class Recorder final : public TReferenceRewriter {
  public:
    // Returning false for number 666 is how these tests make both the copy and the scan refuse.
    bool Rewrite(int64_t number, int64_t generation, std::string_view rest,
                 std::string& out) override {
        seen += "R" + std::to_string(number) + "." + std::to_string(generation) + ";";
        out += std::to_string(number) + std::string(rest);
        return number != 666;
    }
    void TopLevelValue(std::string_view key, std::string_view value) override {
        seen += std::string(key) + "=" + std::string(value) + ";";
    }
    std::string seen;
};

// Scanning without the copy tells the same and refuses the same as the copy.
TEST(ObjectCopy, AScanWithoutTheCopyReportsWhatTheCopyReports) {
    for (std::string_view body : {
             "<</Type/Page/Parent 3 0 R/Kids[4 0 R 12 1 R]>>\nendobj\n",
             "<< /S (a (nested \\) string) b) % 9 0 R\n /R 5\n0\nR >>",
             "<< /Length 5 >>\nstream\nHELLO\nendstream",
             "[1 2 3 true false null]",
             "<< /A [1 2 >>",
             "<< /A 666 0 R /B 1 0 R >>",
             "12",
         }) {
        for (ScanScope scope : {ScanScope::kContainers, ScanScope::kWholeObjects}) {
            Recorder copying;
            Recorder scanning;
            const bool copied = CopyRewritten(body, copying, scope).has_value();
            // Both scopes must agree on the result and on the exact sequence of references and
            // top-level entries reported.
            EXPECT_EQ(ScanReferences(body, scanning, scope), copied) << body;
            EXPECT_EQ(scanning.seen, copying.seen) << body;
        }
    }
}

}  // namespace
}  // namespace foldant
