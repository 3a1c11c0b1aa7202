/*
 * Compares the one-pass join of several items into a target with a reference that joins them one
 * item at a time, each run replacing the target. Both ways must give the same outcomes, page
 * count, outline and field structure as pypdf reports them, and page images from pdftoppm. The
 * corpus tests skip when the corpus is absent. The fault tests build their own small files to show
 * that a failing last item still leaves the joined pages encrypted, and that a job with no item
 * joined leaves the target untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "merge/foldant.h"
#include "tests/merge/merge_files.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"
#include "util/file_utils.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing_merge::PagesOf;
using testing_merge::ReadFile;
using testing_merge::ScratchFolder;
using testing_pdf::SimpleDocument;
using Outcomes = std::vector<TFoldant::ItemOutcome>;

std::string CorpusFile(const std::string& name) {
    return testing::CorpusPdf(name).string();
}

std::string Output(const std::string& command) {
    return testing::CommandOutput(command);
}

// Page count, outline titles with their depth and target page, and field names, as an
// independent reader sees them.
std::string Structure(const std::string& file, const ScratchFolder& folder) {
    // Each nested list in pypdf's outline is one level deeper. Every outline line gives the depth,
    // title and destination page, so differences in how outlines are chained show up. Field names
    // are sorted so their order in the file does not matter.
    static const char* const kScript =
        "import sys, pypdf\n"
        "r = pypdf.PdfReader(sys.argv[1])\n"
        "print('pages', len(r.pages))\n"
        "def walk(items, depth):\n"
        "    for item in items:\n"
        "        if isinstance(item, list):\n"
        "            walk(item, depth + 1)\n"
        "        else:\n"
        "            print('outline', depth, item.title, r.get_destination_page_number(item))\n"
        "walk(r.outline, 0)\n"
        "for name in sorted((r.get_fields() or {}).keys()):\n"
        "    print('field', name)\n";
    const std::string script = folder.Write("structure.py", kScript);
    // Both paths are shell-quoted because file names may contain spaces.
    return Output("/usr/bin/python3 " + testing::ShellQuoted(script) + " " +
                  testing::ShellQuoted(file));
}

// Every page drawn at a low resolution, one image after the other.
std::string Rendering(const std::string& file, const ScratchFolder& folder) {
    const std::string prefix = folder.File("page");
    const std::string shellPrefix = testing::ShellQuoted(prefix);
    // Old .ppm files are removed first because the same folder is rendered into twice.
    testing::RunShell("rm -f " + shellPrefix + "*.ppm; pdftoppm -r 10 " +
                      testing::ShellQuoted(file) + " " + shellPrefix);
    std::vector<std::string> pages;
    // folder.File("") names the folder itself.
    for (const auto& entry : fs::directory_iterator(folder.File(""))) {
        if (entry.path().extension() == ".ppm") {
            pages.push_back(entry.path().string());
        }
    }
    // The sorted names keep the pages in order before their bytes are chained.
    std::sort(pages.begin(), pages.end());
    std::string images;
    for (const std::string& page : pages) {
        images += ReadFile(page);
    }
    return images;
}

// The job as it ran before it joined all items in one pass: a job of one item per item, each
// replacing the target; the last one asks for the encryption.
Outcomes JoinItemByItem(const std::string& target, const std::vector<std::string>& items,
                        const std::string& permissionCode) {
    // Only the last one-item job gets the permission code, so encryption is asked for once, at the
    // end. Each job's single outcome is collected in item order.
    Outcomes outcomes;
    for (size_t i = 0; i < items.size(); ++i) {
        TFoldant job(TFoldant::BuildJobText({items[i]}));
        job.MergeAll(i + 1 == items.size() ? permissionCode : "", target);
        outcomes.push_back(job.Outcomes().front());
    }
    return outcomes;
}

class OnePassJob : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::CorpusAvailable()) {
            GTEST_SKIP() << testing::CorpusMissing();
        }
    }

    // Joins the items both ways onto copies of `target` and compares what the user gets.
    void ExpectSameAsItemByItem(const std::string& target, const std::vector<std::string>& items,
                                const std::string& permissionCode) {
        ScratchFolder folder;
        const std::string onePass = folder.File("one-pass.pdf");
        const std::string byItem = folder.File("by-item.pdf");
        // Both ways start from separate copies of the same target, so neither sees the other's
        // writes.
        ASSERT_TRUE(CopyFileRetry(target, onePass));
        ASSERT_TRUE(CopyFileRetry(target, byItem));

        TFoldant job(TFoldant::BuildJobText(items));
        job.MergeAll(permissionCode, onePass);
        // Outcomes must match item for item, failed items included.
        EXPECT_EQ(job.Outcomes(), JoinItemByItem(byItem, items, permissionCode));

        const std::string structure = Structure(onePass, folder);
        // Guards against both structure runs failing alike, which would compare equal.
        EXPECT_NE(structure.find("pages"), std::string::npos) << structure;
        EXPECT_EQ(structure, Structure(byItem, folder));
        EXPECT_EQ(PagesOf(onePass), PagesOf(byItem));
        // A separate folder for the page images, reused for both renderings since Rendering clears
        // its .ppm files first.
        ScratchFolder images;
        const std::string drawn = Rendering(onePass, images);
        // Guards against two empty renderings comparing equal.
        EXPECT_FALSE(drawn.empty());
        EXPECT_EQ(drawn, Rendering(byItem, images));
    }
};

TEST_F(OnePassJob, GivesThePagesOutlinesFieldsAndDrawingOfTheJoinItemByItem) {
    ExpectSameAsItemByItem(
        CorpusFile("j-form_two_pages.pdf"),
        {CorpusFile("j-annotation-tx.pdf"), CorpusFile("j-bug1782564.pdf"),
         CorpusFile("j-pr6531_2.pdf"), CorpusFile("j-file_pdfjs_test.pdf"),
         CorpusFile("missing.pdf"), CorpusFile("j-highlight.pdf"), CorpusFile("j-devicen.pdf")},
        "");
}

// A target without an outline takes the first outline joined; named destinations that several
// items define, one file twice among them, are renamed as the join item by item renames them.
TEST_F(OnePassJob, ChainsOutlinesAndNamedDestinationsLikeTheJoinItemByItem) {
    ExpectSameAsItemByItem(
        (fs::path(FOLDANT_SOURCE_DIR) / "samples" / "Rechnung 2026-0815.pdf").string(),
        {CorpusFile("j-issue6204.pdf"), CorpusFile("q-outlines-split-01-10.pdf"),
         CorpusFile("q-outlines-with-old-root-dests-dict.pdf"),
         CorpusFile("q-outlines-with-actions.pdf"), CorpusFile("q-outlines-split-01-10.pdf"),
         CorpusFile("q-outlines-with-old-root-dests.pdf")},
        "");
}

TEST_F(OnePassJob, EncryptsTheResultOnceLikeTheLastItemOfTheJoinItemByItem) {
    // The permission code goes to the one-pass job once and only to the last item-by-item job.
    ExpectSameAsItemByItem(CorpusFile("j-bug1811510.pdf"),
                           {CorpusFile("j-autoprint.pdf"), CorpusFile("j-bug1844576.pdf"),
                            CorpusFile("j-devicen.pdf")},
                           "111100004");
}

TEST(OnePassJobFaults, LastItemNotJoinedStillEncryptsWhatWasJoined) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", SimpleDocument(1));
    const std::string one = folder.Write("one.pdf", SimpleDocument(2));
    const std::string broken = folder.Write("broken.pdf", "not a PDF");
    TFoldant job(TFoldant::BuildJobText({one, broken}));
    // MergeAll returns false because an item failed, yet the target has 1 + 2 = 3 pages and is
    // encrypted.
    EXPECT_FALSE(job.MergeAll("111100004", target));
    EXPECT_EQ(job.Outcomes(),
              (Outcomes{TFoldant::ItemOutcome::Joined, TFoldant::ItemOutcome::NotPdf}));
    EXPECT_EQ(PagesOf(target), 3);
    EXPECT_NE(ReadFile(target).find("/Encrypt"), std::string::npos);
}

TEST(OnePassJobFaults, NoItemJoinedLeavesTheTargetByteForByte) {
    ScratchFolder folder;
    const std::string original = SimpleDocument(2);
    const std::string target = folder.Write("target.pdf", original);
    // A file with only a PDF header counts as NotPdf, and a path never written in this fresh
    // folder counts as NotOpened.
    const std::string broken = folder.Write("broken.pdf", "%PDF-1.4 nothing else");
    TFoldant job(TFoldant::BuildJobText({broken, folder.File("missing.pdf")}));
    EXPECT_FALSE(job.MergeAll("111100004", target));
    EXPECT_EQ(job.Outcomes(),
              (Outcomes{TFoldant::ItemOutcome::NotPdf, TFoldant::ItemOutcome::NotOpened}));
    // With nothing joined, the target is not rewritten at all, not even to encrypt it.
    EXPECT_EQ(ReadFile(target), original);
}

}  // namespace
}  // namespace foldant
