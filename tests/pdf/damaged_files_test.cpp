// Clean corpus files damaged the ways files from the field are: each must either join with every
// page rendering as the undamaged file renders, or be refused with its reason, and never be
// joined with other pages. The join program is run as a user starts it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pdf/io/byte_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/pdf/pdf_builder.h"
#include "tests/pdf/pdf_damage.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;
using testing::Damage;
using testing::Damaged;
using testing::ShellQuoted;

#ifdef _WIN32
const fs::path kProgram = fs::path(FOLDANT_BINARY_DIR) / "bin" / "foldant-pdf.exe";
#else
const fs::path kProgram = fs::path(FOLDANT_BINARY_DIR) / "bin" / "foldant-pdf";
#endif
const fs::path kCorpus = testing::CorpusFolder() / "pdf";
// The target every damaged file is joined onto, as the module joins an attachment.
const fs::path kTarget = kCorpus / "j-Embedded_font.pdf";
// Clean files with one cross-reference table, text, fonts, forms, compressed and plain content.
const char* const kFiles[] = {"j-sizes.pdf", "j-issue4550.pdf", "q-shared-font-xobject.pdf",
                              "q-fields-two-pages.pdf"};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.flush()) << path;
}

// What the program printed, without the carriage returns that end the Windows program's lines.
testing::ShellResult RunProgram(const std::string& arguments) {
    testing::ShellResult result =
        testing::RunShell(testing::ProgramCommand(kProgram) + " " + arguments);
    std::erase(result.output, '\r');
    return result;
}

// A file as the program was told it, and so as it names the file.
std::string Named(const fs::path& path) {
    return testing::LinuxPath(path);
}

int PageCount(const fs::path& path) {
    const std::string info =
        testing::CommandOutput("pdfinfo " + ShellQuoted(path) + " | grep '^Pages:'");
    return info.empty() ? -1 : std::stoi(info.substr(6));
}

// The pages from `first` to `last`, rendered small in grey, as one run of image bytes.
std::string Rendered(const fs::path& path, int first, int last) {
    return testing::CommandOutput("d=$(mktemp -d) && pdftoppm -r 20 -gray -f " +
                                  std::to_string(first) + " -l " + std::to_string(last) + " " +
                                  ShellQuoted(path) + " \"$d/p\" && cat \"$d\"/p*; rm -rf \"$d\"");
}

class DamagedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kProgram)) {
            GTEST_SKIP() << "foldant-pdf is not built";
        }
        if (!testing::CorpusAvailable()) {
            GTEST_SKIP() << testing::CorpusMissing();
        }
        if (testing::CommandStatus("pdftoppm -v") != 0 ||
            testing::CommandStatus("pdfinfo -v") != 0) {
            GTEST_SKIP() << "pdftoppm and pdfinfo (poppler-utils) are not installed";
        }
        folder_ = fs::temp_directory_path() /
                  ("foldant-damaged-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty()) {
            fs::remove_all(folder_, ignored);
        }
    }

    testing::ShellResult Join(const fs::path& out, const std::vector<fs::path>& inputs) {
        std::string arguments = "join -o " + ShellQuoted(out);
        for (const fs::path& input : inputs) {
            arguments += " " + ShellQuoted(input);
        }
        return RunProgram(arguments + " 2>/dev/null");
    }

    fs::path folder_;
};

struct Case {
    Damage damage;
    int amount;
    // Whether a refusal is an answer: where the damage destroyed data no reader gets back.
    bool mayRefuse;
};

const Case kCases[] = {
    {Damage::kOffsetsLate, 1, false},
    {Damage::kOffsetsLate, 4, false},
    {Damage::kOffsetsLate, 7, false},
    {Damage::kOffsetsLate, 10, false},
    {Damage::kOffsetsEarly, 3, false},
    {Damage::kOffsetsEarly, 9, false},
    {Damage::kCommentBeforeEveryObject, 0, false},
    {Damage::kStrayEof, 0, false},
    {Damage::kNoEolBeforeEndstream, 0, false},
    {Damage::kNoStartXRef, 0, false},
    {Damage::kStartXRefIntoBlanks, 0, false},
    {Damage::kBrokenPrev, 0, false},
    {Damage::kNoTrailer, 0, false},
    {Damage::kUtf8, 0, true},
    {Damage::kCutTail, 3, true},
    {Damage::kCutTail, 40, true},
};

TEST_F(DamagedFiles, JoinWithThePagesOfTheUndamagedFileOrAreRefused) {
    const int targetPages = PageCount(kTarget);
    ASSERT_GT(targetPages, 0);
    for (const char* name : kFiles) {
        const fs::path clean = kCorpus / name;
        const int pages = PageCount(clean);
        ASSERT_GT(pages, 0) << name;
        const std::string expected = Rendered(clean, 1, pages);
        ASSERT_FALSE(expected.empty()) << name;
        const std::string bytes = ReadBytes(clean);
        for (const Case& damage : kCases) {
            SCOPED_TRACE(std::string(name) + ", " + testing::DamageName(damage.damage) + " " +
                         std::to_string(damage.amount));
            const fs::path damaged = folder_ / "damaged.pdf";
            const fs::path out = folder_ / "out.pdf";
            fs::remove(out);
            WriteBytes(damaged, Damaged(bytes, damage.damage, damage.amount));
            const testing::ShellResult result = Join(out, {kTarget, damaged});
            if (result.status == 0) {
                EXPECT_EQ(result.output, "joined " + Named(damaged) + "\n");
                ASSERT_EQ(PageCount(out), targetPages + pages);
                EXPECT_TRUE(Rendered(out, targetPages + 1, targetPages + pages) == expected)
                    << "joined with other pages";
                continue;
            }
            EXPECT_TRUE(damage.mayRefuse) << "refused a file readers repair: " << result.output;
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.output,
                      "not joined " + Named(damaged) + ": not a PDF or too damaged to read\n");
            // The target stays as it was, without a page of the refused file.
            EXPECT_EQ(PageCount(out), targetPages);
        }
    }
}

TEST_F(DamagedFiles, AFirstInputThatCannotBeJoinedIsReportedAndNothingIsWritten) {
    const fs::path out = folder_ / "out.pdf";
    const fs::path missing = folder_ / "missing.pdf";
    testing::ShellResult result = Join(out, {missing, kTarget});
    EXPECT_EQ(result.status, 1);
#ifndef _WIN32
    EXPECT_EQ(result.output, "not joined " + Named(missing) + ": No such file or directory\n");
#else
    EXPECT_EQ(result.output.rfind("not joined " + Named(missing) + ": ", 0), 0u);
#endif
    EXPECT_FALSE(fs::exists(out));

    // A first file whose trailer leads to something that is no catalog.
    testing_pdf::PdfBuilder pdf;
    pdf.Object(1, "(no catalog)");
    pdf.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    pdf.Finish("/Root 1 0 R");
    const fs::path noCatalog = folder_ / "no-catalog.pdf";
    WriteBytes(noCatalog, pdf.Text());
    WriteBytes(out, "kept");
    result = Join(out, {noCatalog, kTarget});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "not joined " + Named(noCatalog) + ": not a PDF or too damaged to read\n");
    EXPECT_TRUE(ReadBytes(out) == "kept");

    const fs::path encrypted = folder_ / "encrypted.pdf";
    ASSERT_EQ(testing::RunShell(testing::ProgramCommand(kProgram) + " encrypt -o " +
                                ShellQuoted(encrypted) + " --level 2 " + ShellQuoted(kTarget))
                  .status,
              0);
    result = Join(out, {encrypted, kTarget});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "not joined " + Named(encrypted) + ": encrypted\n");
    EXPECT_TRUE(ReadBytes(out) == "kept");
}

TEST_F(DamagedFiles, CheckCountsThePagesTheJoinWritesAndFailsWithoutACatalog) {
    const fs::path clean = kCorpus / kFiles[3];
    const fs::path damaged = folder_ / "damaged.pdf";
    WriteBytes(damaged, Damaged(ReadBytes(clean), Damage::kOffsetsLate, 8));
    const testing::ShellResult check =
        RunProgram("check " + ShellQuoted(damaged));
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.output.find("pages: " + std::to_string(PageCount(clean)) + "\n"),
              std::string::npos)
        << check.output;

    testing_pdf::PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "(no page tree)");
    pdf.Finish("/Root 1 0 R");
    WriteBytes(damaged, pdf.Text());
    const testing::ShellResult noPages =
        RunProgram("check " + ShellQuoted(damaged));
    EXPECT_EQ(noPages.status, 1);
    EXPECT_NE(noPages.output.find("pages: 0\n"), std::string::npos) << noPages.output;
}

// Every clean, unencrypted corpus file with its offsets a few bytes off reads as the file itself:
// the same objects, the same pages, the same answer to a join.
TEST(DamagedCorpus, EveryCleanFileWithShiftedOffsetsReadsAsTheCleanFile) {
    if (!testing::CorpusAvailable()) {
        GTEST_SKIP() << testing::CorpusMissing();
    }
    std::ifstream manifest(testing::CorpusManifest());
    std::string line;
    std::getline(manifest, line);
    int files = 0;
    int rebuilt = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        // An encrypted file is refused by every join unread, its entries taken as they are.
        if (fields.size() < 6 || fields[4] != "clean" || fields[3] != "no") {
            continue;
        }
        SCOPED_TRACE(fields[0]);
        const std::string bytes = ReadBytes(kCorpus / fields[0]);
        const int amount = 1 + files % 10;
        const Damage damage = fields[5] == "table" ? Damage::kOffsetsLate : Damage::kOffsetsEarly;
        ++files;
        TMemoryStream cleanStream(bytes);
        TMemoryStream damagedStream(Damaged(bytes, damage, amount));
        TSmartPDFReader clean(cleanStream);
        TSmartPDFReader shifted(damagedStream);
        rebuilt += shifted.Rebuilt ? 1 : 0;
        ASSERT_EQ(shifted.FailureCode, clean.FailureCode);
        EXPECT_EQ(CountPages(shifted), CountPages(clean));
        TPDFStructure cleanStore;
        TPDFStructure shiftedStore;
        for (int32_t n = 1; n <= clean.ObjectCount(); ++n) {
            TPDFObject* expected = clean.GetObject(n, &cleanStore);
            TPDFObject* read = shifted.GetObject(n, &shiftedStore);
            // A scan may find a definition the table leaves out; what the table gives must be
            // read the same.
            if (expected != nullptr) {
                ASSERT_NE(read, nullptr) << n;
                ASSERT_EQ(read->WriteToText(), expected->WriteToText()) << n;
            }
            cleanStore.Clear();
            shiftedStore.Clear();
        }
        TMemoryStream cleanAgain(bytes);
        TMemoryStream damagedAgain(Damaged(bytes, damage, amount));
        EXPECT_EQ(TPdfLibrary::InputRefusal(damagedAgain), TPdfLibrary::InputRefusal(cleanAgain));
    }
    EXPECT_GT(files, 500);
    EXPECT_GT(rebuilt, files / 2);
}

}  // namespace
}  // namespace foldant
