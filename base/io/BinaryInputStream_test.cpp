/*
 * Pins down the contract between read(), putBack() and eof(), first on the base class through a
 * plain byte source, then on a forwarding stream and on the memory stream, which gives back by
 * seeking. The steps within a test depend on each other: every read replaces the give-back limit
 * and moves the position that the next expectation starts from. Refusals are checked by their
 * exact message, and several tests go on using the stream afterwards to show that a refused call
 * changed nothing.
 */
#include "base/io/BinaryInputStream.h"

#include "base/io/ForwardingBinaryInputStream.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/StreamReaders.h"
#include "base/io/TestStreams.h"

#include <gtest/gtest.h>

namespace Velmix::Io {
namespace {

const std::string PUT_BACK_MESSAGE =
    "Io::BinaryInputStream::putBack() - putting back more than acquired during the last read.";

// Trims the string to the bytes that came, so a short read shows as a shorter string and a read at
// the end as an empty one. n must not be negative, because it sizes the buffer.
std::string readString(BinaryInputStream& stream, std::int64_t n) {
    std::string bytes(size_t(n), '\0');
    bytes.resize(size_t(stream.read(bytes.data(), n)));
    return bytes;
}

TEST(BinaryInputStreamTest, EmptyReadsReturnZeroAndLeaveNothingToGiveBack) {
    ByteSource source("abcdef");
    char byte = 0;
    EXPECT_EQ(source.read(nullptr, 4), 0);
    EXPECT_EQ(thrownMessage([&] { source.putBack("a", 1); }), PUT_BACK_MESSAGE);
    EXPECT_EQ(source.read(&byte, 0), 0);
    EXPECT_EQ(source.read(&byte, -3), 0);
    EXPECT_EQ(thrownMessage([&] { source.putBack("a", 1); }), PUT_BACK_MESSAGE);
    // None of the three empty reads may reach the source.
    EXPECT_EQ(source.implCalls(), 0);
}

TEST(BinaryInputStreamTest, GivenBackBytesComeBackBeforeTheSource) {
    // Read 4, give back 4, read 2, give back 2, read 4: the first 4 bytes again.
    ByteSource source("0123456789");
    EXPECT_EQ(readString(source, 4), "0123");
    source.putBack("0123", 4);
    EXPECT_TRUE(source.hasPutBackBytes());
    EXPECT_EQ(readString(source, 2), "01");
    source.putBack("01", 2);
    EXPECT_EQ(readString(source, 4), "0123");
    EXPECT_FALSE(source.hasPutBackBytes());
    // A read that drains the given-back bytes continues from the source in the same call.
    source.putBack("23", 2);
    // Two bytes come from the buffer and the other three, 456, from the source.
    EXPECT_EQ(readString(source, 5), "23456");
    EXPECT_EQ(readString(source, 10), "789");
}

TEST(BinaryInputStreamTest, PutBackIsLimitedToWhatTheLastReadReturned) {
    ByteSource source("0123456789");
    readString(source, 6);
    // Ten bytes have been read by now, but the limit is the 4 of this read and not the sum, which
    // is why giving back 5 is refused next.
    EXPECT_EQ(readString(source, 4), "6789");
    // From position 6, read 4 and give back 5: more than acquired.
    EXPECT_EQ(thrownMessage([&] { source.putBack("56789", 5); }), PUT_BACK_MESSAGE);
    // Giving back the whole read twice would hand out bytes that were never read twice.
    source.putBack("6789", 4);
    // The limit fell from 4 to 0 with the first give-back, so even one byte is too many.
    EXPECT_EQ(thrownMessage([&] { source.putBack("9", 1); }), PUT_BACK_MESSAGE);
    EXPECT_EQ(readString(source, 10), "6789");
}

TEST(BinaryInputStreamTest, TailGivenBackInPiecesKeepsItsOrder) {
    ByteSource source("abcdef");
    EXPECT_EQ(readString(source, 4), "abcd");
    source.putBack("cd", 2);
    // The second piece goes in front of the waiting cd, so pieces must be given back last one
    // first.
    source.putBack("ab", 2);
    EXPECT_EQ(readString(source, 6), "abcdef");

    ByteSource partial("abcdef");
    readString(partial, 4);
    partial.putBack("bcd", 3);
    EXPECT_EQ(readString(partial, 1), "b");
    // Here the buffer still holds b just before its position, so this takes the path that steps
    // back instead of allocating.
    partial.putBack("b", 1);
    EXPECT_EQ(readString(partial, 6), "bcdef");
}

TEST(BinaryInputStreamTest, EndIsReportedOnlyAfterAShortReadAndNotWhileBytesWait) {
    ByteSource source("xy");
    EXPECT_EQ(readString(source, 2), "xy");
    EXPECT_FALSE(source.eof());
    EXPECT_EQ(readString(source, 1), "");
    EXPECT_TRUE(source.eof());
    // A short read of the last byte may be given back; the stream is not at its end meanwhile.
    ByteSource shortRead("xy");
    EXPECT_EQ(readString(shortRead, 3), "xy");
    EXPECT_TRUE(shortRead.eof());
    shortRead.putBack("y", 1);
    EXPECT_FALSE(shortRead.eof());
    // The waiting byte satisfies this read without asking the source again; the end it reported
    // earlier shows once the buffer is empty.
    EXPECT_EQ(readString(shortRead, 1), "y");
    EXPECT_TRUE(shortRead.eof());
}

TEST(BinaryInputStreamTest, ReadRequiredThrowsUnlessEveryByteCame) {
    ByteSource source("abc");
    char bytes[4] = {};
    readRequired(source, bytes, 2);
    EXPECT_EQ(std::string(bytes, 2), "ab");
    // One byte is left where two are required, and a partial result counts as failure.
    EXPECT_EQ(thrownMessage([&] { readRequired(source, bytes, 2); }),
              "Could not extract the required number of bytes from the input stream");
}

TEST(BinaryInputStreamTest, ForwardingStreamReadsAndGivesBackThroughItsTarget) {
    ByteSource target("0123456789");
    {
        ForwardingBinaryInputStream forward(target);
        EXPECT_EQ(readString(forward, 4), "0123");
        forward.putBack("23", 2);
        // The bytes wait in the target and not in the forwarding stream, so they survive its
        // destruction: the target then returns 23 from its buffer and 4 from its source.
        EXPECT_TRUE(target.hasPutBackBytes());
    }
    EXPECT_EQ(readString(target, 3), "234");

    ForwardingBinaryInputStream forward(target);
    // Only 56789 is left, so this read falls short and the target's end becomes visible through
    // the forwarding stream.
    readString(forward, 10);
    EXPECT_TRUE(forward.eof());
}

// Unlike the base class, this stream has a position that can be set, and any successful seek
// clears the end flag. Reading exactly all 10 bytes does not set the flag; asking for one more
// does.
TEST(MemoryInputStreamTest, EndFlagSeekLimitsAndPutBack) {
    const char block[] = "0123456789";
    MemoryInputStream stream(block, 10);
    EXPECT_EQ(readString(stream, 10), "0123456789");
    EXPECT_FALSE(stream.eof());
    EXPECT_EQ(readString(stream, 1), "");
    EXPECT_TRUE(stream.eof());

    stream.seekg(0, SeekOrigin::BEGINNING);
    EXPECT_FALSE(stream.eof());
    EXPECT_EQ(stream.tellg(), 0);

    const std::string outside = "MemoryInputStream: seeking outside memory boundaries.";
    struct Case {
        std::int64_t offset;
        SeekOrigin origin;
        std::int64_t expected; // -1: throws
    };
    // The order matters, since offsets from CURRENT start where the previous case ended: -3 from
    // the end gives 7, 2 more gives 9, another 2 would be 11 and is refused, and -9 from the
    // unchanged 9 gives 0. Position 10, just past the last byte, is allowed.
    const Case cases[] = {
        {10, SeekOrigin::BEGINNING, 10}, {11, SeekOrigin::BEGINNING, -1}, {-1, SeekOrigin::BEGINNING, -1},
        {-3, SeekOrigin::END, 7},        {1, SeekOrigin::END, -1},        {-11, SeekOrigin::END, -1},
        {2, SeekOrigin::CURRENT, 9},     {2, SeekOrigin::CURRENT, -1},    {-9, SeekOrigin::CURRENT, 0},
    };
    stream.seekg(7, SeekOrigin::BEGINNING);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        if (c.expected < 0) {
            // A refused seek must leave the position alone, or the CURRENT cases after it would
            // start from the wrong place.
            const std::int64_t before = stream.tellg();
            EXPECT_EQ(thrownMessage([&] { stream.seekg(c.offset, c.origin); }), outside);
            EXPECT_EQ(stream.tellg(), before);
        } else {
            stream.seekg(c.offset, c.origin);
            EXPECT_EQ(stream.tellg(), c.expected);
        }
    }

    // Giving back a short read is a seek: it clears the end flag.
    stream.seekg(6, SeekOrigin::BEGINNING);
    EXPECT_EQ(readString(stream, 8), "6789");
    EXPECT_TRUE(stream.eof());
    stream.putBack("6789", 4);
    EXPECT_FALSE(stream.eof());
    // No limit of the last read applies; only the block's start does.
    stream.putBack("x", 6);
    // The count alone moves the position, from 6 back to 0; the next byte given back would land
    // before the block and fails like a seek.
    EXPECT_EQ(stream.tellg(), 0);
    EXPECT_EQ(thrownMessage([&] { stream.putBack("x", 1); }), outside);
}

// Without a block even eof() and tellg() throw instead of returning a neutral value.
TEST(MemoryInputStreamTest, EveryOperationNeedsABlock) {
    MemoryInputStream stream;
    char byte = 0;
    const std::string message = "Using unitialized MemoryInputStream";
    EXPECT_EQ(thrownMessage([&] { stream.read(&byte, 1); }), message);
    EXPECT_EQ(thrownMessage([&] { stream.eof(); }), message);
    EXPECT_EQ(thrownMessage([&] { stream.tellg(); }), message);
    EXPECT_EQ(thrownMessage([&] { stream.seekg(0, SeekOrigin::BEGINNING); }), message);
    stream.set("ab", 2);
    EXPECT_EQ(readString(stream, 2), "ab");
    // An origin outside the enumeration is stopped by a different check. rfind() with position 0
    // matches only at the start, so this compares the prefix and leaves open what follows the
    // bracket.
    EXPECT_EQ(thrownMessage([&] {
                  stream.seekg(0, SeekOrigin(7));
              }).rfind("STOP@base/io/MemoryInputStream.cpp(", 0),
              0u);
    // Setting a null block returns the stream to its state before the first set().
    stream.set(nullptr, 0);
    EXPECT_EQ(thrownMessage([&] { stream.tellg(); }), message);
}

} // namespace
} // namespace Velmix::Io
