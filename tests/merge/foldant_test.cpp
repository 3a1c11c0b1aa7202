/*
 * Tests the merge job. TFoldant reads a job text of items, MergeAll joins each chosen item onto a
 * target PDF and records one outcome per item, and destruction deletes marked files and writes the
 * log. JobOf and Item build job JSON by hand, with JsonText escaping paths. TempPdfFiles snapshots
 * this program's temporary PDF files, so a test can compare before and after a job and show
 * nothing was left. Failing items, encrypted inputs and results, a held or missing target, the
 * temporary-folder marker in log names, and signed or certified targets are each covered.
 */
#include <gtest/gtest.h>

#include <set>

#include "merge/foldant.h"
#include "merge/job_document.h"
#include "pdf/io/wide_file_stream.h"
#include "platform/process_identity.h"
#include "tests/merge/merge_files.h"
#include "util/file_utils.h"
#include "util/job_files.h"

namespace foldant {
namespace {

using testing_merge::EncryptedDocument;
using testing_merge::PagesOf;
using testing_merge::ReadFile;
using testing_merge::ScratchFolder;
using testing_pdf::SimpleDocument;

// Temporary PDF files of this test program that exist right now. Other test programs run jobs in
// the same folder at the same time, so their files are not counted.
std::set<std::string> TempPdfFiles() {
    std::set<std::string> names;
    std::error_code ignored;
    // Iterates with an error code so that a missing or changing temporary folder does not throw.
    for (std::filesystem::directory_iterator entry(GetTempFolder(), ignored), end; entry != end;
         entry.increment(ignored)) {
        const std::string name = entry->path().filename().string();
        // Filtering on the owner in the file name keeps the before-and-after comparison to files
        // of this process.
        if (entry->path().extension() == ".pdf" &&
            JobFileOwner(name) == platform::CurrentProcessId()) {
            names.insert(name);
        }
    }
    return names;
}

// A path as a JSON string's content: Windows paths hold backslashes.
std::string JsonText(const std::string& path) {
    // Escapes only backslash and double quote, so C:\a becomes C:\\a.
    std::string text;
    for (char c : path) {
        if (c == '\\' || c == '"') {
            text += '\\';
        }
        text += c;
    }
    return text;
}

// The LogFileName key is left out entirely when no log is given. items is pasted in as JSON that
// is already formed.
std::string JobOf(const std::string& items, const std::string& log = "") {
    return "{" + (log.empty() ? std::string() : "\"LogFileName\":\"" + JsonText(log) + "\",") +
           "\"Items\":[" + items + "]}";
}

// Both flags are always written as JSON booleans, so a test can mark an item not printed or to be
// deleted.
std::string Item(const std::string& file, bool take = true, bool remove = false) {
    return "{\"PDFFileName\":\"" + JsonText(file) +
           "\",\"PrintResult.Success\":" + (take ? "true" : "false") +
           ",\"DeletePDFFile\":" + (remove ? "true" : "false") + "}";
}

TEST(MergeJob, BuildJobTextListsEveryFileAsTaken) {
    // The expected text shows that BuildJobText marks every file as printed, leaves out
    // DeletePDFFile, and does not escape the space.
    EXPECT_EQ(TFoldant::BuildJobText({"a b.pdf", "x.pdf"}),
              "{\"Items\":[{\"PDFFileName\":\"a b.pdf\",\"PrintResult.Success\":true},"
              "{\"PDFFileName\":\"x.pdf\",\"PrintResult.Success\":true}]}");
    TFoldant job(TFoldant::BuildJobText({"a.pdf", "b.pdf"}));
    ASSERT_EQ(job.ItemCount(), 2);
    // Item indices start at 0.
    EXPECT_EQ(job.ItemFileName(1), "b.pdf");
}

TEST(MergeJob, TakesOnlyPrintedItemsWithAName) {
    // Of the five items only a.pdf and c.pdf qualify. b.pdf was not printed, the third has an
    // empty name, and d.pdf has no PrintResult.Success at all; c.pdf keeps its delete flag.
    TFoldant job(JobOf(Item("a.pdf") + "," + Item("b.pdf", false) + "," + Item("") + "," +
                           Item("c.pdf", true, true) + ",{\"PDFFileName\":\"d.pdf\"}",
                       "<tmp>x.log"));
    // The log name is stored with its <tmp> marker still unexpanded.
    EXPECT_EQ(job.LogFile, "<tmp>x.log");
    EXPECT_EQ(job.ItemList, (std::vector<TMergeItem>{{"a.pdf", false}, {"c.pdf", true}}));
    // Before any merge there are no outcomes, so the log lists the items without Merged.Success.
    EXPECT_EQ(JobLogText(job.ItemList, job.Outcomes()),
              "[{\"PDFFileName\":\"a.pdf\",\"DeletePDFFile\":false},"
              "{\"PDFFileName\":\"c.pdf\",\"DeletePDFFile\":true}]");
}

TEST(MergeJob, TextThatIsNotJsonGivesAnEmptyJobThatSucceeds) {
    // Truncated JSON is not an error; it gives zero items.
    TFoldant job("{\"Items\": [");
    EXPECT_EQ(job.ItemCount(), 0);
    EXPECT_TRUE(job.LogFile.empty());
    // With no items the target is never needed, so even this path succeeds, unlike the throw in
    // MissingTargetRaisesAndCleansUp.
    EXPECT_TRUE(job.MergeAll("", "/nonexistent/target.pdf"));
}

TEST(MergeJob, FailedItemLeavesTheTargetAndTheJobGoesOn) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", SimpleDocument(2));
    const std::string one = folder.Write("one.pdf", SimpleDocument(1));
    const std::string locked = folder.Write("locked.pdf", EncryptedDocument());
    const std::string three = folder.Write("three.pdf", SimpleDocument(3));
    // The snapshot is taken before the job, so only files the job creates and leaves would show up
    // as a difference.
    const std::set<std::string> before = TempPdfFiles();
    int calls = 0;
    bool all = true;
    {
        TFoldant job(TFoldant::BuildJobText({one, locked, three}));
        // The callback runs once per item, the refused one included, so calls ends at 3.
        all = job.MergeAll("", target, [&calls](TFoldant&) { ++calls; });
        const std::string log = JobLogText(job.ItemList, job.Outcomes());
        EXPECT_NE(log.find("\"Merged.Success\":false"), std::string::npos);
        // The first and last occurrence being the same shows there is exactly one failed item in
        // the log.
        EXPECT_EQ(log.find("\"Merged.Success\":false"), log.rfind("\"Merged.Success\":false"));
        EXPECT_EQ(job.Outcomes(),
                  (std::vector<TFoldant::ItemOutcome>{TFoldant::ItemOutcome::Joined,
                                                      TFoldant::ItemOutcome::Encrypted,
                                                      TFoldant::ItemOutcome::Joined}));
        // Only the items actually joined are listed, in their order.
        EXPECT_EQ(job.JoinedFiles(), (std::vector<std::string>{one, three}));
    }
    // MergeAll reports false because one item failed, although the others were joined: 2 + 1 + 3 =
    // 6 pages.
    EXPECT_FALSE(all);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(PagesOf(target), 2 + 1 + 3);
    EXPECT_EQ(TempPdfFiles(), before);
}

TEST(MergeJob, EncryptionRequestEncryptsTheResultOfTheLastItemOnly) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", SimpleDocument(1));
    const std::string one = folder.Write("one.pdf", SimpleDocument(1));
    const std::string two = folder.Write("two.pdf", SimpleDocument(2));
    TFoldant job(TFoldant::BuildJobText({one, two}));
    // The test expects the permission code to be parsed into EncryptResult, Level 0 and
    // PermissionFlags 15. Only the last join is encrypted, giving 1 + 1 + 2 = 4 pages and an
    // /Encrypt entry.
    EXPECT_TRUE(job.MergeAll("111100004", target));
    EXPECT_TRUE(job.EncryptResult);
    EXPECT_EQ(job.Level, 0);
    EXPECT_EQ(job.PermissionFlags, 15);
    EXPECT_EQ(job.Outcomes().back(), TFoldant::ItemOutcome::Joined);
    EXPECT_EQ(PagesOf(target), 4);
    EXPECT_NE(ReadFile(target).find("/Encrypt"), std::string::npos);

    // From now on the target is an encrypted input, which every join refuses.
    TFoldant single(TFoldant::BuildJobText({two}));
    // A later job meets an encrypted target and refuses the item with outcome Encrypted, so the
    // target keeps its 4 pages.
    EXPECT_FALSE(single.MergeAll("1111", target));
    EXPECT_EQ(single.Outcomes().back(), TFoldant::ItemOutcome::Encrypted);
    EXPECT_EQ(PagesOf(target), 4);
}

TEST(MergeJob, ResultThatCannotReplaceTheTargetFailsTheItem) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", SimpleDocument(1));
    const std::string one = folder.Write("one.pdf", SimpleDocument(1));
    const std::string before = ReadFile(target);
    // Holds the target open for reading during the whole job. With it held, the test expects the
    // result not to replace the target, the item to be NotWritten and the bytes unchanged.
    TWideFileStream holder(std::filesystem::path(target).u16string(), TWideFileStream::kModeRead);
    TFoldant job(TFoldant::BuildJobText({one}));
    EXPECT_FALSE(job.MergeAll("", target));
    EXPECT_EQ(job.Outcomes().back(), TFoldant::ItemOutcome::NotWritten);
    EXPECT_EQ(ReadFile(target), before);
}

// A copy list that names a file nobody can open must not end the job: the host waits for an
// answer about every item.
TEST(MergeJob, MissingItemIsNotJoinedAndTheJobGoesOn) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", SimpleDocument(1));
    const std::string two = folder.Write("two.pdf", SimpleDocument(2));
    const std::set<std::string> before = TempPdfFiles();
    // The missing file comes first, so the test shows the job goes on to two.pdf after it: 1 + 2 =
    // 3 pages.
    TFoldant job(TFoldant::BuildJobText({folder.File("missing.pdf"), two}));
    EXPECT_FALSE(job.MergeAll("", target));
    EXPECT_EQ(job.Outcomes(), (std::vector<TFoldant::ItemOutcome>{TFoldant::ItemOutcome::NotOpened,
                                                                  TFoldant::ItemOutcome::Joined}));
    EXPECT_EQ(PagesOf(target), 3);
    EXPECT_EQ(TempPdfFiles(), before);
}

TEST(MergeJob, MissingTargetRaisesAndCleansUp) {
    ScratchFolder folder;
    const std::string one = folder.Write("one.pdf", SimpleDocument(1));
    const std::set<std::string> before = TempPdfFiles();
    TFoldant job(TFoldant::BuildJobText({one}));
    // A missing target ends the whole job with an exception rather than an item outcome.
    EXPECT_ANY_THROW(job.MergeAll("", folder.File("missing.pdf")));
    EXPECT_EQ(TempPdfFiles(), before);
    // The scratch folder must hold only one.pdf: no work file or kept original is left beside the
    // missing target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(MergeJob, DestroyDeletesMarkedFilesAndWritesTheLog) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", SimpleDocument(1));
    const std::string kept = folder.Write("kept.pdf", SimpleDocument(1));
    const std::string joinedAndDeleted = folder.Write("gone.pdf", SimpleDocument(1));
    const std::string refusedAndDeleted = folder.Write("bad.pdf", "not a pdf");
    // The log name is random because the log lands in the temporary folder, which other test
    // programs use at the same time.
    const std::string logName = "job-" + std::to_string(std::random_device{}()) + ".log";
    {
        // The job lives in its own scope, because deleting marked files and writing the log happen
        // when it is destroyed.
        TFoldant job(JobOf(Item(kept) + "," + Item(joinedAndDeleted, true, true) + "," +
                               Item(refusedAndDeleted, true, true),
                           "<TMP>" + logName));
        EXPECT_FALSE(job.MergeAll("", target));
        ASSERT_EQ(job.Outcomes().size(), 3U);
        EXPECT_EQ(job.Outcomes()[2], TFoldant::ItemOutcome::NotPdf);
        // A marked file survives until destruction, even after it was joined.
        EXPECT_TRUE(PathIsFile(joinedAndDeleted));
    }
    EXPECT_TRUE(PathIsFile(kept));
    EXPECT_FALSE(PathIsFile(joinedAndDeleted));
    // A marked file is deleted even when its join was refused because it is not a PDF.
    EXPECT_FALSE(PathIsFile(refusedAndDeleted));
    // The <TMP> marker expands to GetTempFolder(), whose value ends in a separator, so the name is
    // appended directly.
    const std::string log = GetTempFolder() + logName;
    std::string text = ReadFile(log);
    // Drops the backslash of each escaped slash that the log's JSON may hold. The next search
    // starts at the slash itself, so no character is skipped.
    for (size_t at = text.find("\\/"); at != std::string::npos; at = text.find("\\/", at)) {
        text.erase(at, 1);
    }
    // After a run each entry gains Merged.Success: true for the two joined files and false for the
    // refused one.
    EXPECT_EQ(text, "[{\"PDFFileName\":\"" + JsonText(kept) +
                        "\",\"DeletePDFFile\":false,\"Merged.Success\":true},"
                        "{\"PDFFileName\":\"" +
                        JsonText(joinedAndDeleted) +
                        "\",\"DeletePDFFile\":true,\"Merged.Success\":true},"
                        "{\"PDFFileName\":\"" +
                        JsonText(refusedAndDeleted) +
                        "\",\"DeletePDFFile\":true,\"Merged.Success\":false}]");
    DeleteFileIfExists(log);
}

TEST(MergeJob, TempMarkerIsReplacedInAnyLetterCase) {
    EXPECT_EQ(ExpandTempMarker("<TMP>job.log", "/t/"), "/t/job.log");
    // The marker matches in any letter case and at every place; a trailing <tmp without its
    // closing bracket stays as written.
    EXPECT_EQ(ExpandTempMarker("<tmp>a/<Tmp>b<tmp", "/t/"), "/t/a//t/b<tmp");
    EXPECT_EQ(ExpandTempMarker("/x/job.log", "/t/"), "/x/job.log");
}

}  // namespace
}  // namespace foldant

namespace foldant {
namespace {

// A form whose field carries a signature value, certifying the document when `reference` names
// the modification detection.
std::string SignedTarget(const std::string& reference = "") {
    // reference is pasted inside the signature dictionary, so the empty default gives a signature
    // with no certification entry.
    return testing_pdf::DocumentOfPages(
        1, "/AcroForm << /Fields [ 4 0 R ] /SigFlags 3 >>",
        {"<< /FT /Sig /T (Approval) /V 5 0 R >>",
         "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /ByteRange [0 1 2 3] /Contents <00> " +
             reference + " >>"});
}

TEST(MergeJobSignatures, ASignedTargetIsExtendedUnlessItWouldBeEncryptedAndTheLogSaysWhy) {
    // Three cases. A plain signed target with no permission code is extended; asking for
    // encryption is refused as signed; a DocMDP reference is refused because the first file is
    // certified.
    const struct {
        std::string reference;
        std::string permissionCode;
        bool joined;
        std::string reason;
    } cases[] = {
        {"", "", true, ""},
        {"", "111111111", false, "signed"},
        {"/Reference [ << /TransformMethod /DocMDP /TransformParams << /P 2 >> >> ]", "", false,
         "the first file is certified"},
    };
    for (const auto& c : cases) {
        // The trace names each case by its code and reference; the first case has an empty trace.
        SCOPED_TRACE(c.permissionCode + c.reference);
        ScratchFolder folder;
        const std::string original = SignedTarget(c.reference);
        const std::string target = folder.Write("target.pdf", original);
        const std::string item = folder.Write("item.pdf", SimpleDocument(2));
        const std::string log = folder.File("job.log");
        {
            // The job is destroyed before the log is read, because the log is written then.
            TFoldant job(JobOf(Item(item), log));
            EXPECT_EQ(job.MergeAll(c.permissionCode, target), c.joined);
        }
        const std::string result = ReadFile(target);
        const std::string written = ReadFile(log);
        if (c.joined) {
            // The original bytes must be a prefix of the result, so the join appends after them
            // rather than rewriting them, giving 1 + 2 = 3 pages.
            EXPECT_EQ(result.compare(0, original.size(), original), 0);
            EXPECT_EQ(PagesOf(target), 3);
            EXPECT_EQ(written.find("Merged.Reason"), std::string::npos) << written;
        } else {
            // A refused target keeps its exact bytes, and the log gives the reason text and a
            // failed Merged.Success.
            EXPECT_EQ(result, original);
            EXPECT_NE(written.find("\"Merged.Reason\":\"" + c.reason), std::string::npos)
                << written;
            EXPECT_NE(written.find("\"Merged.Success\":false"), std::string::npos) << written;
        }
    }
}

}  // namespace
}  // namespace foldant
