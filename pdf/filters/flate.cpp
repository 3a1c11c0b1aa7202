#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "pdf/filters/pdf_filters.h"

namespace foldant {

std::string FlateDecode(const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return {};
    }
    const size_t step = std::max<size_t>(8192, (bytes.size() + 255) / 256 * 256);
    std::string out(step, '\0');
    size_t produced = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(bytes.size(), UINT32_MAX));
    bool failed = false;
    while (true) {
        if (produced == out.size()) {
            if (out.size() >= kMaxDecodedSize) {
                break;
            }
            out.resize(std::min(out.size() + step, kMaxDecodedSize));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        const uInt before = z.avail_out;
        const int result = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        if (result == Z_STREAM_END || result == Z_NEED_DICT || result == Z_DATA_ERROR) {
            break;
        }
        if (result == Z_STREAM_ERROR || result == Z_MEM_ERROR) {
            failed = true;
            break;
        }
        // Output room left over means the input is used up (a truncated stream).
        if (z.avail_out != 0) {
            break;
        }
    }
    inflateEnd(&z);
    if (failed) {
        return {};
    }
    out.resize(produced);
    return out;
}

std::string FlateDecodeWithPredictor(const std::string& bytes, const TPDFFlateParms& parms) {
    return UndoPredictor(FlateDecode(bytes), parms);
}

namespace {

constexpr int kMinWindowBits = 9;
constexpr int kMaxWindowBits = 15;

// A compressor kept per thread, level and window size and reset between uses: setting one up
// allocates and clears a quarter megabyte, which a file of many small streams would otherwise
// pay per stream. A reset compressor writes exactly what a new one writes.
class Deflater {
  public:
    Deflater(int level, int windowBits)
        : ready_(deflateInit2(&z_, level, Z_DEFLATED, windowBits, MemoryLevel(windowBits),
                              Z_DEFAULT_STRATEGY) == Z_OK) {}
    ~Deflater() {
        if (ready_) {
            deflateEnd(&z_);
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::string Encode(const std::string& bytes) {
        if (!ready_ || deflateReset(&z_) != Z_OK) {
            return {};
        }
        std::string out(deflateBound(&z_, static_cast<uLong>(bytes.size())), '\0');
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z_.avail_in = static_cast<uInt>(bytes.size());
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&z_, Z_FINISH) != Z_STREAM_END) {
            return {};
        }
        out.resize(out.size() - z_.avail_out);
        return out;
    }

  private:
    // The hash table shrinks with the window: a reset clears it, and for a stream of a few
    // hundred bytes clearing the full table cost more than compressing.
    static int MemoryLevel(int windowBits) { return std::max(1, windowBits - kMaxWindowBits + 8); }

    z_stream z_{};
    bool ready_;
};

// The smallest window that still reaches back over the whole of `size` bytes, so a short
// stream loses no match to its window and the compressor has far less to clear.
int WindowBitsFor(size_t size) {
    int bits = kMinWindowBits;
    while (bits < kMaxWindowBits && (size_t{1} << bits) < size) {
        ++bits;
    }
    return bits;
}

}  // namespace

std::string FlateEncode(const std::string& bytes, int level) {
    constexpr int kLevels = 11;
    constexpr int kWindows = kMaxWindowBits - kMinWindowBits + 1;
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION) {
        return {};
    }
    const int windowBits = WindowBitsFor(bytes.size());
    thread_local std::array<std::unique_ptr<Deflater>, kLevels * kWindows> deflaters;
    std::unique_ptr<Deflater>& deflater =
        deflaters[static_cast<size_t>((level + 1) * kWindows + windowBits - kMinWindowBits)];
    if (!deflater) {
        deflater = std::make_unique<Deflater>(level, windowBits);
    }
    return deflater->Encode(bytes);
}

}  // namespace foldant
