#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/document/smart_pdf_document.h"
#include "pdf/io/wide_file_stream.h"
#include "pdf/pdf_library.h"
#include "pdf/read/signatures.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/support/command_output.h"
#include "tests/support/corpus.h"

// The corpus's forms joined in pairs, each form that does not leave its fields to the reader
// beside one that does: its pages must look as they do alone.

namespace foldant {
namespace {

namespace fs = std::filesystem;

// Sanitizer builds join every fifth form.
constexpr size_t kStep = testing::kSanitizedBuild ? 5 : 1;
constexpr int kComparedPages = 2;

struct FormFile {
    fs::path path;
    int32_t pages = 0;
    bool leftToReader = false;
    bool hasFields = false;
};

bool Joinable(const fs::path& path) {
    TWideFileStream file(path.u16string(), TWideFileStream::kModeRead);
    return TPdfLibrary::ReadsWhole(file);
}

// The readable, unencrypted forms of the corpus, and whether each leaves its fields to readers.
std::vector<FormFile> CorpusForms(const fs::path& corpus) {
    std::vector<FormFile> forms;
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string column; std::getline(fields, column, '\t');) {
            columns.push_back(column);
        }
        if (columns.size() < 8 || columns[7] == "-" || columns[3] != "no") {
            continue;
        }
        FormFile form;
        form.path = corpus / "pdf" / columns[0];
        TWideFileStream file(form.path.u16string(), TWideFileStream::kModeRead);
        TSmartPDFReader reader(file);
        if (reader.FailureCode != TSmartPDFReader::kOpened) {
            continue;
        }
        // A signed file joins only as the first file, and one the join refuses joins not at all.
        if (ReadSignatures(reader).Signed() || !Joinable(form.path)) {
            continue;
        }
        TSmartPDFDocument document(reader);
        form.leftToReader = document.NeedAppearances();
        form.pages = std::max(1, document.PageCount());
        TPDFArray* fieldArray = document.FormDict != nullptr ? document.FieldsArray() : nullptr;
        form.hasFields = fieldArray != nullptr && fieldArray->Count() > 0;
        forms.push_back(form);
    }
    return forms;
}

class FormLooksCorpus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::CorpusAvailable()) {
            GTEST_SKIP() << testing::CorpusMissing();
        }
        if (testing::CommandStatus("pdftoppm -v") != 0) {
            GTEST_SKIP() << "skipped: pdftoppm is not installed";
        }
        scratch_ = fs::temp_directory_path() /
                   ("foldant-form-looks-corpus-" + std::to_string(std::random_device{}()));
        fs::create_directories(scratch_);
    }
    void TearDown() override {
        if (!scratch_.empty()) {
            fs::remove_all(scratch_);
        }
    }

    std::string Render(const fs::path& file, int page) {
        const fs::path prefix = scratch_ / "page";
        fs::remove(prefix.string() + ".ppm");
        testing::CommandStatus("pdftoppm -r 20 -f " + std::to_string(page) + " -l " +
                               std::to_string(page) + " -singlefile " + testing::ShellQuoted(file) +
                               " " + testing::ShellQuoted(prefix));
        std::ifstream image(prefix.string() + ".ppm", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(image), {});
    }

    bool AsksReaders(const fs::path& file) {
        TWideFileStream opened(file.u16string(), TWideFileStream::kModeRead);
        TSmartPDFReader reader(opened);
        TSmartPDFDocument document(reader);
        return document.NeedAppearances();
    }

    fs::path scratch_;
};

TEST_F(FormLooksCorpus, AFormBesideOneLeftToTheReaderLooksAsAlone) {
    const std::vector<FormFile> forms = CorpusForms(testing::CorpusFolder());
    std::vector<FormFile> asking;
    std::vector<FormFile> own;
    for (const FormFile& form : forms) {
        (form.leftToReader ? asking : own).push_back(form);
    }
    ASSERT_FALSE(asking.empty());
    const fs::path output = scratch_ / "joined.pdf";
    int compared = 0;
    for (size_t i = 0; i < own.size(); i += kStep) {
        const FormFile& form = own[i];
        const FormFile& partner = asking[i % asking.size()];
        std::vector<std::string> alone;
        for (int page = 1; page <= std::min(form.pages, kComparedPages); ++page) {
            alone.push_back(Render(form.path, page));
        }
        for (bool formFirst : {true, false}) {
            SCOPED_TRACE(form.path.filename().string() + (formFirst ? " before " : " after ") +
                         partner.path.filename().string());
            TPdfLibraryEx library;
            ASSERT_TRUE(formFirst ? library.JoinFiles(form.path.string(), partner.path.string(),
                                                      output.string())
                                  : library.JoinFiles(partner.path.string(), form.path.string(),
                                                      output.string()));
            // A value the fonts cannot write is left to readers, who then draw every field. With
            // fields on one side only, that side's form stays as it is.
            const bool asks = AsksReaders(output);
            if (form.hasFields && partner.hasFields) {
                EXPECT_EQ(asks, !library.UndrawnFields.empty());
            }
            if (asks) {
                continue;
            }
            const int first = formFirst ? 1 : partner.pages + 1;
            for (size_t page = 0; page < alone.size(); ++page) {
                // Poppler cannot draw some damaged pages alone, which the join's copy repairs.
                if (!alone[page].empty()) {
                    EXPECT_TRUE(Render(output, first + static_cast<int>(page)) == alone[page])
                        << "page " << page + 1 << " looks different";
                }
            }
            ++compared;
        }
    }
    // Half the pairs at least: the rest keep their flag for a value no font of theirs can write.
    EXPECT_GT(compared, static_cast<int>(own.size() / kStep) / 2);
}

}  // namespace
}  // namespace foldant
