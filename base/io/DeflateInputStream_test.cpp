#include "base/io/DeflateInputStream.h"

#include "base/io/DeflateOutputStream.h"
#include "base/io/ForwardingBinaryInputStream.h"
#include "base/io/ForwardingBinaryOutputStream.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TestStreams.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace Velmix::Io {
namespace {

const std::string DAMAGED = "Error while uncompressing data";
constexpr std::int64_t CHUNK = DeflateInputStream::CHUNK_SIZE;

/// Bytes that compress somewhat, from a fixed seed.
std::string sample(std::size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = random() % 8 == 0 ? char(random()) : "abcdefgh \n"[random() % 10];
    }
    return bytes;
}

std::string zlibCompress(const std::string& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              uLong(bytes.size()), 6);
    packed.resize(size);
    return packed;
}

/// zlib's own one-call inflate; false when the data is no complete zlib stream of that size.
bool zlibUncompress(const std::string& packed, std::size_t size, std::string& bytes) {
    bytes.assign(size + 1, '\0');
    uLongf length = uLongf(bytes.size());
    const int result = uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length,
                                  reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size()));
    bytes.resize(length);
    return result == Z_OK;
}

std::string readAll(BinaryInputStream& in, std::int64_t block = 4096) {
    std::string bytes;
    std::string buffer(size_t(block), '\0');
    while (const std::int64_t n = in.read(buffer.data(), block)) {
        bytes.append(buffer.data(), size_t(n));
    }
    return bytes;
}

/// Deflates bytes through a DeflateOutputStream in pieces of the given size; returns close().
std::int64_t deflateInto(ByteSink& sink, const std::string& bytes, std::size_t piece = 1000) {
    DeflateOutputStream out{AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(sink))};
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        out.write(bytes.data() + at, std::int64_t(std::min(piece, bytes.size() - at)));
    }
    return out.close();
}

TEST(DeflateStreamsTest, RoundTripOfSizesAroundTheChunk) {
    for (std::int64_t size :
         {std::int64_t(0), std::int64_t(1), CHUNK - 1, CHUNK, CHUNK + 1, 5 * CHUNK + 17}) {
        SCOPED_TRACE(size);
        const std::string bytes = sample(size_t(size));
        ByteSink sink;
        const std::int64_t total = deflateInto(sink, bytes);
        EXPECT_EQ(total, std::int64_t(sink.bytes().size()));

        std::string check;
        ASSERT_TRUE(zlibUncompress(sink.bytes(), bytes.size(), check));
        EXPECT_EQ(check, bytes);

        // Read back in blocks smaller than, equal to and larger than the chunk, from a source that
        // hands out few bytes per call.
        for (std::int64_t block : {std::int64_t(1), std::int64_t(4093), 3 * CHUNK}) {
            if (block == 1 && size > CHUNK) {
                continue;
            }
            DeflateInputStream in(AutoPtr<BinaryInputStream>(new ByteSource(sink.bytes(), 977)));
            EXPECT_EQ(readAll(in, block), bytes);
        }
    }
}

TEST(DeflateStreamsTest, ReadsDataOfOtherZlibWriters) {
    const std::string bytes = sample(300000, 11);
    DeflateInputStream in(AutoPtr<BinaryInputStream>(new ByteSource(zlibCompress(bytes))));
    EXPECT_EQ(readAll(in), bytes);
}

TEST(DeflateStreamsTest, DestroyingWithoutCloseStillFinishesTheStream) {
    ByteSink sink;
    const std::string bytes = sample(200000);
    {
        DeflateOutputStream out{AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(sink))};
        out.write(bytes.data(), std::int64_t(bytes.size()));
    }
    std::string check;
    ASSERT_TRUE(zlibUncompress(sink.bytes(), bytes.size(), check));
    EXPECT_EQ(check, bytes);
}

TEST(DeflateStreamsTest, FlushOnlyPassesOnAndPendingBytesStay) {
    ByteSink sink;
    DeflateOutputStream out{AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(sink))};
    out.write("0123456789", 10);
    out.flush();
    EXPECT_TRUE(sink.bytes().empty());
    EXPECT_EQ(sink.flushes(), 1);
    const std::int64_t total = out.close();
    EXPECT_EQ(total, std::int64_t(sink.bytes().size()));
    std::string check;
    ASSERT_TRUE(zlibUncompress(sink.bytes(), 10, check));
    EXPECT_EQ(check, "0123456789");
}

TEST(DeflateStreamsTest, UnusableStreamsThrow) {
    const std::string input = "Using unitialized ZipInputStream";
    char byte = 0;
    DeflateInputStream none;
    EXPECT_EQ(thrownMessage([&] { none.read(&byte, 1); }), input);
    EXPECT_EQ(thrownMessage([&] { none.eof(); }), input);
    DeflateInputStream nullSource{AutoPtr<BinaryInputStream>()};
    EXPECT_EQ(thrownMessage([&] { nullSource.read(&byte, 1); }), input);

    const std::string output = "Using unitialized ZipOutputStream";
    DeflateOutputStream noSink;
    EXPECT_EQ(thrownMessage([&] { noSink.write("x", 1); }), output);
    EXPECT_EQ(thrownMessage([&] { noSink.flush(); }), output);
    EXPECT_EQ(thrownMessage([&] { noSink.close(); }), output);
    ByteSink sink;
    DeflateOutputStream closed{AutoPtr<BinaryOutputStream>(new ForwardingBinaryOutputStream(sink))};
    closed.close();
    EXPECT_EQ(thrownMessage([&] { closed.write("x", 1); }), output);
    EXPECT_EQ(thrownMessage([&] { closed.close(); }), output);
}

TEST(DeflateStreamsTest, EndComesOnlyAfterAShortRead) {
    DeflateInputStream in(AutoPtr<BinaryInputStream>(new ByteSource(zlibCompress("abcdef"))));
    char bytes[8] = {};
    EXPECT_EQ(in.read(bytes, 6), 6);
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.read(bytes, 8), 0);
    EXPECT_TRUE(in.eof());

    DeflateInputStream shortRead(AutoPtr<BinaryInputStream>(new ByteSource(zlibCompress("abcdef"))));
    EXPECT_EQ(shortRead.read(bytes, 8), 6);
    EXPECT_TRUE(shortRead.eof());
    // The inflater keeps its own put-back buffer.
    shortRead.putBack(bytes + 4, 2);
    EXPECT_FALSE(shortRead.eof());
    EXPECT_EQ(shortRead.read(bytes, 8), 2);
    EXPECT_EQ(std::string(bytes, 2), "ef");
}

TEST(DeflateStreamsTest, BytesAfterTheBlockGoBackToTheBorrowedStream) {
    const std::string bytes = sample(70000);
    const std::string file = "HEAD" + zlibCompress(bytes) + "TAIL";
    MemoryInputStream memory(file.data(), std::int64_t(file.size()));
    ByteSource buffered(file);
    for (BinaryInputStream* outer :
         {static_cast<BinaryInputStream*>(&memory), static_cast<BinaryInputStream*>(&buffered)}) {
        char head[4];
        ASSERT_EQ(outer->read(head, 4), 4);
        {
            DeflateInputStream in(AutoPtr<BinaryInputStream>(new ForwardingBinaryInputStream(*outer)));
            std::string block(bytes.size(), '\0');
            ASSERT_EQ(in.read(block.data(), std::int64_t(block.size())), std::int64_t(bytes.size()));
            EXPECT_EQ(block, bytes);
        }
        char tail[5] = {};
        EXPECT_EQ(outer->read(tail, 5), 4);
        EXPECT_EQ(std::string(tail, 4), "TAIL");
    }
}

TEST(DeflateStreamsTest, CutDataThrowsOnTheReadThatReachesTheCut) {
    const std::string bytes = sample(3 * CHUNK);
    const std::string packed = zlibCompress(bytes);
    // Cut inside the header, at chunk borders, inside the data and inside the check value.
    for (std::size_t keep : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(CHUNK),
                             packed.size() / 2, packed.size() - 4, packed.size() - 1}) {
        SCOPED_TRACE(keep);
        DeflateInputStream in(AutoPtr<BinaryInputStream>(new ByteSource(packed.substr(0, keep))));
        std::string buffer(size_t(CHUNK), '\0');
        std::int64_t delivered = 0;
        const std::string message = thrownMessage([&] {
            while (const std::int64_t n = in.read(buffer.data(), CHUNK)) {
                delivered += n;
            }
        });
        EXPECT_EQ(message, DAMAGED);
        EXPECT_LE(delivered, std::int64_t(bytes.size()));
    }
}

TEST(DeflateStreamsTest, DamagedDataThrowsAndNeverHangs) {
    const std::string bytes = sample(20000, 3);
    const std::string packed = zlibCompress(bytes);
    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial) {
        std::string damaged = packed;
        for (int flips = 1 + int(random() % 3); flips > 0; --flips) {
            damaged[random() % damaged.size()] ^= char(1 + random() % 255);
        }
        DeflateInputStream in(AutoPtr<BinaryInputStream>(new ByteSource(damaged, 1 + random() % 5000)));
        std::string result;
        const std::string message = thrownMessage([&] { result = readAll(in); });
        // Damage that reads without an error touched only bits the format ignores (padding after
        // the last block); the check value catches everything else.
        if (message == "<no exception>") {
            EXPECT_EQ(result, bytes);
        } else {
            EXPECT_EQ(message, DAMAGED);
        }
    }
}

} // namespace
} // namespace Velmix::Io
