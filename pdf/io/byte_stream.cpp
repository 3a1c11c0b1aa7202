/*
 * Reads a range of a stream into a string, first taking a view the stream can show from memory and
 * otherwise doing a copying read. Also implements an in-memory stream over a growable string,
 * whose position may lie past its end.
 */
#include "pdf/io/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace foldant {

std::string ReadBytesAt(TByteStream& stream, int64_t position, int64_t count) {
    std::string bytes;
    ReadBytesInto(stream, position, count, bytes);
    return bytes;
}

void ReadBytesInto(TByteStream& stream, int64_t position, int64_t count, std::string& into) {
    const int64_t size = stream.Size();
    // A failed seek or a position at or past the end clears `into`.
    if (count < 1 || position < 0 || position >= size || stream.Seek(position) != position) {
        into.clear();
        return;
    }
    count = std::min(count, size - position);
    if (const std::string_view view = stream.ReadView(count); !view.empty()) {
        into.assign(view);
        return;
    }
    // Growing from the bytes it already holds, the buffer clears only what it did not have.
    into.resize(static_cast<size_t>(count));
    // A short read shrinks the string to the bytes that came; a negative result leaves it empty.
    into.resize(static_cast<size_t>(std::max<int64_t>(0, stream.Read(into.data(), count))));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // With the position past the end, nothing is available and nothing is read.
    int64_t available = std::max<int64_t>(0, Size() - position_);
    int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) {
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    }
    position_ += n;
    return n;
}

std::string_view TMemoryStream::ReadView(int64_t count) {
    if (count <= 0 || position_ < 0 || count > Size() - position_) {
        return {};
    }
    const std::string_view view(bytes_.data() + position_, static_cast<size_t>(count));
    position_ += count;
    return view;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) {
        return 0;
    }
    // Writing past the end grows the string, and any gap left by seeking beyond the end becomes
    // zero bytes.
    if (position_ + count > Size()) {
        bytes_.resize(static_cast<size_t>(position_ + count));
    }
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t position) {
    if (position < 0) {
        return -1;
    }
    position_ = position;
    return position_;
}

bool TMemoryStream::SetSize(int64_t size) {
    if (size < 0) {
        return false;
    }
    bytes_.resize(static_cast<size_t>(size));
    // The position is pulled back inside a shrunken stream.
    position_ = std::min(position_, size);
    return true;
}

}  // namespace foldant
