/*
 * Checks the Md5 function against published digests of short strings, and against libgcrypt's MD5
 * for random data of every length from 0 to 300 bytes, comparing their hex forms.
 */
#include "pdf/crypto/md5.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "security_support.h"

namespace foldant {
namespace {

using testing_security::Hex;

TEST(Md5, PublishedVectors) {
    EXPECT_EQ(Hex(Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hex(Md5("a")), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(Hex(Md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hex(Md5("message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Hex(Md5("abcdefghijklmnopqrstuvwxyz")), "c3fcd3d76192e4007dfb496cca67e13b");
    EXPECT_EQ(Hex(Md5("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")),
              "d174ab98d277d9f5a5611c2c9f419d9f");
    EXPECT_EQ(Hex(Md5("1234567890123456789012345678901234567890123456789012345678901234567890"
                      "1234567890")),
              "57edf4a22be3c955ac49da2e2107b67a");
}

// Every length around the block and padding edges (55, 56, 63, 64 and their multiples), and
// bytes of every value, against the cryptography library's digest.
TEST(Md5, AgreesWithTheLibraryOnEveryLengthAroundTheBlockEdges) {
    // The version check also initialises libgcrypt, which must happen before any hashing.
    ASSERT_NE(gcry_check_version(GCRYPT_VERSION), nullptr);
    // A fixed seed keeps the data, and so any failing length, the same on every run.
    std::mt19937 random(7);
    for (size_t length = 0; length <= 300; ++length) {
        std::string data(length, '\0');
        for (char& c : data) {
            c = static_cast<char>(random());
        }
        // An MD5 digest is 16 bytes, and the library writes it into this buffer.
        std::string expected(16, '\0');
        gcry_md_hash_buffer(GCRY_MD_MD5, expected.data(), data.data(), data.size());
        ASSERT_EQ(Hex(Md5(data)), Hex(expected)) << "length " << length;
    }
}

}  // namespace
}  // namespace foldant
