/*
 * Decodes LZW data. Decode pulls codes most significant bit first through ReadCode, rebuilds the
 * string table as it goes, and appends each decoded entry through Emit, which caps the output
 * size. LZWDecode runs a new decompressor over the bytes and then, for predictor 2 only, adds back
 * each byte's left neighbour.
 */
#include "pdf/filters/lzw.h"

#include <stdexcept>

#include "pdf/filters/pdf_filters.h"

namespace foldant {

int TPDFLZWDecompressor::ReadCode() {
    // Decode appends three zero bytes, so the three-byte read below stays in bounds up to the last
    // real code.
    if (bytePos_ + 2 >= input_.size()) {
        return kEndCode;
    }
    const auto byte = [this](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(input_[i]));
    };
    // With width 9 and bitPos_ 0 the code is window >> 15 masked to 9 bits; bitPos_ then becomes
    // 9, so bytePos_ moves on one and bitPos_ is left at 1. Widths up to 12 with bitPos_ up to 7
    // always fit in 24 bits.
    const uint32_t window = byte(bytePos_) << 16 | byte(bytePos_ + 1) << 8 | byte(bytePos_ + 2);
    const int code = static_cast<int>((window >> (24 - bitPos_ - width_)) & ((1u << width_) - 1));
    bitPos_ += width_;
    bytePos_ += static_cast<size_t>(bitPos_ / 8);
    bitPos_ %= 8;
    return code;
}

void TPDFLZWDecompressor::Emit(const std::string& entry) {
    // Decode catches this, so the output ends at the last whole entry that fit.
    if (output_.size() + entry.size() > kMaxDecodedSize) {
        throw std::length_error("decoded data too large");
    }
    output_ += entry;
}

std::string TPDFLZWDecompressor::Decode(const std::string& bytes) {
    input_ = bytes;
    input_.append(3, '\0');
    for (int i = 0; i < 256; ++i) {
        table_[static_cast<size_t>(i)] = std::string(1, static_cast<char>(i));
    }
    growthCode_ = GrowthCode();
    try {
        int code = ReadCode();
        if (code == kClearCode) {
            code = ReadCode();
        }
        // The first code only outputs its entry, since no previous entry exists to extend.
        if (code != kEndCode) {
            Emit(table_[static_cast<size_t>(code)]);
        }
        int previous = code;
        while (code != kEndCode) {
            code = ReadCode();
            if (code == kEndCode) {
                break;
            }
            if (code == kClearCode) {
                width_ = kInitialWidth;
                nextCode_ = 257;
                growthCode_ = GrowthCode();
                continue;
            }
            const std::string& before = table_[static_cast<size_t>(previous)];
            // A known code adds the previous entry plus this entry's first byte; an empty slot
            // adds nothing.
            if (code < nextCode_) {
                const std::string& entry = table_[static_cast<size_t>(code)];
                Emit(entry);
                if (!entry.empty()) {
                    table_[static_cast<size_t>(nextCode_)] = before + entry[0];
                }
            } else {
                // A code not yet in the table is taken as the previous entry plus its own first
                // byte.
                std::string entry = before;
                if (!before.empty()) {
                    entry += before[0];
                }
                Emit(entry);
                table_[static_cast<size_t>(nextCode_)] = std::move(entry);
            }
            if (nextCode_ == growthCode_ && width_ < 12) {
                ++width_;
                growthCode_ = GrowthCode();
            }
            // Once the table is full, nextCode_ stays on the last slot, which later codes
            // overwrite.
            if (nextCode_ < kTableSize - 1) {
                ++nextCode_;
            }
            previous = code;
        }
    } catch (const std::length_error&) {
    }
    return std::move(output_);
}

std::string LZWDecode(const std::string& bytes, const TPDFLZWParms* parms, bool earlyChange) {
    std::string data = TPDFLZWDecompressor(earlyChange).Decode(bytes);
    if (parms == nullptr || parms->Predictor != 2) {
        return data;
    }
    const int64_t rowLength = int64_t{parms->Columns} * parms->Colors;
    if (parms->Columns < 1 || parms->Colors < 1 || rowLength > static_cast<int64_t>(data.size())) {
        return data;
    }
    const auto row = static_cast<size_t>(rowLength);
    const auto colors = static_cast<size_t>(parms->Colors);
    // With 3 colors, bytes 10 and 5 at offsets 0 and 3 give 15 at offset 3, wrapping modulo 256. A
    // trailing partial row is left as is.
    for (size_t start = 0; start + row <= data.size(); start += row) {
        for (size_t x = colors; x < row; ++x) {
            data[start + x] = static_cast<char>(data[start + x] + data[start + x - colors]);
        }
    }
    return data;
}

}  // namespace foldant
