// Targets as Windows users have them, given to the real programs under wine: foldant-pdf.exe
// join, and the module answering foldant-host.exe's response conversation. A target that a
// viewer holds open for reading (others may only read), one in a folder whose path is longer
// than the 260 characters of the old Windows limit, and a read-only one: none is ever damaged or
// left half written, the module always gives its final answer, and the target is whole
// afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/file_stream.h"
#include "tests/support/command_output.h"

// Last, so that its macros rename nothing in the headers above.
#include <windows.h>

namespace foldant {
namespace {

namespace fs = std::filesystem;

constexpr int kPatienceMs = 120'000;
// The pages of the target and of the copy that is joined to it.
constexpr int kTargetPages = 1;
constexpr int kCopyPages = 2;

std::string Program(const std::string& name) {
    return std::string(FOLDANT_BINARY_DIR) + "/bin/" + name + ".exe";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

// Pages as qpdf counts them, once it has checked the file; -1 when it finds fault.
int CheckedPages(const fs::path& path) {
    if (testing::CommandStatus("qpdf --check " + testing::ShellQuoted(path)) != 0) {
        return -1;
    }
    const std::string pages =
        testing::CommandOutput("qpdf --show-npages " + testing::ShellQuoted(path));
    return pages.empty() ? -1 : std::stoi(pages);
}

// The extended-length form of an absolute path, which Windows takes beyond 260 characters.
std::wstring Extended(const fs::path& path) {
    return L"\\\\?\\" + path.wstring();
}

// Deletes a file, waiting up to five seconds while the last program that wrote it is still
// letting go of it as it ends.
void DeleteSoon(const std::wstring& file) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::DeleteFileW(file.c_str()) || ::GetLastError() != ERROR_SHARING_VIOLATION) {
            return;
        }
        ::Sleep(100);
    }
}

// Removes a folder with all it holds, read-only files too. The standard library's removal stops
// at paths beyond 260 characters; `folder` is in the extended-length form.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                if (name != L"." && name != L"..") {
                    RemoveTree(path);
                }
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteSoon(path);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// A folder of the test under the Windows temporary folder, with the target alone in a folder of
// its own (`place`, below it), so that anything a run leaves beside the target shows.
class Scratch {
  public:
    explicit Scratch(const std::string& place = "Ziel")
        : root_(fs::temp_directory_path() /
                ("foldant-windows-" + std::to_string(std::random_device{}()))),
          place_(root_ / place) {
        fs::create_directories(place_);
    }
    ~Scratch() { RemoveTree(Extended(root_)); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The target, a copy of the delivery note.
    const fs::path& Target() {
        if (target_.empty()) {
            target_ = place_ / "Lieferschein 2026-0815.pdf";
            fs::copy_file(Sample("Lieferschein 2026-0815.pdf"), target_);
        }
        return target_;
    }
    // A working copy of the invoice, outside the target's folder.
    fs::path Copy() const {
        const fs::path copy = root_ / "Rechnung 2026-0815.pdf";
        if (!fs::exists(copy)) {
            fs::copy_file(Sample("Rechnung 2026-0815.pdf"), copy);
        }
        return copy;
    }
    // The names in the target's folder, listed by their extended-length form, which Windows
    // needs beyond 260 characters.
    std::vector<std::string> Beside() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW((Extended(place_) + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot list " << place_;
            return names;
        }
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                names.push_back(fs::path(name).string());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

    ProgramRun Run(const std::string& program, const std::vector<std::string>& arguments) const {
        const fs::path output = root_ / "output.txt";
        ProgramRun run;
        auto child = platform::ChildProcess::Start(program, arguments, output.string());
        run.exitCode = child->WaitFor(kPatienceMs).value_or(-1);
        run.output = ReadFile(output);
        return run;
    }
    ProgramRun Join() {
        return Run(Program("foldant-pdf"),
                   {"join", "-o", Target().string(), Target().string(), Copy().string()});
    }
    ProgramRun Respond() {
        return Run(Program("foldant-host"), {"respond", "--module", Program("foldant"), "--target",
                                             Target().string(), Copy().string()});
    }

  private:
    static fs::path Sample(const std::string& name) {
        return fs::path(FOLDANT_SOURCE_DIR) / "samples" / name;
    }

    fs::path root_;
    fs::path place_;
    fs::path target_;
};

// The module's final message in the host's report: its text after "module <- ".
std::string FinalAnswer(const std::string& report) {
    std::string final;
    for (size_t at = report.find("module <- "); at != std::string::npos;
         at = report.find("module <- ", at + 1)) {
        const size_t end = report.find('\n', at);
        const std::string message = report.substr(at + 10, end - at - 10);
        if (message.find("\"Infinite\":false") != std::string::npos) {
            final = message;
        }
    }
    return final;
}

// A viewer that has the file open for reading and lets others only read it.
std::unique_ptr<platform::FileStream> Viewer(const fs::path& file) {
    return platform::FileStream::Open(file.string(), platform::FileAccess::Read,
                                      platform::FileShare::Read,
                                      platform::FileCreation::OpenExisting);
}

const std::vector<std::string> kOnlyTheTarget = {"Lieferschein 2026-0815.pdf"};

TEST(TargetHeldByAViewer, TheJoinIsRefusedWithoutHarmAndWorksOnceTheViewerCloses) {
    Scratch scratch;
    const std::string before = ReadFile(scratch.Target());
    {
        auto viewer = Viewer(scratch.Target());
        const ProgramRun run = scratch.Join();
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("not joined"), std::string::npos) << run.output;
        EXPECT_EQ(ReadFile(scratch.Target()), before);
        EXPECT_EQ(scratch.Beside(), kOnlyTheTarget);
    }
    EXPECT_EQ(ReadFile(scratch.Target()), before);
    EXPECT_EQ(CheckedPages(scratch.Target()), kTargetPages);

    const ProgramRun again = scratch.Join();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(CheckedPages(scratch.Target()), kTargetPages + kCopyPages);
    EXPECT_EQ(scratch.Beside(), kOnlyTheTarget);
}

TEST(TargetHeldByAViewer, TheModuleAnswersThatNothingWasJoinedAndLeavesTheTargetWhole) {
    Scratch scratch;
    const std::string before = ReadFile(scratch.Target());
    {
        auto viewer = Viewer(scratch.Target());
        const ProgramRun run = scratch.Respond();
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string final = FinalAnswer(run.output);
        EXPECT_NE(final, "") << run.output;
        EXPECT_NE(run.output.find("replaces 0 attachment(s)"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("the module ended with exit code 0"), std::string::npos)
            << run.output;
        EXPECT_EQ(ReadFile(scratch.Target()), before);
        EXPECT_EQ(scratch.Beside(), kOnlyTheTarget);
    }
    EXPECT_EQ(ReadFile(scratch.Target()), before);
    EXPECT_EQ(CheckedPages(scratch.Target()), kTargetPages);
}

// Deeper than MAX_PATH (260 characters) with the file name; the programs name it as it is,
// without the "\\?\" prefix, as the suite does.
std::string LongFolder() {
    std::string folder = "Ziel";
    while (folder.size() < 280) {
        folder += "\\Ein recht langer Ordnername fuer die Rechnungen";
    }
    return folder;
}

TEST(TargetInALongPath, JoinsThroughTheProgramAndTheModule) {
    Scratch scratch(LongFolder());
    ASSERT_GT(scratch.Target().string().size(), 260u);
    const ProgramRun join = scratch.Join();
    EXPECT_EQ(join.exitCode, 0) << join.output;
    EXPECT_EQ(CheckedPages(scratch.Target()), kTargetPages + kCopyPages);

    const ProgramRun respond = scratch.Respond();
    EXPECT_EQ(respond.exitCode, 0) << respond.output;
    EXPECT_NE(respond.output.find("replaces 1 attachment(s)"), std::string::npos) << respond.output;
    EXPECT_EQ(CheckedPages(scratch.Target()), kTargetPages + 2 * kCopyPages);
    EXPECT_EQ(scratch.Beside(), kOnlyTheTarget);
}

bool ReadOnly(const fs::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void MakeReadOnly(const fs::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.wstring().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(::SetFileAttributesW(file.wstring().c_str(), attributes | FILE_ATTRIBUTE_READONLY));
}

// Windows refuses to replace a read-only file; where the system lets it be replaced (wine does),
// the joined file takes the read-only mark. Either way the target is whole, stays read-only, and
// each program's answer says what became of it.
TEST(ReadOnlyTarget, IsJoinedWholeOrLeftAsItWasStaysReadOnlyAndTheAnswersSaySo) {
    Scratch scratch;
    const std::string before = ReadFile(scratch.Target());
    MakeReadOnly(scratch.Target());

    const ProgramRun join = scratch.Join();
    int pages = kTargetPages;
    if (ReadFile(scratch.Target()) == before) {
        EXPECT_NE(join.exitCode, 0) << join.output;
        EXPECT_NE(join.output.find("not joined"), std::string::npos) << join.output;
    } else {
        EXPECT_EQ(join.exitCode, 0) << join.output;
        pages += kCopyPages;
    }
    EXPECT_EQ(CheckedPages(scratch.Target()), pages);
    EXPECT_TRUE(ReadOnly(scratch.Target()));

    const std::string joined = ReadFile(scratch.Target());
    const ProgramRun respond = scratch.Respond();
    EXPECT_EQ(respond.exitCode, 0) << respond.output;
    EXPECT_NE(FinalAnswer(respond.output), "") << respond.output;
    if (ReadFile(scratch.Target()) == joined) {
        EXPECT_NE(respond.output.find("replaces 0 attachment(s)"), std::string::npos)
            << respond.output;
    } else {
        EXPECT_NE(respond.output.find("replaces 1 attachment(s)"), std::string::npos)
            << respond.output;
        pages += kCopyPages;
    }
    EXPECT_EQ(CheckedPages(scratch.Target()), pages);
    EXPECT_TRUE(ReadOnly(scratch.Target()));
    EXPECT_EQ(scratch.Beside(), kOnlyTheTarget);
}

}  // namespace
}  // namespace foldant
