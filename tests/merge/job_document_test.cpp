/*
 * Checks that job text is read into a TMergeJob with its log file, compact flag, permission code
 * and items. It also checks that JobLogText reports each item's delete flag and, when outcomes are
 * given, whether the item was joined. Finally, a job built from typed fields runs on a target and
 * encrypts it.
 */
#include <gtest/gtest.h>

#include "merge/foldant.h"
#include "merge/job_document.h"
#include "tests/merge/merge_files.h"

namespace foldant {
namespace {

using testing_merge::PagesOf;
using testing_merge::ReadFile;
using testing_merge::ScratchFolder;
using testing_pdf::SimpleDocument;

TEST(JobDocument, ReadsTheLogFileTheCompactFlagAndTheTakenItems) {
    // Only items whose PrintResult.Success is true are taken, so b.pdf is dropped. a.pdf keeps its
    // DeletePDFFile flag as the second field of its item.
    const TMergeJob job = ReadJobDocument(
        "{\"LogFileName\":\"<tmp>a.log\",\"Compact\":true,\"Items\":["
        "{\"PDFFileName\":\"a.pdf\",\"PrintResult.Success\":true,\"DeletePDFFile\":true},"
        "{\"PDFFileName\":\"b.pdf\",\"PrintResult.Success\":false}]}");
    EXPECT_EQ(job.LogFile, "<tmp>a.log");
    EXPECT_TRUE(job.Compact);
    EXPECT_TRUE(job.PermissionCode.empty());
    EXPECT_EQ(job.Items, (std::vector<TMergeItem>{{"a.pdf", true}}));

    // A job text from BuildJobText with a bare list of names gives the defaults: not compact, no
    // log file, and items that are not deleted.
    const TMergeJob plain = ReadJobDocument(BuildJobText({"x.pdf"}));
    EXPECT_FALSE(plain.Compact);
    EXPECT_TRUE(plain.LogFile.empty());
    EXPECT_EQ(plain.Items, (std::vector<TMergeItem>{{"x.pdf", false}}));
}

TEST(JobDocument, ItemsListWithoutAnObjectAroundItGivesAnEmptyJob) {
    // A top-level array and an Items member that is not an array both end in an empty item list
    // rather than a failure.
    EXPECT_TRUE(ReadJobDocument("[{\"PDFFileName\":\"a.pdf\"}]").Items.empty());
    EXPECT_TRUE(ReadJobDocument("{\"Items\":true}").Items.empty());
}

TEST(JobDocument, LogSaysWhetherEachItemThatRanWasJoined) {
    const std::vector<TMergeItem> items{{"a.pdf", false}, {"b.pdf", true}, {"c.pdf", false}};
    // Outcomes pair with items by position, and only Joined logs Merged.Success as true. Encrypted
    // and NotWritten both log false.
    EXPECT_EQ(JobLogText(items,
                         {TItemOutcome::Joined, TItemOutcome::Encrypted, TItemOutcome::NotWritten}),
              "[{\"PDFFileName\":\"a.pdf\",\"DeletePDFFile\":false,\"Merged.Success\":true},"
              "{\"PDFFileName\":\"b.pdf\",\"DeletePDFFile\":true,\"Merged.Success\":false},"
              "{\"PDFFileName\":\"c.pdf\",\"DeletePDFFile\":false,\"Merged.Success\":false}]");
    // A job that never ran, or whose target could not be opened, has no results to tell.
    EXPECT_EQ(JobLogText(items, {}),
              "[{\"PDFFileName\":\"a.pdf\",\"DeletePDFFile\":false},"
              "{\"PDFFileName\":\"b.pdf\",\"DeletePDFFile\":true},"
              "{\"PDFFileName\":\"c.pdf\",\"DeletePDFFile\":false}]");
}

TEST(TypedMergeJob, RunsWithItsOwnPermissionCode) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", SimpleDocument(1));
    TMergeJob typed = TMergeJob::OfFiles({folder.Write("one.pdf", SimpleDocument(2))});
    typed.PermissionCode = "111100004";
    TFoldant job(std::move(typed));
    // The target's 1 page plus the item's 2 gives 3 pages, and the typed permission code leads to
    // EncryptResult true, level 0 and an /Encrypt entry.
    EXPECT_TRUE(job.Run(target));
    EXPECT_TRUE(job.EncryptResult);
    EXPECT_EQ(job.Level, 0);
    EXPECT_EQ(job.JoinedFiles(), (std::vector<std::string>{job.ItemFileName(0)}));
    EXPECT_EQ(PagesOf(target), 3);
    EXPECT_NE(ReadFile(target).find("/Encrypt"), std::string::npos);
}

}  // namespace
}  // namespace foldant
