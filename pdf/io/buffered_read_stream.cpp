/*
 * Reads a source stream through one reusable window. Read and ReadView serve from the window when
 * the requested range lies wholly inside it, and refill it from the current position otherwise.
 * Read sends requests of half a window or more straight to the source. Seek only moves the
 * position; the source is sought when the window is filled.
 */
#include "pdf/io/buffered_read_stream.h"

#include <algorithm>
#include <cstring>

namespace foldant {

TBufferedReadStream::TBufferedReadStream(TByteStream& source)
    : source_(source), size_(std::max<int64_t>(source.Size(), 0)) {}

// The window is emptied first, so a failed seek or read leaves nothing stale to serve; false when
// no byte came.
bool TBufferedReadStream::Fill(int64_t position) {
    if (window_ == nullptr) {
        window_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(kWindowSize));
    }
    windowStart_ = position;
    windowLength_ = 0;
    if (source_.Seek(position) != position) {
        return false;
    }
    // Never reads past the size taken at construction.
    const int64_t got = source_.Read(window_.get(), std::min(kWindowSize, size_ - position));
    windowLength_ = std::max<int64_t>(got, 0);
    return windowLength_ > 0;
}

int64_t TBufferedReadStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ >= size_) {
        return 0;
    }
    count = std::min(count, size_ - position_);
    const int64_t windowEnd = windowStart_ + windowLength_;
    const bool inWindow = position_ >= windowStart_ && position_ + count <= windowEnd;
    if (!inWindow && count >= kWindowSize / 2) {
        if (source_.Seek(position_) != position_) {
            return 0;
        }
        const int64_t got = source_.Read(buffer, count);
        position_ += std::max<int64_t>(got, 0);
        return got;
    }
    // After a refill that came up short, the read returns only what the window holds.
    if (!inWindow && (!Fill(position_) || windowLength_ < count)) {
        count = std::min(count, windowLength_);
        if (count <= 0) {
            return 0;
        }
    }
    std::memcpy(buffer, window_.get() + (position_ - windowStart_), static_cast<size_t>(count));
    position_ += count;
    return count;
}

std::string_view TBufferedReadStream::ReadView(int64_t count) {
    // An empty view here leaves the position unchanged for the caller to fall back on Read.
    if (count <= 0 || count >= kWindowSize / 2 || count > size_ - position_) {
        return {};
    }
    const bool inWindow =
        position_ >= windowStart_ && position_ + count <= windowStart_ + windowLength_;
    if (!inWindow && (!Fill(position_) || windowLength_ < count)) {
        return {};
    }
    const std::string_view view(window_.get() + (position_ - windowStart_),
                                static_cast<size_t>(count));
    position_ += count;
    return view;
}

int64_t TBufferedReadStream::Write(const void*, int64_t) {
    return 0;
}

int64_t TBufferedReadStream::Seek(int64_t position) {
    if (position < 0) {
        return -1;
    }
    position_ = position;
    return position_;
}

bool TBufferedReadStream::SetSize(int64_t) {
    return false;
}

}  // namespace foldant
