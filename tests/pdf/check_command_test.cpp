/*
 * Runs the built foldant-pdf program with the check argument on one corpus PDF, captures its
 * standard output through a scratch file and requires a zero exit status and exactly the
 * fourteen-line report; it skips when the program or the corpus is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "security_support.h"
#include "tests/support/corpus.h"

// The check command's report, run as the built program on a file of the shared corpus.

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing_security::RunCommand;
using testing_security::ScratchFolder;

#ifdef _WIN32
// The program is looked for in the build tree's bin folder, with the .exe suffix only on Windows.
const fs::path kProgram = fs::path(FOLDANT_BINARY_DIR) / "bin" / "foldant-pdf.exe";
#else
const fs::path kProgram = fs::path(FOLDANT_BINARY_DIR) / "bin" / "foldant-pdf";
#endif

TEST(CheckCommand, ReportsVersionFailureEncryptionObjectsUnreadableAndPages) {
    if (!fs::exists(kProgram)) {
        GTEST_SKIP() << "foldant-pdf is not built";
    }
    if (!testing::CorpusAvailable()) {
        GTEST_SKIP() << testing::CorpusMissing();
    }
    ScratchFolder scratch("check");
    testing_security::CommandResult result =
        RunCommand(testing::ProgramCommand(kProgram) + " check " +
                       testing_security::Quoted(testing::CorpusPdf("j-Embedded_font.pdf")),
                   scratch / "stdout.txt");
    // Windows programs end their lines with a carriage return.
    std::erase(result.output, '\r');
    EXPECT_EQ(result.status, 0);
    // The whole report is compared as one string, so an added, dropped or reordered line fails the
    // test.
    EXPECT_EQ(result.output,
              "version: 1.7\nfailure: 0\nencrypted: no\nobjects: 15\nunreadable: 0\npages: 1\n"
              "signatures: 0\ncertified: no\nlabels: no\ntagged: no\nlayers: no\nattached files: 0\n"
              "need appearances: no\nfields without appearance: 0\n");
}

}  // namespace
}  // namespace foldant
