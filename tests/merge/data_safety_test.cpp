/*
 * Checks that a merge leaves its target either unchanged or complete when writes fail, the disk or
 * the temporary folder runs full, a folder takes no new file, or the joining process is killed.
 * SmallDisk mounts a tiny tmpfs when running as root; otherwise WriteLimit makes the file stream
 * fail writes after a byte count, so each test runs either way. TempFolderAt moves the temporary
 * folder onto such a disk, and LargeDocument builds an input far bigger than these limits. After
 * each failure the tests compare the target with its earlier bytes and look for leftover work
 * files; the POSIX-only tests also cover job file names, stale file removal and a join killed at
 * set moments.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "merge/foldant.h"
#include "platform/file_stream.h"
#include "tests/merge/merge_files.h"
#include "tests/support/command_output.h"
#include "tools/foldant-pdf/join_command.h"
#include "util/file_replacement.h"
#include "util/file_utils.h"
#include "util/job_files.h"

namespace foldant {
namespace {

using testing_merge::PagesOf;
using testing_merge::ReadFile;
using testing_merge::ScratchFolder;
using testing_merge::fs::path;
using testing_pdf::PdfBuilder;
using testing_pdf::SimpleDocument;

// One page that shows an image of about `bytes` bytes: large enough to fill a small disk.
std::string LargeDocument(size_t bytes) {
    // Builds objects 1 to 5 by hand: the catalog, the page tree, one page whose content stream
    // draws image 5 over the whole 612 by 792 media box, and the image itself.
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    pdf.Object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /XObject << /Im0 5 0 R >> >> >>");
    const std::string content = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    pdf.Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    // The width is fixed at 1024 RGB pixels of 3 bytes each, so the height sets the size. For
    // 600000 bytes that is 600000 / 3072 = 195 rows and 599040 bytes of data; 60 MiB gives exactly
    // 20480 rows. The max keeps one row when bytes is below 3072.
    const size_t width = 1024;
    const size_t height = std::max<size_t>(1, bytes / (3 * width));
    std::string data(3 * width * height, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 7) & 0xFF);
    }
    // /Length must equal data.size() exactly, because a reader takes the end of the raw stream
    // from it rather than searching the pixel bytes.
    pdf.Object(5, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                      " /Height " + std::to_string(height) +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    pdf.Finish("/Root 1 0 R");
    return pdf.Text();
}

// A small file system of its own, mounted for the test where that is allowed (as root), so that
// a disk really runs full; elsewhere the tests fall back on failing writes in the file stream.
class SmallDisk {
  public:
    // Creates the folder first: the mount needs an existing mount point, and without a mount the
    // tests still write into it as an ordinary folder.
    SmallDisk(const std::string& folder, const std::string& options) : folder_(folder) {
        std::filesystem::create_directories(folder_);
#ifdef _WIN32
        static_cast<void>(options);
#else
        // Only root may mount. A failed mount, with its stderr discarded, leaves mounted_ false
        // and the folder a plain directory, which the tests pair with WriteLimit. The options go
        // straight to tmpfs, so size=256k caps the disk at 256 KiB.
        if (::geteuid() == 0) {
            const std::string command =
                "mount -t tmpfs -o " + options + " tmpfs '" + folder_ + "' 2>/dev/null";
            mounted_ = std::system(command.c_str()) == 0;
        }
#endif
    }
    // Unmounts only what this object mounted. A failed unmount is recorded as a test failure, and
    // the test goes on.
    ~SmallDisk() {
        if (mounted_) {
            const std::string command = "umount '" + folder_ + "'";
            if (std::system(command.c_str()) != 0) {
                ADD_FAILURE() << "cannot unmount " << folder_;
            }
        }
    }
    // Not copyable, because a copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const {
        return mounted_;
    }
    std::string File(const std::string& name) const {
        return folder_ + "/" + name;
    }
    // The temporary ofstream closes at the end of its statement, so the bytes are on disk before
    // the path is returned.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }
    // The names of the files on it other than `except`.
    std::vector<std::string> Others(const std::string& except) const {
        // Only bare file names are collected. The tests expect an empty list, meaning no work file
        // or kept original was left beside the target.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            if (entry.path().filename() != except) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// Without a disk of its own the test limits writes instead, for as long as it runs.
class WriteLimit {
  public:
    // The limit is switched on only when asked, so on a mounted small disk the real full disk is
    // what makes writes fail.
    WriteLimit(bool needed, int64_t bytes) : active_(needed) {
        if (active_) {
            platform::FailWritesAfter(bytes);
        }
    }
    // Passing -1 lifts the limit again, so code that runs after this object is gone writes without
    // it.
    ~WriteLimit() {
        if (active_) {
            platform::FailWritesAfter(-1);
        }
    }

  private:
    bool active_;
};

// The module's temporary folder on another disk for as long as this lives.
class TempFolderAt {
  public:
#ifdef _WIN32
    // On Windows the temporary folder is taken from TMP, and elsewhere from TMPDIR; only that one
    // variable is redirected.
    static constexpr char kVariable[] = "TMP";
#else
    static constexpr char kVariable[] = "TMPDIR";
#endif
    // Saves the earlier value so the destructor can put it back. An unset variable is saved as the
    // empty string and is unset again on the way out.
    explicit TempFolderAt(const std::string& folder) {
        const char* old = std::getenv(kVariable);
        old_ = old != nullptr ? old : "";
        ::setenv(kVariable, folder.c_str(), 1);
    }
    ~TempFolderAt() {
        if (old_.empty()) {
            ::unsetenv(kVariable);
        } else {
            ::setenv(kVariable, old_.c_str(), 1);
        }
    }

  private:
    std::string old_;
};

// A 256 KiB disk cannot take a join with an item of about 600 KB. MergeAll must fail with the item
// NotWritten and not listed as joined, the target must keep its bytes, and nothing else may be
// left on the disk.
TEST(DataSafety, FullDiskAtTheTargetLeavesTheTargetAndReportsTheItem) {
    ScratchFolder folder;
    SmallDisk disk(folder.File("disk"), "size=256k");
    const std::string target = disk.Write("target.pdf", SimpleDocument(2));
    const std::string before = ReadFile(target);
    const std::string item = folder.Write("item.pdf", LargeDocument(600000));
    // The limit starts only after the files are written, so the setup is never cut short; without
    // a mount, writes then fail after 100000 bytes.
    WriteLimit limit(!disk.Mounted(), 100000);

    TFoldant job(TFoldant::BuildJobText({item}));
    EXPECT_FALSE(job.MergeAll("", target));
    EXPECT_EQ(job.Outcomes().back(), TFoldant::ItemOutcome::NotWritten);
    EXPECT_TRUE(job.JoinedFiles().empty());
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_TRUE(disk.Others("target.pdf").empty());
}

// Only a result to be encrypted passes through the temporary folder; the plain join goes
// straight to the work file beside the target.
TEST(DataSafety, FullTemporaryFolderLeavesTheTargetWhenTheResultIsToBeEncrypted) {
    ScratchFolder folder;
    // The small disk becomes the temporary folder while the target stays on the scratch disk, so
    // only writes into the temporary folder run short.
    SmallDisk disk(folder.File("tmp"), "size=256k");
    const std::string target = folder.Write("target.pdf", SimpleDocument(2));
    const std::string before = ReadFile(target);
    const std::string item = folder.Write("item.pdf", LargeDocument(600000));
    TempFolderAt temp(folder.File("tmp"));
    {
        // The limit sits in its own scope so that it is lifted before the second join runs.
        WriteLimit limit(!disk.Mounted(), 100000);
        TFoldant job(TFoldant::BuildJobText({item}));
        // A non-empty permission code asks for an encrypted result. Its bytes go through the
        // temporary folder and fail there, so the target keeps its two pages.
        EXPECT_FALSE(job.MergeAll("111100004", target));
        EXPECT_EQ(job.Outcomes().back(), TFoldant::ItemOutcome::NotWritten);
        EXPECT_EQ(ReadFile(target), before);
    }
    // Only a real small disk can show that a plain join bypasses the temporary folder. It succeeds
    // although that folder is too small for the item, giving 2 + 1 = 3 pages.
    if (disk.Mounted()) {
        TFoldant job(TFoldant::BuildJobText({item}));
        EXPECT_TRUE(job.MergeAll("", target));
        EXPECT_EQ(PagesOf(target), 3);
    }
}

// The join command writes into a file on the small disk that already holds other text. It must
// return non-zero and leave either that text or a complete output of the first file's two pages,
// and no work file.
TEST(DataSafety, JoinCommandOnAFullDiskReportsTheItemAndKeepsAWholeOutput) {
    ScratchFolder folder;
    SmallDisk disk(folder.File("disk"), "size=256k");
    const std::string out = disk.Write("out.pdf", "the user's earlier file");
    const std::string first = folder.Write("first.pdf", SimpleDocument(2));
    const std::string item = folder.Write("item.pdf", LargeDocument(600000));
    int status = 0;
    {
        // The limit ends with this scope, before the output is read back and its pages counted.
        WriteLimit limit(!disk.Mounted(), 100000);
        status = RunJoin({"-o", out, first, item});
    }
    EXPECT_NE(status, 0);
    const std::string result = ReadFile(out);
    // The output size is printed when neither case holds, to help tell a truncated file from a
    // different page count.
    EXPECT_TRUE(result == "the user's earlier file" || PagesOf(out) == 2) << result.size();
    EXPECT_TRUE(disk.Others("out.pdf").empty());
}

// A folder that takes no new file: the result is copied over the target, and the original is
// put back when that copy fails half-way.
TEST(DataSafety, FolderWithoutRoomForANewFileIsReplacedInPlaceOrRestored) {
    ScratchFolder folder;
    // nr_inodes=2 leaves room for the root folder and one file. Once target.pdf exists, no work
    // file can be created beside it, so the replacement has to copy over the target in place.
    SmallDisk disk(folder.File("disk"), "size=256k,nr_inodes=2");
    // A write limit cannot stand in for a missing inode, so the test is skipped without a mount.
    if (!disk.Mounted()) {
        GTEST_SKIP() << "needs a file system of its own";
    }
    const std::string target = disk.Write("target.pdf", SimpleDocument(2));
    const std::string before = ReadFile(target);

    // A small item fits into the in-place copy: 2 + 1 = 3 pages.
    TFoldant small(TFoldant::BuildJobText({folder.Write("one.pdf", SimpleDocument(1))}));
    EXPECT_TRUE(small.MergeAll("", target));
    EXPECT_EQ(PagesOf(target), 3);
    const std::string joined = ReadFile(target);

    // The large item does not fit in 256 KiB, so the copy fails half-way. The bytes of the earlier
    // join must then be restored exactly.
    TFoldant large(TFoldant::BuildJobText({folder.Write("big.pdf", LargeDocument(600000))}));
    EXPECT_FALSE(large.MergeAll("", target));
    EXPECT_EQ(large.Outcomes().back(), TFoldant::ItemOutcome::NotWritten);
    EXPECT_EQ(ReadFile(target), joined);
    EXPECT_TRUE(disk.Others("target.pdf").empty());
}

// The ordinary scratch folder can take a new file, so the replacement takes the rename path and
// puts its work file in the target's folder.
TEST(DataSafety, ReplacementKeepsThePermissionsOfTheTarget) {
    ScratchFolder folder;
    const std::string target = folder.Write("target.pdf", "old");
    // Gives the target a distinctive mode, so a work file renamed in with permissions of its own
    // would fail the later comparison.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    {
        TFileReplacement replacement(target);
        EXPECT_EQ(replacement.How(), TFileReplacement::Method::Rename);
        EXPECT_EQ(path(replacement.WorkFile()).parent_path(), path(target).parent_path());
        std::ofstream(replacement.WorkFile(), std::ios::binary) << "new";
        // Commit renames the work file over the target while the object is still alive; leaving
        // the scope afterwards must not undo it.
        EXPECT_EQ(replacement.Commit(), TFileReplacement::Result::Replaced);
    }
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    {
        // This replacement is destroyed without Commit. The target must stay "new", and the
        // half-written work file must be gone, so the folder holds only target.pdf.
        TFileReplacement abandoned(target);
        std::ofstream(abandoned.WorkFile(), std::ios::binary) << "half";
    }
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path(target).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Processes are forked and killed the POSIX way below.
#ifndef _WIN32
TEST(DataSafety, StaleJobFilesOfEndedProcessesAreRemovedOthersKept) {
    ScratchFolder folder;
    // A child that exits at once and is reaped gives a process id with no running process behind
    // it, which is used to name a stale job file.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int ignored = 0;
    ::waitpid(child, &ignored, 0);
    // Written by hand in job file form, so that its owner part is the ended child's id.
    const std::string dead = "~foldant-" + std::to_string(child) + "-123.pdf";
    const std::string own = path(JobFileName(folder.File(""), ".pdf")).filename().string();
    const std::string original = path(KeptOriginalName(folder.File(""))).filename().string();
    // Five files: the ended process's job file, this process's own job file, a kept original, one
    // whose owner part is not a number, and an unrelated PDF.
    for (const std::string& name :
         {dead, own, original, std::string("~foldant-x-1.pdf"), std::string("invoice.pdf")}) {
        folder.Write(name, "x");
    }
    EXPECT_EQ(JobFileOwner(own), static_cast<int64_t>(::getpid()));
    // A kept original reads as owner 0, so it is not taken for another process's job file.
    EXPECT_EQ(JobFileOwner(original), 0);
    // Exactly one file is removed, the ended process's. That count also shows the name with x as
    // owner is left alone.
    EXPECT_EQ(RemoveStaleJobFiles(folder.File("")), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.File(dead)));
    for (const std::string& name : {own, original, std::string("invoice.pdf")}) {
        EXPECT_TRUE(std::filesystem::exists(folder.File(name))) << name;
    }
}

// The answer of qpdf about the file: whether it checks clean, and its page count.
struct QpdfView {
    // Both fields start at failure values, so an unreadable file yields clean false and pages -1.
    bool clean = false;
    int pages = -1;
};

// clean comes only from the exit status of --check. The page count is parsed from the output of
// --show-npages, and only when that command succeeds; otherwise it stays -1.
QpdfView AskQpdf(const std::string& file) {
    QpdfView view;
    const std::string quoted = testing::ShellQuoted(file);
    view.clean = testing::CommandStatus("qpdf --check " + quoted) == 0;
    const testing::ShellResult pages =
        testing::RunShell("qpdf --show-npages " + quoted + " 2>/dev/null");
    if (pages.status == 0) {
        view.pages = std::atoi(pages.output.c_str());
    }
    return view;
}

// Returns full paths of the entries whose names JobFileOwner maps to owner.
std::vector<std::string> JobFilesOf(const std::string& folder, pid_t owner) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (JobFileOwner(entry.path().filename().string()) == owner) {
            names.push_back(entry.path().string());
        }
    }
    return names;
}

// A join of a large target killed at several moments: whenever it dies, the target is the old
// document or the whole join, never a part of one, and the next start clears its leftovers.
TEST(DataSafety, KilledJoinLeavesTheOldOrTheCompleteTarget) {
    // The built command-line program runs as a separate process so it can be killed with SIGKILL.
    // The test is skipped where the program or qpdf is missing.
    const std::string program = std::string(FOLDANT_BINARY_DIR) + "/bin/foldant-pdf";
    if (!std::filesystem::exists(program) || std::system("command -v qpdf >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs foldant-pdf and qpdf";
    }
    ScratchFolder folder;
    // A one-page target of about 60 MiB makes each join slow enough for the kills to land while it
    // is still writing.
    const std::string target = folder.Write("target.pdf", LargeDocument(60u << 20));
    const std::string item = folder.Write("item.pdf", SimpleDocument(1));
    std::vector<pid_t> killed;
    // Holds the page count the target had after the previous round; each completed join adds the
    // one page of item.
    int pages = 1;
    // Delays from 5 to 750 ms spread the kills over the whole join: some land early, some late,
    // and some may come after the join has finished.
    for (int delayMs : {5, 40, 90, 150, 220, 300, 400, 550, 750}) {
        const pid_t child = ::fork();
        // The child becomes foldant-pdf join, writing to the same target it reads. Exit code 127
        // marks a failed exec.
        if (child == 0) {
            ::execl(program.c_str(), program.c_str(), "join", "-o", target.c_str(), target.c_str(),
                    item.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Only children ended by the signal are counted. One that finished before the kill exits
        // normally and leaves nothing stale.
        if (WIFSIGNALED(status)) {
            killed.push_back(child);
        }
        // Whatever the moment, qpdf must find the target sound with either the old count or one
        // more page. If a round completes and takes pages from 1 to 2, the next round must see 2
        // or 3.
        const QpdfView view = AskQpdf(target);
        EXPECT_TRUE(view.clean) << "killed after " << delayMs << " ms";
        EXPECT_TRUE(view.pages == pages || view.pages == pages + 1)
            << "killed after " << delayMs << " ms: " << view.pages << " pages";
        pages = view.pages;
    }
    // At least one kill has to hit a running join; otherwise nothing about interruption was
    // tested.
    EXPECT_FALSE(killed.empty());

    // The next run removes what the killed ones left, here and in the temporary folder.
    ASSERT_EQ(RunJoin({"-o", folder.File("next.pdf"), target, item}), 0);
    // The killed processes' job files must be gone both beside the target and in the temporary
    // folder.
    for (pid_t pid : killed) {
        EXPECT_TRUE(JobFilesOf(folder.File(""), pid).empty()) << pid;
        EXPECT_TRUE(JobFilesOf(GetTempFolder(), pid).empty()) << pid;
    }
}

#endif

}  // namespace
}  // namespace foldant
