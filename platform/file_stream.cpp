#include "platform/file_stream.h"

#include "platform/windows1252.h"

namespace foldant::platform {

// Both systems open by UTF-8 path; the conversion from either kind of path is the same.
std::unique_ptr<FileStream> FileStream::Open(const std::string& ansiPath, FileAccess access,
                                             FileShare share, FileCreation creation,
                                             OthersLocks othersLocks) {
    return OpenUtf8(AnsiToUtf8(ansiPath), access, share, creation, othersLocks);
}

std::unique_ptr<FileStream> FileStream::Open(const std::u16string& widePath, FileAccess access,
                                             FileShare share, FileCreation creation,
                                             OthersLocks othersLocks) {
    return OpenUtf8(Utf16ToUtf8(widePath), access, share, creation, othersLocks);
}

}  // namespace foldant::platform
