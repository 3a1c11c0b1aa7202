/*
 * Computes the MD5 digest of a byte string in one call. Md5 feeds each whole 64-byte block of the
 * input to Compress, then builds the padded tail in a local buffer and compresses it as one or two
 * more blocks. Compress folds one block into the four-word state, which Md5 finally stores
 * little-endian as 16 raw bytes, not as hex text.
 */
#include "pdf/crypto/md5.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace foldant {

namespace {

constexpr std::array<uint32_t, 64> kSines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The rotation of each step, four per round.
constexpr std::array<int, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Assembling byte by byte gives the same result on hosts of either byte order and needs no
// alignment.
uint32_t LoadLittle32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void StoreLittle32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Runs 64 steps in four rounds of 16; each round has its own mixing function and order of message
// words. For example step 17, in round 1, reads word (5*17+1)%16 = 6 and rotates by kShifts[4+1] =
// 9, while step 48 reads word (7*48)%16 = 0.
void Compress(std::array<uint32_t, 4>& state, const unsigned char* block) {
    std::array<uint32_t, 16> words{};
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = LoadLittle32(block + 4 * i);
    }
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t mixed = 0;
        int word = 0;
        switch (step / 16) {
            case 0:
                mixed = (b & c) | (~b & d);
                word = step;
                break;
            case 1:
                mixed = (d & b) | (~d & c);
                word = (5 * step + 1) % 16;
                break;
            case 2:
                mixed = b ^ c ^ d;
                word = (3 * step + 5) % 16;
                break;
            default:
                mixed = c ^ (b | ~d);
                word = (7 * step) % 16;
                break;
        }
        const uint32_t sum =
            a + mixed + kSines[static_cast<size_t>(step)] + words[static_cast<size_t>(word)];
        // The four registers move one place each step; after the 64 steps their values are added
        // to the incoming state rather than replacing it.
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, kShifts[static_cast<size_t>(4 * (step / 16) + step % 4)]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

std::string Md5(std::string_view data) {
    std::array<uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const size_t whole = data.size() / 64 * 64;
    for (size_t at = 0; at < whole; at += 64) {
        Compress(state, bytes + at);
    }
    // The rest, the bit 1 that ends the message, zeros, and the message's length in bits: one
    // block, or two where the rest leaves no room for the length.
    std::array<unsigned char, 128> tail{};
    const size_t rest = data.size() - whole;
    // Input shorter than 64 bytes skips the block loop entirely; empty input gives rest 0 and a
    // tail holding only the 0x80 byte and the zero length.
    if (rest != 0) {
        std::memcpy(tail.data(), bytes + whole, rest);
    }
    tail[rest] = 0x80;
    // The 0x80 byte plus the 8-byte length fit in one block only when rest is at most 55: rest 55
    // puts 0x80 at 55 and the length at 56..63, while rest 56 leaves no room, so the length goes
    // to 120..127 of a second block.
    const size_t tailSize = rest < 56 ? 64 : 128;
    // The length is in bits, taken modulo 2^64, and stored lowest byte first.
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tailSize - 8 + static_cast<size_t>(i)] = static_cast<unsigned char>(bits >> (8 * i));
    }
    for (size_t at = 0; at < tailSize; at += 64) {
        Compress(state, tail.data() + at);
    }
    std::string digest(16, '\0');
    for (size_t i = 0; i < state.size(); ++i) {
        StoreLittle32(reinterpret_cast<unsigned char*>(digest.data()) + 4 * i, state[i]);
    }
    return digest;
}

}  // namespace foldant
