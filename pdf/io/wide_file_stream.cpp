/*
 * Wraps a platform file stream behind the byte stream interface. A failure to open becomes a
 * PdfError carrying the path converted by Utf16ToAnsi, the system's error class and the file's
 * role. A numeric mode is decoded into access, sharing and creation first. Every other operation
 * passes straight to the platform file.
 */
#include "pdf/io/wide_file_stream.h"

#include "pdf/io/pdf_error.h"
#include "platform/file_stream.h"
#include "platform/os_error.h"
#include "platform/windows1252.h"

namespace foldant {

namespace {

// Bits 0-1 pick access (0 read, 1 write, 2 both) and bits 4-7 sharing (0 or 1 none, 2 read, 3
// write, 4 both). Any bit outside 0xF3, an access of 3 or a sharing above 4 throws, and creation
// is always open-existing: 32 is 0x20, read with read sharing, the same as kRead.
TOpenMode DecodeMode(uint32_t mode) {
    using platform::FileAccess;
    using platform::FileCreation;
    using platform::FileShare;
    // Checked before the mask, since 65535 sets bits outside 0xF3.
    if (mode == TWideFileStream::kModeCreate) {
        return TWideFileStream::kCreate;
    }
    if ((mode & ~0xF3u) != 0) {
        throw PdfError();
    }
    TOpenMode result{FileAccess::Read, FileShare::None, FileCreation::OpenExisting};
    switch (mode & 3) {
        case 0:
            result.Access = FileAccess::Read;
            break;
        case 1:
            result.Access = FileAccess::Write;
            break;
        case 2:
            result.Access = FileAccess::ReadWrite;
            break;
        default:
            throw PdfError();
    }
    switch ((mode >> 4) & 15) {
        case 0:
        case 1:
            result.Share = FileShare::None;
            break;
        case 2:
            result.Share = FileShare::Read;
            break;
        case 3:
            result.Share = FileShare::Write;
            break;
        case 4:
            result.Share = FileShare::ReadWrite;
            break;
        default:
            throw PdfError();
    }
    return result;
}

}  // namespace

TWideFileStream::TWideFileStream(const std::u16string& path, TOpenMode mode, TFileRole role) {
    try {
        file_ = platform::FileStream::Open(path, mode.Access, mode.Share, mode.Creation);
    } catch (const platform::OsError& error) {
        throw PdfError(Utf16ToAnsi(path), error.Class(), role);
    } catch (const std::exception&) {
        throw PdfError(Utf16ToAnsi(path), platform::ErrorClass::Other, role);
    }
}

// A bad mode throws before any file is touched, with no path or role.
TWideFileStream::TWideFileStream(const std::u16string& path, uint32_t mode)
    : TWideFileStream(path, DecodeMode(mode)) {}

TWideFileStream::~TWideFileStream() = default;

int64_t TWideFileStream::Read(void* buffer, int64_t count) {
    return file_->Read(buffer, count);
}

int64_t TWideFileStream::Write(const void* buffer, int64_t count) {
    return file_->Write(buffer, count);
}

int64_t TWideFileStream::Seek(int64_t position) {
    return file_->Seek(position, platform::SeekOrigin::Begin);
}

int64_t TWideFileStream::Position() {
    return file_->Position();
}

int64_t TWideFileStream::Size() {
    return file_->Size();
}

bool TWideFileStream::SetSize(int64_t size) {
    return file_->SetSize(size);
}

bool TWideFileStream::Close() {
    return file_->Close();
}

}  // namespace foldant
