// Every program of Foldant tells its release in its version resource, as Windows shows it and as
// install mode reads the suite's programs: the programs of the build, the stripped ones that go
// into the setup, and the setup itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/pe_version.h"

namespace foldant {
namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"foldant", "foldant-pdf", "foldant-script", "foldant-host",
                                 "foldant-service"};

std::optional<std::string> VersionOf(const fs::path& program) {
    return platform::ReadFileVersionText(program.string());
}

TEST(ProgramVersions, EveryProgramCarriesTheProductVersion) {
    const fs::path bin = fs::path(FOLDANT_BINARY_DIR) / "bin";
    for (const char* program : kPrograms) {
        EXPECT_EQ(VersionOf(bin / (std::string(program) + ".exe")), FOLDANT_PRODUCT_VERSION)
            << program;
    }
}

TEST(ProgramVersions, TheSetupAndTheProgramsInItCarryTheProductVersion) {
    const fs::path setup = fs::path(FOLDANT_BINARY_DIR) / "bin" / "foldant-setup.exe";
    if (!fs::exists(setup)) {
        GTEST_SKIP() << "no foldant-setup.exe: makensis is not installed";
    }
    EXPECT_EQ(VersionOf(setup), FOLDANT_PRODUCT_VERSION);
    const fs::path staged = fs::path(FOLDANT_BINARY_DIR) / "installer" / "programs";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(staged)) {
        EXPECT_EQ(VersionOf(entry.path()), FOLDANT_PRODUCT_VERSION) << entry.path();
        ++count;
    }
    EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace foldant
