/*
 * Runs the join and compact commands in process with standard output and error captured, and
 * checks exit statuses, per-item report lines, page counts, the job log and encryption. Join and
 * Compact wrap RunJoin and RunCompact so each test sees the status and both streams together.
 * Letter builds one-page files that share one image and carry one unreferenced object, so counting
 * bytes in an output tells a compact join from a plain one. The statuses seen here are 0 when
 * everything went through and 1 when an item was not joined or compacting was refused. Status 2
 * comes from usage errors and from a compact input that cannot be found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_text.h"
#include "tests/merge/merge_files.h"
#include "tools/foldant-pdf/compact_command.h"
#include "tools/foldant-pdf/join_command.h"

namespace foldant {
namespace {

using testing_merge::EncryptedDocument;
using testing_merge::PagesOf;
using testing_merge::ReadFile;
using testing_merge::ScratchFolder;
using testing_pdf::SimpleDocument;

// The exit status and both captured streams of one command run.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Both streams are captured before RunJoin, so its report lines and its usage text can be checked
// apart.
CommandRun Join(const std::vector<std::string>& arguments) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = RunJoin(arguments);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
}

TEST(JoinCommand, JoinsEveryInputInOrder) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.pdf", SimpleDocument(1));
    const std::string b = folder.Write("b.pdf", SimpleDocument(2));
    const std::string c = folder.Write("c.pdf", SimpleDocument(3));
    const std::string out = folder.File("out.pdf");
    // The first input becomes the output and gets no report line; only b and c are reported as
    // joined.
    const CommandRun run = Join({"-o", out, a, b, c});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "joined " + b + "\njoined " + c + "\n");
    // The output holds 1 + 2 + 3 = 6 pages, while a keeps its single page, so the first input is
    // copied rather than changed in place.
    EXPECT_EQ(PagesOf(out), 6);
    EXPECT_EQ(PagesOf(a), 1);
}

TEST(JoinCommand, ReportsItemsThatWereNotJoined) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.pdf", SimpleDocument(1));
    const std::string locked = folder.Write("locked.pdf", EncryptedDocument());
    const std::string text = folder.Write("text.pdf", "hello");
    const std::string b = folder.Write("b.pdf", SimpleDocument(2));
    const std::string out = folder.File("out.pdf");
    // The encrypted and the non-PDF items are skipped without stopping the run. The output gets
    // a's 1 page plus b's 2, and the status becomes 1.
    const CommandRun run = Join({"-o", out, a, locked, text, b, "--log", folder.File("job.log")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("not joined " + locked + ": encrypted\n"), std::string::npos);
    EXPECT_NE(run.out.find("not joined " + text + ": not a PDF"), std::string::npos);
    EXPECT_NE(run.out.find("joined " + b + "\n"), std::string::npos);
    EXPECT_EQ(PagesOf(out), 3);
    const std::string log = ReadFile(folder.File("job.log"));
    EXPECT_NE(log.find("\"Merged.Success\":false"), std::string::npos);
    // The log is written as a JSON array of items.
    EXPECT_EQ(log.front(), '[');
}

TEST(JoinCommand, PermissionCodeAskingForEncryptionEncryptsTheOutput) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.pdf", SimpleDocument(1));
    const std::string b = folder.Write("b.pdf", SimpleDocument(1));
    const std::string out = folder.File("out.pdf");
    // With 111111111 the output gains an /Encrypt entry. Rerunning with 000000000 over the same
    // output file leaves none, so each run rewrites the whole output.
    const CommandRun run = Join({"--permissions", "111111111", "-o", out, a, b});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("joined " + b), std::string::npos);
    EXPECT_NE(ReadFile(out).find("/Encrypt"), std::string::npos);
    EXPECT_EQ(Join({"--permissions", "000000000", "-o", out, a, b}).status, 0);
    EXPECT_EQ(ReadFile(out).find("/Encrypt"), std::string::npos);
}

TEST(JoinCommand, UsageAndFileErrorsLeaveNoOutput) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.pdf", SimpleDocument(1));
    const std::string out = folder.File("out.pdf");
    // Each of these gives status 2 with usage on stderr: no arguments, no -o, no inputs, an
    // unknown option, and --log without its value.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {}, {a}, {"-o", out}, {"-o", out, a, "--bogus"}, {"-o", out, a, "--log"}}) {
        const CommandRun run = Join(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
    // A missing input is not joined, the first as any other: the first is named with the
    // system's reason and nothing is written.
    const CommandRun missing = Join({"-o", out, a, folder.File("missing.pdf")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("not joined " + folder.File("missing.pdf") + ": cannot be opened"),
              std::string::npos);
    EXPECT_EQ(PagesOf(out), 1);
    // The output is removed so the next check can show that nothing is created.
    testing_merge::fs::remove(out);
    // With the first input missing there is nothing to start the output from, so the run names the
    // system's error text and writes no file.
    const CommandRun missingFirst = Join({"-o", out, folder.File("missing.pdf"), a});
    EXPECT_EQ(missingFirst.status, 1);
#ifndef _WIN32
    EXPECT_EQ(missingFirst.out,
              "not joined " + folder.File("missing.pdf") + ": No such file or directory\n");
#else
    // The wording of the system message differs here, so only the prefix of the report line is
    // checked.
    EXPECT_EQ(missingFirst.out.rfind("not joined " + folder.File("missing.pdf") + ": ", 0), 0u);
#endif
    EXPECT_FALSE(testing_merge::fs::exists(out));
}

// The image stream bytes of every Letter, so counting them in an output counts the stored copies
// of the image. Their 24 characters match /Length 24 and a 2 x 4 RGB image at 8 bits: 2 * 4 * 3 =
// 24 bytes.
const std::string kLogo = "LOGO-PIXELS-OF-THE-SUITE";

// One page that draws the shared logo, with its own text, and an object nothing refers to.
std::string Letter(const std::string& text) {
    testing_pdf::PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /XObject << /Logo 5 0 R >> >> >>");
    // The text follows a PDF comment sign, so it makes each page's content stream distinct without
    // changing what is drawn.
    const std::string content = "q 10 0 0 10 0 0 cm /Logo Do Q % " + text;
    pdf.Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    pdf.Object(5,
               "<< /Type /XObject /Subtype /Image /Width 2 /Height 4 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Length 24 >>\nstream\n" +
                   kLogo + "\nendstream");
    // Object 6 is referred to by nothing, so an output that drops unreferenced objects holds no
    // UNUSED- text.
    pdf.Object(6, "(UNUSED-" + text + ")");
    pdf.Finish("/Root 1 0 R");
    return pdf.Text();
}

// Overlapping matches are counted too, because each search restarts one byte past the previous
// hit.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// --compact puts the member "Compact" into the job, whose joins then write the logo once.
TEST(JoinCommand, CompactJobStoresTheSharedImageOnce) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.pdf", Letter("one"));
    const std::string b = folder.Write("b.pdf", Letter("two"));
    const std::string c = folder.Write("c.pdf", Letter("three"));
    const std::string plain = folder.File("plain.pdf");
    const std::string compact = folder.File("compact.pdf");
    // The plain join stores the logo once per input, 3 times in all. The compact join stores it
    // once, drops every unreferenced object, and keeps each page's own text.
    ASSERT_EQ(Join({"-o", plain, a, b, c}).status, 0);
    const CommandRun run = Join({"-o", compact, a, b, c, "--compact"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "joined " + b + "\njoined " + c + "\n");
    EXPECT_EQ(PagesOf(compact), 3);
    EXPECT_EQ(Count(ReadFile(plain), kLogo), 3u);
    const std::string bytes = ReadFile(compact);
    EXPECT_EQ(Count(bytes, kLogo), 1u);
    EXPECT_EQ(Count(bytes, "UNUSED-"), 0u);
    for (const char* text : {"% one", "% two", "% three"}) {
        EXPECT_EQ(Count(bytes, text), 1u) << text;
    }
}

// Same capture as Join, for RunCompact.
CommandRun Compact(const std::vector<std::string>& arguments) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = RunCompact(arguments);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {status, out, ::testing::internal::GetCapturedStderr()};
}

TEST(CompactCommand, CompactsInPlaceAndLeavesTheOutputAloneAfterARefusal) {
    ScratchFolder folder;
    const std::string joined = folder.File("joined.pdf");
    ASSERT_EQ(Join({"-o", joined, folder.Write("a.pdf", Letter("one")),
                    folder.Write("b.pdf", Letter("two"))})
                  .status,
              0);
    // The output and the input may be the same file, and the result is compacted in place.
    ASSERT_EQ(Compact({"-o", joined, joined}).status, 0);
    EXPECT_EQ(PagesOf(joined), 2);
    EXPECT_EQ(Count(ReadFile(joined), kLogo), 1u);

    const std::string before = ReadFile(joined);
    const std::string locked = folder.Write("locked.pdf", EncryptedDocument());
    // An encrypted input is refused with status 1 and a message on stderr, and the existing output
    // stays byte for byte as it was.
    const CommandRun refused = Compact({"-o", joined, locked});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is encrypted"), std::string::npos);
    EXPECT_EQ(ReadFile(joined), before);
    // A missing input gives status 2, and the output again stays as it was.
    EXPECT_EQ(Compact({"-o", joined, folder.File("missing.pdf")}).status, 2);
    EXPECT_EQ(ReadFile(joined), before);
    // No input at all, or the encrypted file given twice, gives status 2, where the single
    // encrypted input gave 1.
    EXPECT_EQ(Compact({"-o", joined}).status, 2);
    EXPECT_EQ(Compact({"-o", joined, locked, locked}).status, 2);
}

// A packed output has at least one object stream and exactly one cross-reference stream, and it
// has no classic xref table.
bool PacksObjects(const std::string& file) {
    const std::string bytes = ReadFile(file);
    return Count(bytes, "/Type/ObjStm") > 0 && Count(bytes, "/Type/XRef") == 1 &&
           Count(bytes, "\nxref\n") == 0;
}

// Compacting packs objects into object streams unless told not to; the plain join packs them
// only when told to.
TEST(JoinCommand, ObjectStreamsComeWithCompactingAndFollowTheirOptions) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.pdf", Letter("one"));
    const std::string b = folder.Write("b.pdf", Letter("two"));
    const std::string out = folder.File("out.pdf");
    // The options go before -o and the files. Each call rewrites out, expects 2 pages and reports
    // whether objects were packed.
    const auto joined = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"-o", out, a, b});
        EXPECT_EQ(Join(options).status, 0);
        EXPECT_EQ(PagesOf(out), 2);
        return PacksObjects(out);
    };
    EXPECT_TRUE(joined({"--compact"}));
    EXPECT_FALSE(joined({"--compact", "--no-object-streams"}));
    EXPECT_FALSE(joined({}));
    EXPECT_TRUE(joined({"--object-streams"}));

    ASSERT_EQ(Compact({"-o", out, a}).status, 0);
    EXPECT_TRUE(PacksObjects(out));
    ASSERT_EQ(Compact({"-o", out, a, "--no-object-streams"}).status, 0);
    EXPECT_FALSE(PacksObjects(out));
    EXPECT_EQ(PagesOf(out), 1);
    // An option given a value, as in =yes, is rejected as a usage error.
    EXPECT_EQ(Compact({"-o", out, a, "--object-streams=yes"}).status, 2);
}

TEST(JoinCommand, SingleInputIsCopied) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.pdf", SimpleDocument(2));
    const std::string out = folder.File("out.pdf");
    // With one input the output equals that input byte for byte.
    EXPECT_EQ(Join({"-o", out, a}).status, 0);
    EXPECT_EQ(ReadFile(out), ReadFile(a));
}

}  // namespace
}  // namespace foldant
