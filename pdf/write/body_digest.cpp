#include "pdf/write/body_digest.h"

#include <cstring>

namespace foldant {

namespace {

constexpr uint64_t kMultiplier = 0xC6A4A7935BD1E995ULL;
constexpr int kShift = 47;
constexpr uint64_t kFirstSeed = 0x243F6A8885A308D3ULL;
constexpr uint64_t kSecondSeed = 0x13198A2E03707344ULL;
constexpr uint64_t kSecondMultiplier = 0x9E3779B97F4A7C15ULL;

uint64_t Load(const char* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A bijection of the word, so two different words never scramble alike.
uint64_t Scramble(uint64_t word) {
    word *= kMultiplier;
    word ^= word >> kShift;
    return word * kMultiplier;
}

uint64_t Finish(uint64_t hash, uint64_t multiplier) {
    hash ^= hash >> kShift;
    hash *= multiplier;
    hash ^= hash >> kShift;
    return hash;
}

uint64_t RotateLeft(uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

}  // namespace

// Every eight bytes are scrambled once and folded into two running hashes that differ in seed,
// multiplier and the way they fold, so bytes that one of them happens to confuse the other
// still tells apart. The two chains do not wait for each other, which keeps the walk fast.
TBodyDigest DigestOf(std::string_view bytes) {
    const auto size = static_cast<uint64_t>(bytes.size());
    uint64_t a = kFirstSeed ^ (size * kMultiplier);
    uint64_t b = kSecondSeed ^ (size * kSecondMultiplier);
    const char* at = bytes.data();
    const char* end = at + bytes.size() / 8 * 8;
    for (; at != end; at += 8) {
        const uint64_t word = Scramble(Load(at));
        a = (a ^ word) * kMultiplier;
        b = RotateLeft((b + word) * kSecondMultiplier, 29);
    }
    const size_t rest = bytes.size() % 8;
    if (rest != 0) {
        uint64_t tail = 0;
        std::memcpy(&tail, at, rest);
        const uint64_t word = Scramble(tail);
        a = (a ^ word) * kMultiplier;
        b = RotateLeft((b + word) * kSecondMultiplier, 29);
    }
    return {Finish(a, kMultiplier), Finish(b ^ (a >> 1), kSecondMultiplier)};
}

}  // namespace foldant
