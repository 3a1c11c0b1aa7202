#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pdf/io/byte_stream.h"
#include "pdf/io/pdf_error.h"
#include "platform/file_stream.h"

namespace foldant {

// How a file stream opens its file, in the platform's own terms.
struct TOpenMode {
    platform::FileAccess Access = platform::FileAccess::Read;
    platform::FileShare Share = platform::FileShare::Read;
    platform::FileCreation Creation = platform::FileCreation::OpenExisting;
};

// A file opened by a wide-character path. Raises PdfError ("Error", with the path and the
// system's error class) when the file cannot be opened.
class TWideFileStream : public TByteStream {
  public:
    // Reads and lets others read only.
    static constexpr TOpenMode kRead{};
    // Creates or truncates for reading and writing and lets nobody else in.
    static constexpr TOpenMode kCreate{platform::FileAccess::ReadWrite, platform::FileShare::None,
                                       platform::FileCreation::CreateAlways};
    // The same two as the numbers callers of the engine know: mode 32 is kRead, mode 65535
    // kCreate. Other numbers combine an access in the low two bits with a sharing in bits 4 to 7.
    static constexpr uint32_t kModeRead = 32;
    static constexpr uint32_t kModeCreate = 65535;

    // `role`: what the file is to the engine call that opens it, told by the error.
    TWideFileStream(const std::u16string& path, TOpenMode mode,
                    TFileRole role = TFileRole::Unknown);
    // Also raises PdfError when the number is no valid mode.
    TWideFileStream(const std::u16string& path, uint32_t mode);
    ~TWideFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t position) override;
    int64_t Position() override;
    int64_t Size() override;
    bool SetSize(int64_t size) override;
    // Closes the file; false when the system did not keep every byte written. Every later
    // operation fails.
    bool Close();

  private:
    std::unique_ptr<platform::FileStream> file_;
};

}  // namespace foldant
