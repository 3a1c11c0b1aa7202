/*
 * Checks that each engine call returns one TEngineResult: whether output was written, the call's
 * failure, one refusal per joined item and the output page count, with the facade's members
 * repeating the last call. A file the engine cannot open or create is raised as a PdfError
 * instead. The fixture gives each test a fresh folder under the system temp directory, writes
 * inputs into it and removes it afterwards. ErrorOf turns a raised PdfError into a value so that
 * its path, role and error class can be compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "pdf/io/pdf_error.h"
#include "pdf/io/wide_file_stream.h"
#include "pdf/pdf_library.h"
#include "tests/pdf/pdf_builder.h"

// Each call of the engine answers one result; a file it cannot open or create is an error that
// names the file, its role in the call and the system's error class.

namespace foldant {
namespace {

namespace fs = std::filesystem;
using platform::ErrorClass;
using testing_pdf::SimpleDocument;

class EngineResult : public ::testing::Test {
  protected:
    EngineResult()
        : folder_(fs::temp_directory_path() /
                  ("foldant-engine-result-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(folder_);
    }
    ~EngineResult() override {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return File(name);
    }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }

    // The error the call raises, or none.
    template <class Call>
    static std::optional<PdfError> ErrorOf(Call call) {
        // Only PdfError is caught; any other exception leaves ErrorOf and fails the test.
        try {
            call();
        } catch (const PdfError& error) {
            return error;
        }
        return std::nullopt;
    }

    fs::path folder_;
};

TEST_F(EngineResult, JoinSaysWhatWasWrittenAndWhyEachItemWasLeftOut) {
    const std::string first = Write("first.pdf", SimpleDocument(2));
    const std::string one = Write("one.pdf", SimpleDocument(1));
    const std::string text = Write("text.pdf", "no PDF here");
    TPdfLibraryEx engine;
    // The items are a valid file, a missing one, a non-PDF and the valid file again, so a repeated
    // item is joined a second time rather than refused.
    const TEngineResult result =
        engine.Join(first, {one, File("missing.pdf"), text, one}, File("out.pdf"));
    EXPECT_TRUE(result.Written);
    EXPECT_EQ(result.Failure, kNoRefusal);
    EXPECT_EQ(result.ItemRefusals,
              (std::vector<Refusal>{kNoRefusal, kNotOpened, kNotReadable, kNoRefusal}));
    // 2 pages of the first input plus 1 for each of the two accepted copies of one.pdf.
    EXPECT_EQ(result.OutputPages, 4);
    // Joined takes an item index and mirrors ItemRefusals: item 0 has no refusal, item 1 was not
    // opened, and 4 lies past the four items.
    EXPECT_TRUE(result.Joined(0));
    EXPECT_FALSE(result.Joined(1));
    EXPECT_FALSE(result.Joined(4));
    // The facade's members tell the same of the last call.
    EXPECT_EQ(engine.FailureCode, kNoRefusal);
    EXPECT_EQ(engine.ItemRefusals, result.ItemRefusals);
    EXPECT_EQ(engine.OutputPages, 4);
}

TEST_F(EngineResult, JoinOfNothingJoinableWritesNothingAndNamesTheLastRefusal) {
    const std::string first = Write("first.pdf", SimpleDocument(1));
    const std::string text = Write("text.pdf", "no PDF here");
    TPdfLibraryEx engine;
    // The text item is refused as unreadable and the missing one as not opened; with nothing
    // joined, Failure reports the later of the two.
    const TEngineResult result = engine.Join(first, {text, File("missing.pdf")}, File("out.pdf"));
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(result.Failure, kNotOpened);
    EXPECT_EQ(result.OutputPages, 0);
    EXPECT_EQ(engine.FailureCode, kNotOpened);
    // With nothing written, even the first item counts as not joined.
    EXPECT_FALSE(result.Joined(0));
}

TEST_F(EngineResult, CompactAndEncryptedCopiesSayWhyNot) {
    const std::string source = Write("source.pdf", SimpleDocument(3));
    TPdfLibraryEx engine;
    const TEngineResult compact = engine.CompactCopy(source, File("compact.pdf"));
    EXPECT_TRUE(compact.Written);
    EXPECT_EQ(compact.OutputPages, 3);

    const TEngineResult encrypted = engine.Encrypt(source, File("encrypted.pdf"), 15, 15, 1);
    EXPECT_TRUE(encrypted.Written);
    // An input that is already encrypted is refused with kEncrypted, and CompactCopy refuses it
    // the same way below.
    const TEngineResult again = engine.Encrypt(File("encrypted.pdf"), File("twice.pdf"), 15, 15, 1);
    EXPECT_FALSE(again.Written);
    EXPECT_EQ(again.Failure, kEncrypted);
    EXPECT_EQ(engine.FailureCode, kEncrypted);
    EXPECT_EQ(engine.CompactCopy(File("encrypted.pdf"), File("compact2.pdf")).Failure, kEncrypted);
}

TEST_F(EngineResult, ErrorsNameTheFileItsRoleAndTheErrorClass) {
    const std::string first = Write("first.pdf", SimpleDocument(1));
    TPdfLibraryEx engine;

    const auto missingFirst =
        ErrorOf([&] { engine.Join(File("gone.pdf"), {first}, File("o.pdf")); });
    ASSERT_TRUE(missingFirst);
    // The message text stays generic; the file, its role and the class come from the accessors.
    EXPECT_STREQ(missingFirst->what(), "Error");
    EXPECT_EQ(missingFirst->Path(), File("gone.pdf"));
    EXPECT_EQ(missingFirst->Role(), TFileRole::FirstInput);
    EXPECT_EQ(missingFirst->Class(), ErrorClass::FileNotFound);

    // The parent folder is never created, so the output cannot be made and the class is
    // PathNotFound rather than FileNotFound.
    const std::string unreachable = File("no-folder") + "/out.pdf";
    const auto output = ErrorOf([&] { engine.Join(first, {first}, unreachable); });
    ASSERT_TRUE(output);
    EXPECT_EQ(output->Role(), TFileRole::Output);
    EXPECT_EQ(output->Path(), unreachable);
    EXPECT_EQ(output->Class(), ErrorClass::PathNotFound);

    // With JoinFiles, a missing second file is reported in the Item role.
    const auto item = ErrorOf([&] { engine.JoinFiles(first, File("gone.pdf"), File("o.pdf")); });
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Role(), TFileRole::Item);

    // Encrypt's source is reported as FirstInput, the same role as Join's first file.
    const auto source = ErrorOf([&] { engine.Encrypt(File("gone.pdf"), File("e.pdf"), 0, 0, 1); });
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Role(), TFileRole::FirstInput);
    EXPECT_EQ(source->Class(), ErrorClass::FileNotFound);
}

TEST_F(EngineResult, FileStreamTakesThePlatformsOpenModes) {
    const std::string path = Write("file.bin", "old content");
    {
        // kCreate empties the existing file, so its size starts at 0.
        TWideFileStream created(fs::path(path).u16string(), TWideFileStream::kCreate);
        EXPECT_EQ(created.Size(), 0);
        EXPECT_EQ(created.Write("new", 3), 3);
        EXPECT_TRUE(created.Close());
    }
    // A default TOpenMode opens for reading, as the reads below show.
    TWideFileStream read(fs::path(path).u16string(), TOpenMode{});
    char bytes[4] = {};
    // Asking for 4 bytes yields 3 because the file holds only "new".
    EXPECT_EQ(read.Read(bytes, 4), 3);
    EXPECT_EQ(std::string(bytes, 3), "new");
    // Reading lets nobody write.
    EXPECT_EQ(read.Write("x", 1), 0);

    const auto error = ErrorOf([&] {
        // The third argument is the role the raised error reports.
        TWideFileStream(fs::path(File("gone.bin")).u16string(), TWideFileStream::kRead,
                        TFileRole::Item);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Role(), TFileRole::Item);
    EXPECT_EQ(error->Class(), ErrorClass::FileNotFound);
}

}  // namespace
}  // namespace foldant
