#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace foldant {

// The longest code a deflate block may use.
constexpr int kMaxPrefixCodeBits = 15;

namespace prefix_code_detail {

// `code` with its lowest `length` bits in reverse order: deflate writes codes from their first bit.
inline uint32_t Reversed(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

}  // namespace prefix_code_detail

// A prefix code for deflate blocks: each symbol's length and its bits in the order they are
// written, built as short as the symbols' frequencies allow within a length limit.
template <size_t N>
struct TPrefixCode {
    std::array<uint8_t, N> lengths{};
    std::array<uint16_t, N> bits{};

    // Each symbol's bits from the lengths, as the format assigns them: shorter codes first, and
    // codes of one length in the order of their symbols.
    void AssignBits() {
        std::array<uint16_t, kMaxPrefixCodeBits + 2> count{};
        for (uint8_t length : lengths) {
            ++count[length];
        }
        count[0] = 0;
        std::array<uint32_t, kMaxPrefixCodeBits + 2> next{};
        uint32_t code = 0;
        for (int length = 1; length <= kMaxPrefixCodeBits; ++length) {
            code = (code + count[length - 1]) << 1;
            next[length] = code;
        }
        for (size_t symbol = 0; symbol < N; ++symbol) {
            if (lengths[symbol] != 0) {
                bits[symbol] = static_cast<uint16_t>(
                    prefix_code_detail::Reversed(next[lengths[symbol]]++, lengths[symbol]));
            }
        }
    }

    // Lengths of a shortest code for `frequencies` with no length over `limit`. Fewer than two
    // symbols in use still get a complete code of two, which every decoder takes.
    void Build(const std::array<uint32_t, N>& frequencies, int limit) {
        lengths.fill(0);
        // Each used symbol as its weight above its number: sorting these orders by weight, and
        // symbols of equal weight by number, without a sort that has to keep an order.
        std::array<uint64_t, N> items{};
        size_t used = 0;
        for (size_t symbol = 0; symbol < N; ++symbol) {
            if (frequencies[symbol] != 0) {
                items[used++] = (uint64_t{frequencies[symbol]} << 16) | symbol;
            }
        }
        const auto symbolOf = [&items](size_t i) { return static_cast<size_t>(items[i] & 0xFFFF); };
        if (used < 2) {
            const size_t other = used == 1 && symbolOf(0) == 0 ? 1 : 0;
            lengths[other] = 1;
            if (used == 1) {
                lengths[symbolOf(0)] = 1;
            } else {
                lengths[1] = 1;
            }
            AssignBits();
            return;
        }
        std::sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(used));
        std::array<uint32_t, N> depth{};
        for (size_t i = 0; i < used; ++i) {
            depth[i] = static_cast<uint32_t>(items[i] >> 16);
        }
        MinimumRedundancy(depth.data(), static_cast<int>(used));
        // Lengths over the limit are folded back while the code stays complete.
        std::array<uint32_t, 33> perLength{};
        for (size_t i = 0; i < used; ++i) {
            ++perLength[std::min<uint32_t>(depth[i], 32)];
        }
        for (int length = limit + 1; length <= 32; ++length) {
            perLength[static_cast<size_t>(limit)] += perLength[static_cast<size_t>(length)];
            perLength[static_cast<size_t>(length)] = 0;
        }
        uint64_t total = 0;
        for (int length = limit; length > 0; --length) {
            total += static_cast<uint64_t>(perLength[static_cast<size_t>(length)])
                     << (limit - length);
        }
        while (total != (uint64_t{1} << limit)) {
            --perLength[static_cast<size_t>(limit)];
            for (int length = limit - 1; length > 0; --length) {
                if (perLength[static_cast<size_t>(length)] != 0) {
                    --perLength[static_cast<size_t>(length)];
                    perLength[static_cast<size_t>(length) + 1] += 2;
                    break;
                }
            }
            --total;
        }
        // The most frequent symbols, last in the sorted list, get the shortest lengths.
        size_t next = used;
        for (int length = 1; length <= limit; ++length) {
            for (uint32_t k = perLength[static_cast<size_t>(length)]; k > 0; --k) {
                lengths[symbolOf(--next)] = static_cast<uint8_t>(length);
            }
        }
        AssignBits();
    }

  private:
    // Moffat and Katajainen's in-place computation of Huffman code lengths: `a` holds n > 1
    // weights in ascending order and receives each one's length.
    static void MinimumRedundancy(uint32_t* a, int n) {
        a[0] += a[1];
        int root = 0;
        int leaf = 2;
        for (int next = 1; next < n - 1; ++next) {
            if (leaf >= n || a[root] < a[leaf]) {
                a[next] = a[root];
                a[root++] = static_cast<uint32_t>(next);
            } else {
                a[next] = a[leaf++];
            }
            if (leaf >= n || (root < next && a[root] < a[leaf])) {
                a[next] += a[root];
                a[root++] = static_cast<uint32_t>(next);
            } else {
                a[next] += a[leaf++];
            }
        }
        a[n - 2] = 0;
        for (int next = n - 3; next >= 0; --next) {
            a[next] = a[a[next]] + 1;
        }
        int available = 1;
        int usedAtDepth = 0;
        uint32_t depth = 0;
        int root2 = n - 2;
        int next = n - 1;
        while (available > 0) {
            while (root2 >= 0 && a[root2] == depth) {
                ++usedAtDepth;
                --root2;
            }
            while (available > usedAtDepth) {
                a[next--] = depth;
                --available;
            }
            available = 2 * usedAtDepth;
            ++depth;
            usedAtDepth = 0;
        }
    }
};

}  // namespace foldant
