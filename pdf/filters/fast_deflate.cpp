#include "pdf/filters/fast_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pdf/filters/pdf_filters.h"
#include "pdf/filters/prefix_code.h"

namespace foldant {

namespace {

constexpr size_t kWindow = 32768;
constexpr size_t kMinMatch = 4;
constexpr size_t kMaxMatch = 258;
// Matches up to this length have every position inside them remembered for later matches;
// longer ones only their last, which keeps long runs cheap.
constexpr size_t kInsertedMatch = 16;
constexpr int kMaxLengthCodeBits = 7;
// Symbols per block: enough to pay for a block's code tables, few enough to follow changes in
// the data.
constexpr size_t kBlockSymbols = 16384;
// Codes 286 and 287 are never used but take part in the fixed code's layout.
constexpr int kLiteralCodes = 288;
constexpr int kDistanceCodes = 30;
constexpr int kLengthCodes = 19;
constexpr int kEndOfBlock = 256;
constexpr size_t kLongestStored = 65535;
// Positions are kept in 32 bits; larger inputs go to zlib.
constexpr size_t kLargestInput = size_t{1} << 31;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code-length code.
constexpr std::array<uint8_t, kLengthCodes> kLengthCodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Tables {
    // Length code (0 to 28) of each match length 3 to 258.
    std::array<uint8_t, kMaxMatch + 1> lengthCode{};
    // Distance code of distance-1 below 256, then of (distance-1) >> 7.
    std::array<uint8_t, 512> distanceCode{};
};

constexpr Tables MakeTables() {
    Tables tables;
    for (uint8_t code = 0; code < kLengthBase.size(); ++code) {
        const size_t next = size_t{code} + 1;
        const size_t last = next < kLengthBase.size() ? kLengthBase[next] - 1u : kMaxMatch;
        for (size_t length = kLengthBase[code]; length <= last; ++length) {
            tables.lengthCode[length] = code;
        }
    }
    for (uint8_t code = 0; code < kDistanceBase.size(); ++code) {
        const size_t first = kDistanceBase[code] - 1u;
        if (first < 256) {
            for (size_t d = first; d < first + (size_t{1} << kDistanceExtra[code]); ++d) {
                tables.distanceCode[d] = code;
            }
        } else {
            // From 256 on, every code covers whole steps of 128.
            const size_t steps = (size_t{1} << kDistanceExtra[code]) >> 7;
            for (size_t step = 0; step < steps; ++step) {
                tables.distanceCode[256 + (first >> 7) + step] = code;
            }
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

uint32_t Load32(const unsigned char* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint64_t Load64(const unsigned char* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// How many bytes at `earlier` and `later` agree, knowing the first kMinMatch do and counting to
// at most `longest`; compared eight at a time where that many remain.
size_t MatchLength(const unsigned char* earlier, const unsigned char* later, size_t longest) {
    size_t length = kMinMatch;
    while (length + 8 <= longest) {
        const uint64_t differ = Load64(earlier + length) ^ Load64(later + length);
        if (differ != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                       : std::countl_zero(differ);
            return length + static_cast<size_t>(bit / 8);
        }
        length += 8;
    }
    while (length < longest && earlier[length] == later[length]) {
        ++length;
    }
    return length;
}

uint8_t DistanceCodeOf(size_t distanceLess1) {
    return distanceLess1 < 256 ? kTables.distanceCode[distanceLess1]
                               : kTables.distanceCode[256 + (distanceLess1 >> 7)];
}

// A match or a literal as the parse found it: a literal is its byte; a match has the top bit
// set, its length in bits 16 to 24 and its distance less one below.
using Symbol = uint32_t;
constexpr Symbol kMatchBit = 0x80000000u;

Symbol MatchSymbol(size_t length, size_t distance) {
    return kMatchBit | static_cast<Symbol>(length << 16) | static_cast<Symbol>(distance - 1);
}

// Stores a word's eight bytes lowest first.
void StoreLittle64(char* at, uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &word, sizeof word);
    } else {
        for (int i = 0; i < 8; ++i) {
            at[i] = static_cast<char>(word >> (8 * i));
        }
    }
}

// Writes bits first to last, low bits first, into a string made large enough beforehand for
// all but the rare block that grows it. Each Put stores all eight bytes of pending bits at once
// and moves on by the whole bytes among them, which is cheaper than counting them out.
class BitWriter {
  public:
    explicit BitWriter(std::string& out, size_t at) : out_(out), at_(at) {}

    // Fewer than eight bits are pending between calls, so up to 56 fit at a time.
    void Put(uint64_t value, int count) {
        bits_ |= value << filled_;
        filled_ += count;
        Room(sizeof bits_);
        StoreLittle64(out_.data() + at_, bits_);
        at_ += static_cast<size_t>(filled_ >> 3);
        bits_ >>= filled_ & ~7;
        filled_ &= 7;
    }
    // Pads to a whole byte; the byte holding the last bits was stored already.
    void Align() {
        if (filled_ > 0) {
            ++at_;
        }
        bits_ = 0;
        filled_ = 0;
    }
    void Bytes(const unsigned char* data, size_t count) {
        Room(count);
        std::memcpy(out_.data() + at_, data, count);
        at_ += count;
    }
    size_t End() const { return at_; }

  private:
    void Room(size_t count) {
        if (at_ + count > out_.size()) {
            out_.resize(std::max(out_.size() * 2, at_ + count));
        }
    }

    std::string& out_;
    size_t at_;
    uint64_t bits_ = 0;
    int filled_ = 0;
};

using LiteralCode = TPrefixCode<kLiteralCodes>;
using DistanceCode = TPrefixCode<kDistanceCodes>;
using LengthCode = TPrefixCode<kLengthCodes>;

const LiteralCode& FixedLiterals() {
    static const LiteralCode code = [] {
        LiteralCode fixed;
        for (int symbol = 0; symbol < kLiteralCodes; ++symbol) {
            fixed.lengths[static_cast<size_t>(symbol)] = symbol < 144   ? 8
                                                         : symbol < 256 ? 9
                                                         : symbol < 280 ? 7
                                                                        : 8;
        }
        fixed.AssignBits();
        return fixed;
    }();
    return code;
}

const DistanceCode& FixedDistances() {
    static const DistanceCode code = [] {
        DistanceCode fixed;
        fixed.lengths.fill(5);
        fixed.AssignBits();
        return fixed;
    }();
    return code;
}

// One run-length coded entry of the lengths a dynamic block lists.
struct LengthEntry {
    uint8_t symbol;
    uint8_t extra;
};

// Collects the symbols of one block and writes it in the cheapest of the three forms.
class BlockWriter {
  public:
    // `size`: the bytes to come, so that a short input makes room for no more symbols than it
    // can have.
    BlockWriter(const unsigned char* data, size_t size, BitWriter& out)
        : data_(data),
          out_(out),
          symbols_(std::make_unique_for_overwrite<Symbol[]>(std::min(size + 1, kBlockSymbols))) {}

    // Where the parse puts the symbols of the block and counts how often each code occurs. It
    // keeps the number of symbols itself, so the count stays in a register while it runs.
    Symbol* Symbols() { return symbols_.get(); }
    uint32_t* LiteralCounts() { return literals_.data(); }
    uint32_t* DistanceCounts() { return distances_.data(); }

    // Writes the first `count` symbols, which stand for the bytes from `start` to `end`.
    void Flush(size_t count, size_t start, size_t end, bool last) {
        count_ = count;
        literals_[kEndOfBlock] = 1;
        LiteralCode literalCode;
        literalCode.Build(literals_, kMaxPrefixCodeBits);
        DistanceCode distanceCode;
        distanceCode.Build(distances_, kMaxPrefixCodeBits);

        const size_t literalCount = UsedCount(literalCode.lengths, 257);
        const size_t distanceCount = UsedCount(distanceCode.lengths, 1);
        std::vector<LengthEntry> entries =
            RunLengths(literalCode.lengths, literalCount, distanceCode.lengths, distanceCount);
        std::array<uint32_t, kLengthCodes> lengthFrequencies{};
        for (const LengthEntry& entry : entries) {
            ++lengthFrequencies[entry.symbol];
        }
        LengthCode lengthCode;
        lengthCode.Build(lengthFrequencies, kMaxLengthCodeBits);
        size_t lengthCodeCount = kLengthCodes;
        while (lengthCodeCount > 4 &&
               lengthCode.lengths[kLengthCodeOrder[lengthCodeCount - 1]] == 0) {
            --lengthCodeCount;
        }

        uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * lengthCodeCount;
        for (const LengthEntry& entry : entries) {
            dynamicBits += lengthCode.lengths[entry.symbol] + ExtraBitsOfLengthSymbol(entry.symbol);
        }
        dynamicBits += DataBits(literalCode, distanceCode);
        const uint64_t fixedBits = 3 + DataBits(FixedLiterals(), FixedDistances());
        const size_t storedBlocks =
            std::max<size_t>(1, (end - start + kLongestStored - 1) / kLongestStored);
        const uint64_t storedBits = (end - start) * 8 + storedBlocks * (3 + 7 + 32);

        if (storedBits <= dynamicBits && storedBits <= fixedBits) {
            WriteStored(start, end, last);
        } else if (fixedBits <= dynamicBits) {
            out_.Put(last ? 1 : 0, 1);
            out_.Put(1, 2);
            WriteData(FixedLiterals(), FixedDistances());
        } else {
            out_.Put(last ? 1 : 0, 1);
            out_.Put(2, 2);
            out_.Put(static_cast<uint32_t>(literalCount - 257), 5);
            out_.Put(static_cast<uint32_t>(distanceCount - 1), 5);
            out_.Put(static_cast<uint32_t>(lengthCodeCount - 4), 4);
            for (size_t i = 0; i < lengthCodeCount; ++i) {
                out_.Put(lengthCode.lengths[kLengthCodeOrder[i]], 3);
            }
            for (const LengthEntry& entry : entries) {
                out_.Put(lengthCode.bits[entry.symbol], lengthCode.lengths[entry.symbol]);
                if (const int extra = ExtraBitsOfLengthSymbol(entry.symbol); extra != 0) {
                    out_.Put(entry.extra, extra);
                }
            }
            WriteData(literalCode, distanceCode);
        }
        literals_.fill(0);
        distances_.fill(0);
    }

  private:
    static int ExtraBitsOfLengthSymbol(uint8_t symbol) {
        return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
    }

    template <size_t N>
    static size_t UsedCount(const std::array<uint8_t, N>& lengths, size_t least) {
        size_t count = N;
        while (count > least && lengths[count - 1] == 0) {
            --count;
        }
        return count;
    }

    // The lengths of both codes as one sequence, with runs coded as the format allows.
    static std::vector<LengthEntry> RunLengths(const std::array<uint8_t, kLiteralCodes>& literal,
                                               size_t literalCount,
                                               const std::array<uint8_t, kDistanceCodes>& distance,
                                               size_t distanceCount) {
        std::array<uint8_t, kLiteralCodes + kDistanceCodes> all{};
        std::copy_n(literal.begin(), literalCount, all.begin());
        std::copy_n(distance.begin(), distanceCount, all.begin() + literalCount);
        const size_t total = literalCount + distanceCount;
        std::vector<LengthEntry> entries;
        entries.reserve(total);
        size_t i = 0;
        while (i < total) {
            const uint8_t length = all[i];
            size_t run = 1;
            while (i + run < total && all[i + run] == length) {
                ++run;
            }
            i += run;
            if (length == 0) {
                while (run >= 11) {
                    const size_t taken = std::min<size_t>(run, 138);
                    entries.push_back({18, static_cast<uint8_t>(taken - 11)});
                    run -= taken;
                }
                if (run >= 3) {
                    entries.push_back({17, static_cast<uint8_t>(run - 3)});
                    run = 0;
                }
            } else {
                entries.push_back({length, 0});
                --run;
                while (run >= 3) {
                    const size_t taken = std::min<size_t>(run, 6);
                    entries.push_back({16, static_cast<uint8_t>(taken - 3)});
                    run -= taken;
                }
            }
            for (; run > 0; --run) {
                entries.push_back({length, 0});
            }
        }
        return entries;
    }

    uint64_t DataBits(const LiteralCode& literal, const DistanceCode& distance) const {
        uint64_t bits = 0;
        for (size_t symbol = 0; symbol < kLiteralCodes; ++symbol) {
            const uint32_t count = literals_[symbol];
            if (count != 0) {
                const uint32_t extra = symbol > 256 ? kLengthExtra[symbol - 257] : 0;
                bits += static_cast<uint64_t>(count) * (literal.lengths[symbol] + extra);
            }
        }
        for (size_t symbol = 0; symbol < kDistanceCodes; ++symbol) {
            bits += static_cast<uint64_t>(distances_[symbol]) *
                    (distance.lengths[symbol] + kDistanceExtra[symbol]);
        }
        return bits;
    }

    // A match goes out in one piece: its length's code and extra bits, then its distance's,
    // 48 bits at most.
    void WriteData(const LiteralCode& literal, const DistanceCode& distance) {
        for (size_t i = 0; i < count_; ++i) {
            const Symbol symbol = symbols_[i];
            if ((symbol & kMatchBit) == 0) {
                out_.Put(literal.bits[symbol], literal.lengths[symbol]);
                continue;
            }
            const size_t length = (symbol >> 16) & 0x1FF;
            const size_t distanceLess1 = symbol & 0xFFFF;
            const uint8_t lengthCode = kTables.lengthCode[length];
            const size_t lengthSymbol = 257u + lengthCode;
            uint64_t value = literal.bits[lengthSymbol];
            int count = literal.lengths[lengthSymbol];
            value |= static_cast<uint64_t>(length - kLengthBase[lengthCode]) << count;
            count += kLengthExtra[lengthCode];
            const uint8_t distanceCode = DistanceCodeOf(distanceLess1);
            value |= static_cast<uint64_t>(distance.bits[distanceCode]) << count;
            count += distance.lengths[distanceCode];
            value |= static_cast<uint64_t>(distanceLess1 + 1 - kDistanceBase[distanceCode])
                     << count;
            count += kDistanceExtra[distanceCode];
            out_.Put(value, count);
        }
        out_.Put(literal.bits[kEndOfBlock], literal.lengths[kEndOfBlock]);
    }

    void WriteStored(size_t start, size_t end, bool last) {
        do {
            const size_t count = std::min(end - start, kLongestStored);
            const bool final = last && start + count == end;
            out_.Put(final ? 1 : 0, 1);
            out_.Put(0, 2);
            out_.Align();
            const unsigned char header[4] = {static_cast<unsigned char>(count & 0xFF),
                                             static_cast<unsigned char>(count >> 8),
                                             static_cast<unsigned char>(~count & 0xFF),
                                             static_cast<unsigned char>((~count >> 8) & 0xFF)};
            out_.Bytes(header, sizeof header);
            out_.Bytes(data_ + start, count);
            start += count;
        } while (start < end);
    }

    const unsigned char* data_;
    BitWriter& out_;
    std::unique_ptr<Symbol[]> symbols_;
    size_t count_ = 0;
    std::array<uint32_t, kLiteralCodes> literals_{};
    std::array<uint32_t, kDistanceCodes> distances_{};
};

// At most 16 K entries: a table of 64 KB stays in the processor's second-level cache and on the
// heap. A table twice that size found 0.2 % more matches and cost more than they saved.
int HashBitsFor(size_t size) {
    int bits = 8;
    while (bits < 14 && (size_t{1} << bits) < size) {
        ++bits;
    }
    return bits;
}

}  // namespace

std::string FastFlateEncode(std::string_view bytes) {
    if (bytes.size() >= kLargestInput) {
        return FlateEncode(std::string(bytes), 1);
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    std::string out(size + size / 16 + 64, '\0');
    out[0] = 0x78;
    out[1] = 0x01;
    BitWriter bits(out, 2);
    BlockWriter block(data, size, bits);

    const int hashBits = HashBitsFor(size);
    const int hashShift = 32 - hashBits;
    // Each entry is a position plus kWindow + 1, so that the zero every entry starts as, and every
    // position too far back, fails the one comparison with the position looked from.
    constexpr size_t kBias = kWindow + 1;
    // Cleared in one go; a vector filled value by value cost more than short inputs' matching.
    const auto head = std::make_unique<uint32_t[]>(size_t{1} << hashBits);
    const auto hashAt = [&](size_t at) { return (Load32(data + at) * 2654435761u) >> hashShift; };
    const auto remember = [&](size_t at) { head[hashAt(at)] = static_cast<uint32_t>(at + kBias); };

    Symbol* const symbols = block.Symbols();
    uint32_t* const literalCounts = block.LiteralCounts();
    uint32_t* const distanceCounts = block.DistanceCounts();
    // Matches are looked for where four bytes remain.
    const size_t probeEnd = size >= kMinMatch ? size - kMinMatch + 1 : 0;
    size_t count = 0;
    size_t blockStart = 0;
    size_t at = 0;
    while (at < size) {
        const uint32_t hash = at < probeEnd ? hashAt(at) : 0;
        const uint32_t candidate = at < probeEnd ? head[hash] : 0;
        if (candidate > at && Load32(data + candidate - kBias) == Load32(data + at)) {
            const size_t from = candidate - kBias;
            const size_t length =
                MatchLength(data + from, data + at, std::min(kMaxMatch, size - at));
            head[hash] = static_cast<uint32_t>(at + kBias);
            symbols[count++] = MatchSymbol(length, at - from);
            ++literalCounts[257u + kTables.lengthCode[length]];
            ++distanceCounts[DistanceCodeOf(at - from - 1)];
            const size_t end = at + length;
            if (length <= kInsertedMatch) {
                for (size_t inside = at + 1; inside < end && inside < probeEnd; ++inside) {
                    remember(inside);
                }
            } else if (end - 1 < probeEnd) {
                remember(end - 1);
            }
            at = end;
        } else {
            if (at < probeEnd) {
                head[hash] = static_cast<uint32_t>(at + kBias);
            }
            ++literalCounts[data[at]];
            symbols[count++] = data[at++];
        }
        if (count == kBlockSymbols) {
            block.Flush(count, blockStart, at, at == size);
            count = 0;
            blockStart = at;
            if (at == size) {
                break;
            }
        }
    }
    if (blockStart < size || size == 0) {
        block.Flush(count, blockStart, size, true);
    }
    bits.Align();
    const uLong adler = adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(size));
    const unsigned char trailer[4] = {
        static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>((adler >> 16) & 0xFF),
        static_cast<unsigned char>((adler >> 8) & 0xFF), static_cast<unsigned char>(adler & 0xFF)};
    bits.Bytes(trailer, sizeof trailer);
    out.resize(bits.End());
    return out;
}

}  // namespace foldant
