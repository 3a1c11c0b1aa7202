/*
 * Test helpers for the merge tests. They provide a temporary folder that writes and names files
 * and removes itself afterwards, whole-file reads, a page count taken through the library's own
 * reader, and a small document whose trailer names an encryption dictionary.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "pdf/io/wide_file_stream.h"
#include "pdf/read/page_tree.h"
#include "pdf/read/smart_pdf_reader.h"
#include "tests/pdf/pdf_builder.h"

namespace foldant::testing_merge {

namespace fs = std::filesystem;

// A private folder for one test's files, removed afterwards.
class ScratchFolder {
  public:
    // The folder name takes a random_device number so that separate tests get separate folders.
    ScratchFolder()
        : path_(fs::temp_directory_path() /
                ("foldant-merge-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload keeps a removal failure from throwing out of the destructor.
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return File(name);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline int32_t PagesOf(const fs::path& path) {
    TWideFileStream file(path.u16string(), TWideFileStream::kModeRead);
    TSmartPDFReader reader(file);
    // Returns -1 when the reader reports a FailureCode, a value no page count can take.
    return reader.FailureCode == 0 ? CountPages(reader) : -1;
}

// A file whose trailer names an encryption dictionary.
inline std::string EncryptedDocument() {
    testing_pdf::PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The pages have no content, and the trailer's /Encrypt entry naming object 4 is what marks
    // the file as encrypted.
    pdf.Object(4, "<< /Filter /Standard /V 1 /R 2 /P -4 >>");
    pdf.Finish("/Root 1 0 R /Encrypt 4 0 R");
    return pdf.Text();
}

}  // namespace foldant::testing_merge
