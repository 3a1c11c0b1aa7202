#pragma once

// The shared corpus of real PDF files lies beside the checkout, in ../shared/corpus (see the
// README). A checkout without it skips the tests that need it and says why. Every test reaches
// the corpus through these functions, so FOLDANT_CORPUS_DIR in the environment moves it, or
// hides it when it names a folder without a corpus, for every test at once.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace foldant::testing {

// Whether this build runs under AddressSanitizer, where the corpus-wide tests take a sample of
// the files so the run stays within CI's time.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

inline std::filesystem::path CorpusFolder() {
    const char* moved = std::getenv("FOLDANT_CORPUS_DIR");
    return moved != nullptr && *moved != '\0' ? std::filesystem::path(moved)
                                              : std::filesystem::path(FOLDANT_CORPUS_DIR);
}

inline std::filesystem::path CorpusManifest() {
    return CorpusFolder() / "MANIFEST.tsv";
}

// A file of the corpus by its name in the manifest.
inline std::filesystem::path CorpusPdf(const std::string& name) {
    return CorpusFolder() / "pdf" / name;
}

inline bool CorpusAvailable() {
    std::error_code error;
    return std::filesystem::exists(CorpusManifest(), error);
}

inline std::string CorpusMissing() {
    return "skipped: the PDF corpus is not at " + CorpusFolder().string() + " (see the README)";
}

}  // namespace foldant::testing
