/*
 * Joins each corpus file the manifest marks clean with a two-page partner sample, first with the
 * file after the partner and then before it, once plainly and once compacted, and holds the
 * compact output against the plain one. CleanCorpusFiles supplies the rows when the suite is
 * instantiated; SetUp gives each case a scratch folder that the outputs, renders and tool runs
 * share. The compact file must pass qpdf and a read-every-object script, report the right page
 * count and be no larger. It must also render byte for byte alike and, with outlines or a form,
 * give the same reader view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/pdf_library.h"
#include "tests/pdf/read_back.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;

// Pages the partner adds to every join, so a compact join of a file with row.pages pages must
// report row.pages + 2.
constexpr int kPartnerPages = 2;
// Sanitizer builds take every tenth file.
constexpr size_t kStep = testing::kSanitizedBuild ? 10 : 1;

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct CleanFile {
    std::string name;
    int pages = 0;
    // The file mentions outlines or a form, so the reader's view of them is compared too.
    bool outlinesOrForm = false;
};

// Skips the manifest's header line and splits each later row on tabs; a row is kept only if it has
// at least eight fields, its fifth field is clean and its fourth is no. On Windows or without the
// corpus the list is empty, leaving the suite with no cases.
std::vector<CleanFile> CleanCorpusFiles() {
    std::vector<CleanFile> files;
    // The checkers and renderers this compares with are Linux programs; under wine every case
    // would only start and skip.
    if (kWindows || !testing::CorpusAvailable()) {
        return files;
    }
    std::ifstream manifest(testing::CorpusManifest());
    std::string line;
    std::getline(manifest, line);
    size_t index = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) {
            fields.push_back(field);
        }
        // Short-circuiting means index counts only rows that passed the other tests, so with kStep
        // 10 the 1st, 11th and 21st eligible rows are kept, however many rejected rows lie between
        // them.
        if (fields.size() < 8 || fields[4] != "clean" || fields[3] != "no" ||
            index++ % kStep != 0) {
            continue;
        }
        files.push_back(
            {fields[0], std::atoi(fields[2].c_str()), fields[6] != "-" || fields[7] != "-"});
    }
    return files;
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every page as a low-resolution image, first to last.
std::vector<std::string> RenderAll(const fs::path& file, const fs::path& folder) {
    // Clearing the folder first keeps images from an earlier render, such as the other join order,
    // out of this list.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // At 12 dots per inch the images stay small; they are later compared as raw file bytes.
    RunQuietly("pdftoppm -r 12 " + Quoted(file) + " " + Quoted(folder / "page"));
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(folder)) {
        images.push_back(entry.path());
    }
    std::sort(images.begin(), images.end());
    std::vector<std::string> pages;
    for (const fs::path& image : images) {
        pages.push_back(ReadAll(image));
    }
    return pages;
}

int PdfInfoPages(const fs::path& file) {
    const std::string info = testing::CommandOutput("pdfinfo " + Quoted(file));
    const size_t at = info.find("Pages:");
    // atoi skips the spaces after the six characters of Pages:, so "Pages:   3" gives 3; without
    // that label the result is -1, which no expected count matches.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

void PrintTo(const CleanFile& file, std::ostream* out) {
    *out << file.name;
}

class CompactCorpusJoin : public ::testing::TestWithParam<CleanFile> {
  protected:
    void SetUp() override {
        // qpdf and pdftoppm are required, so the case skips without them; mutool is only recorded,
        // and its comparison is left out when it is missing.
        if (RunQuietly("qpdf --version") != 0 || RunQuietly("pdftoppm -v") != 0) {
            GTEST_SKIP() << "qpdf/poppler tools not available";
        }
        mutool_ = RunQuietly("mutool -v") == 0;
        scratch_ = fs::temp_directory_path() /
                   ("foldant-compact-corpus-" + std::to_string(std::random_device{}()));
        fs::create_directories(scratch_);
    }
    void TearDown() override {
        if (!scratch_.empty()) {
            fs::remove_all(scratch_);
        }
    }

    fs::path scratch_;
    bool mutool_ = false;
};

// Lines of mutool's complaints while it reads every object of the file.
size_t MutoolErrors(const fs::path& file) {
    const std::string output =
        testing::CommandOutput("mutool show " + Quoted(file) + " grep 2>&1 >/dev/null");
    size_t count = 0;
    for (size_t at = output.find("error"); at != std::string::npos;
         at = output.find("error", at + 1)) {
        ++count;
    }
    return count;
}

// The compact join must show a reader exactly what the plain join shows: the same pages drawn
// alike, the same annotations, outline items (leading to the same pages) and fields.
TEST_P(CompactCorpusJoin, ShowsWhatThePlainJoinShows) {
    const CleanFile& row = GetParam();
    const fs::path file = testing::CorpusPdf(row.name);
    const fs::path partner = fs::path(FOLDANT_SOURCE_DIR) / "samples" / "Rechnung 2026-0815.pdf";
    const fs::path plain = scratch_ / "plain.pdf";
    const fs::path compact = scratch_ / "compact.pdf";
    // When after is true, the partner goes first and the corpus file second; when it is false, the
    // order is reversed.
    for (bool after : {true, false}) {
        SCOPED_TRACE(after ? "after the partner" : "before the partner");
        const fs::path& first = after ? partner : file;
        const fs::path& second = after ? file : partner;
        TPdfLibraryEx plainJoin;
        const bool plainJoined =
            plainJoin.JoinFiles(first.string(), second.string(), plain.string());
        // A signed file is joined only as the first, which it then keeps byte for byte.
        if (after && testing_pdf::IsSignedFile(file.string())) {
            EXPECT_FALSE(plainJoined);
            EXPECT_EQ(plainJoin.FailureCode, TPdfLibrary::kSigned);
            continue;
        }
        ASSERT_TRUE(plainJoined);
        TPdfLibraryEx compactJoin;
        compactJoin.Compact = true;
        ASSERT_TRUE(compactJoin.JoinFiles(first.string(), second.string(), compact.string()))
            << compactJoin.FailureCode;
        EXPECT_EQ(RunQuietly("qpdf --check " + Quoted(compact)), 0)
            << testing::CommandOutput("qpdf --check " + Quoted(compact));
        if (after) {
            // The partner claims no archival conformance, so its join packs objects.
            const std::string bytes = ReadAll(compact);
            EXPECT_EQ(bytes.rfind("%PDF-1.5", 0), 0u);
            EXPECT_NE(bytes.find("/Type/ObjStm"), std::string::npos);
        }
        const std::string readAll =
            "/usr/bin/python3 " FOLDANT_SOURCE_DIR "/tests/pdf/read_every_object.py ";
        EXPECT_EQ(RunQuietly(readAll + Quoted(compact)), 0)
            << testing::CommandOutput(readAll + Quoted(compact) + " 2>&1");
        if (mutool_) {
            // mutool may complain about the compact file no more often than about the plain one.
            EXPECT_LE(MutoolErrors(compact), MutoolErrors(plain));
        }
        EXPECT_EQ(PdfInfoPages(compact), row.pages + kPartnerPages);
        EXPECT_LE(fs::file_size(compact), fs::file_size(plain));
        const std::vector<std::string> expected = RenderAll(plain, scratch_ / "plain-pages");
        const std::vector<std::string> pages = RenderAll(compact, scratch_ / "compact-pages");
        ASSERT_EQ(pages.size(), expected.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            // Comparing with == inside EXPECT_TRUE reports the page number instead of printing the
            // image bytes.
            EXPECT_TRUE(pages[i] == expected[i]) << "page " << i + 1 << " is drawn differently";
        }
        if (row.outlinesOrForm) {
            const std::string view =
                "/usr/bin/python3 " FOLDANT_SOURCE_DIR "/tests/pdf/reader_view.py ";
            const std::string both =
                testing::CommandOutput(view + Quoted(plain) + " " + Quoted(compact));
            // The script prints a section for each file, each opening with == file; searching from
            // position 1 passes over a marker at the very start and finds the second file's
            // section.
            const size_t second = both.find("== file", 1);
            ASSERT_NE(second, std::string::npos) << both;
            EXPECT_EQ(both.substr(second), both.substr(0, second));
        }
    }
    if (!mutool_) {
        // The skip comes only after every other check has run, so it notes that the mutool
        // comparison was left out.
        GTEST_SKIP() << "mutool (mupdf-tools) is not installed: its reading of every object was "
                        "not checked, all else was";
    }
}

std::string TestName(const ::testing::TestParamInfo<CleanFile>& info) {
    std::string name;
    for (char c : info.param.name) {
        // gtest takes only letters, digits and underscores in parameter names, so every other
        // character becomes _. The appended index keeps the names distinct: a-b.pdf at index 3
        // becomes a_b_pdf_3.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

// Without the corpus the cases above do not exist at all; this test says why.
TEST(CompactCorpus, HasCleanFilesToJoin) {
    if (kWindows) {
        GTEST_SKIP() << "the checkers of the compact join are Linux programs";
    }
    if (!testing::CorpusAvailable()) {
        GTEST_SKIP() << testing::CorpusMissing();
    }
    // An empty list would mean the manifest gave no clean rows, which would otherwise go unnoticed
    // because the suite would simply have no cases.
    EXPECT_FALSE(CleanCorpusFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(CleanFiles, CompactCorpusJoin, ::testing::ValuesIn(CleanCorpusFiles()),
                         TestName);
// Keeps gtest from reporting the suite as never instantiated when CleanCorpusFiles returns
// nothing, as on Windows or without the corpus.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CompactCorpusJoin);

}  // namespace
}  // namespace foldant
