/*
 * Checks that TBufferedReadStream returns the same bytes as its memory source for random reads,
 * including reads past the end and reads longer than its window. It also checks that sequential
 * reads, views, seeks and writes behave as on a read-only stream.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pdf/io/buffered_read_stream.h"

namespace foldant {
namespace {

TEST(BufferedReadStream, ReadsTheSameBytesAsItsSourceAnywhere) {
    std::string bytes(300000, '\0');
    // A fixed seed gives the same bytes, positions and lengths on every run.
    std::mt19937 random(7);
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    TMemoryStream source(bytes);
    TBufferedReadStream buffered(source);
    EXPECT_EQ(buffered.Size(), static_cast<int64_t>(bytes.size()));
    // Positions reach 10 bytes past the end and lengths reach two windows, so reads beyond the
    // data and reads across windows both occur.
    std::uniform_int_distribution<int64_t> position(0, static_cast<int64_t>(bytes.size()) + 10);
    std::uniform_int_distribution<int64_t> length(0, 2 * TBufferedReadStream::kWindowSize);
    for (int i = 0; i < 2000; ++i) {
        const int64_t at = position(random);
        // Every tenth read is long; the others are at most 2 * window / 64 = window / 32 bytes, so
        // several of them fall in one buffered window.
        const int64_t count = i % 10 == 0 ? length(random) : length(random) / 64;
        const std::string expected =
            at < static_cast<int64_t>(bytes.size()) && count > 0
                ? bytes.substr(static_cast<size_t>(at), static_cast<size_t>(count))
                : "";
        EXPECT_EQ(ReadBytesAt(buffered, at, count), expected) << at << " " << count;
        EXPECT_EQ(ReadBytesAt(source, at, count), expected) << at << " " << count;
    }
}

TEST(BufferedReadStream, ReadsRunOnFromThePosition) {
    TMemoryStream source(std::string("0123456789"));
    TBufferedReadStream buffered(source);
    char part[4] = {};
    // Seek returns the new position, and Read returns how many bytes it read: 4, then the 3 left,
    // then 0.
    EXPECT_EQ(buffered.Seek(3), 3);
    EXPECT_EQ(buffered.Read(part, 4), 4);
    EXPECT_EQ(std::string(part, 4), "3456");
    EXPECT_EQ(buffered.Read(part, 4), 3);
    EXPECT_EQ(std::string(part, 3), "789");
    EXPECT_EQ(buffered.Read(part, 4), 0);
    // A view of bytes in memory moves on as a read does; past the end there is none.
    EXPECT_EQ(buffered.Seek(2), 2);
    EXPECT_EQ(buffered.ReadView(3), "234");
    EXPECT_EQ(buffered.Read(part, 1), 1);
    EXPECT_EQ(part[0], '5');
    EXPECT_EQ(buffered.ReadView(5), "");
    EXPECT_EQ(buffered.Position(), 6);
    // Seeking before the start returns -1, and Write stores nothing and returns 0.
    EXPECT_EQ(buffered.Seek(-1), -1);
    EXPECT_EQ(buffered.Write("x", 1), 0);
}

}  // namespace
}  // namespace foldant
