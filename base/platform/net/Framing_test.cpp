/*
 * Exercises the framing functions and the sockets beneath them over real loopback connections.
 * Most framing tests take a fresh connectedPair, feed one end with well-formed messages or raw
 * bytes, and check the result at the other end along with whether the socket stayed open. Where a
 * sender could block or must run slowly, it gets a thread that is joined before its pair goes
 * away. Upper bounds on elapsed time show that a call ended by its own limit and not by a longer
 * one.
 */
#include "base/platform/net/Framing.h"

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/SocketTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace Velmix::Net {
namespace {

using Testing::lengthBytes;

/// Two ends of one loopback connection.
struct Pair {
    // The connecting end; most tests send from it.
    AutoPtr<TcpSocket> a;
    // The accepted end, on which most tests receive.
    AutoPtr<TcpSocket> b;
};

// Port 0 lets the system pick a free port, so parallel runs do not collide. Connecting before
// accept works on one thread because the kernel completes the handshake for a listening socket.
// The server ends with this function, while the accepted connection lives on. EXPECT is used since
// ASSERT cannot leave a function that returns a value.
Pair connectedPair() {
    TcpServer server(Endpoint{Endpoint::LOOPBACK, 0});
    EXPECT_TRUE(server.isOk());
    Pair pair;
    pair.a = TcpSocket::connect(Endpoint{Endpoint::LOOPBACK, server.port()}, 2000);
    pair.b = server.accept(2000);
    EXPECT_TRUE(pair.a && pair.b);
    return pair;
}

// Bypasses the framing so that tests can send malformed or partial messages. A failed ASSERT
// leaves only this helper, not the test that called it.
void writeRaw(TcpSocket& socket, const std::string& bytes) {
    ASSERT_TRUE(socket.writeAll(bytes.data(), std::int64_t(bytes.size()), 2000));
}

// Both texts are sent before anything is read, so they sit back to back in the stream and a reader
// that took too much would spoil the next message. The accented and the Chinese character take two
// and three bytes in UTF-8.
TEST(Framing, TextsTravelAsUtf8WithOneNulAndKeepTheBytesThatFollow) {
    Pair p = connectedPair();
    const String texts[] = {String(), String(u"<VelmixDrMessage>caf\u00e9 \u4e2d</VelmixDrMessage>")};
    for (const String& text : texts) {
        ASSERT_TRUE(sendText(*p.a, text, 2000));
    }
    // The bytes of an empty text are one NUL alone.
    char first = 1;
    ASSERT_EQ(p.b->readSome(&first, 1, 2000), 1);
    EXPECT_EQ(first, '\0');
    String received;
    ASSERT_EQ(receiveText(*p.b, received, 2000, 2000), ReadResult::OK);
    EXPECT_EQ(received, texts[1]);

    // A blob right behind a text is not eaten by the text's read.
    ASSERT_TRUE(sendText(*p.a, u"DumpExr", 2000));
    const std::uint8_t payload[3] = {1, 2, 3};
    ASSERT_TRUE(sendBlob(*p.a, payload, 3, 2000));
    ASSERT_EQ(receiveText(*p.b, received, 2000, 2000), ReadResult::OK);
    Blob blob;
    ASSERT_EQ(receiveBlob(*p.b, blob, 100, 2000, 2000), ReadResult::OK);
    ASSERT_EQ(blob.size(), 3);
    EXPECT_EQ(blob[2], 3);
}

// The reader allows 100 bytes, 200 ms for the first byte and 300 ms for the rest. The limit does
// not count the NUL: 100 characters and a terminator pass.
TEST(Framing, HostileTextsEndTheConnection) {
    struct Case {
        const char* what;
        std::string bytes;
        bool closeAfter;
        ReadResult expected;
    };
    const Case cases[] = {
        {"nothing sent", "", false, ReadResult::NOTHING},
        {"longer than the limit", std::string(200, 'x'), false, ReadResult::BROKEN},
        {"no terminator, peer stalls", "<Velmix", false, ReadResult::BROKEN},
        {"no terminator, peer closes", "<Velmix", true, ReadResult::BROKEN},
        {"at the limit", std::string(100, 'y') + '\0', false, ReadResult::OK},
    };
    for (const Case& c : cases) {
        // A new connection for each case, as a BROKEN read closes the socket.
        Pair p = connectedPair();
        if (!c.bytes.empty()) {
            writeRaw(*p.a, c.bytes);
        }
        if (c.closeAfter) {
            p.a->close();
        }
        String text;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(receiveText(*p.b, text, 200, 300, 100), c.expected) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
        // NOTHING must leave the connection open, because no byte was consumed and a later text
        // can still be read.
        EXPECT_EQ(p.b->isOpen(), c.expected != ReadResult::BROKEN) << c.what;
    }
}

// The limit of 65537 is one above PIECE_BYTES, so the largest accepted body needs at least two
// reads. 70000 breaks only the caller's limit, while 2^40 also exceeds MAX_FRAMED_BYTES.
TEST(Framing, BlobLengthsAreCheckedBeforeAnythingIsRead) {
    struct Case {
        const char* what;
        std::string bytes;
        ReadResult expected;
        int size;
    };
    const std::string bigBody(65537, 'z');
    const Case cases[] = {
        {"empty blob", lengthBytes(0), ReadResult::OK, 0},
        {"two pieces", lengthBytes(65537) + bigBody, ReadResult::OK, 65537},
        {"negative length", lengthBytes(-5), ReadResult::BROKEN, 0},
        {"above the caller's limit", lengthBytes(70000), ReadResult::BROKEN, 0},
        {"above what the framing carries", lengthBytes(std::int64_t(1) << 40), ReadResult::BROKEN, 0},
        {"truncated length", std::string(5, '\1'), ReadResult::BROKEN, 0},
        {"truncated body", lengthBytes(100) + std::string(10, 'a'), ReadResult::BROKEN, 0},
    };
    for (const Case& c : cases) {
        Pair p = connectedPair();
        writeRaw(*p.a, c.bytes);
        // Bytes already sent stay readable after the close; then the reader sees the end at once
        // and need not sit out its idle wait.
        p.a->close();
        Blob blob;
        EXPECT_EQ(receiveBlob(*p.b, blob, 65537, 1000, 300), c.expected) << c.what;
        // In the truncated body case ten bytes did arrive, so a size of 0 shows that the partial
        // content was cleared.
        EXPECT_EQ(blob.size(), c.size) << c.what;
    }
}

TEST(Framing, FilesArriveWholeOrNotAtAll) {
    TestDirectory dir;
    const FilePath source = dir / u"scene.bin";
    {
        // The inner scope closes the stream, which flushes the bytes to disk before sendFile
        // measures the file.
        std::ofstream out(source.nativeUtf8(), std::ios::binary);
        // 131089 bytes: two full pieces and a short one of 17.
        out << std::string(65536 * 2 + 17, 'q');
    }
    Pair p = connectedPair();
    // Sending finishes before receiving starts on this same thread, so the whole file has to fit
    // into the socket buffers.
    ASSERT_TRUE(sendFile(*p.a, source, 2000));
    const FilePath target = dir / u"received.bin";
    ASSERT_EQ(receiveFile(*p.b, target, 1 << 20, 2000, 2000), ReadResult::OK);
    EXPECT_EQ(Io::fileSize(target), 65536 * 2 + 17);

    // A missing file sends nothing at all.
    EXPECT_FALSE(sendFile(*p.a, dir / u"missing.bin", 2000));
    String text;
    // The socket is still open and in step here, which the next transfer on the same pair relies
    // on.
    EXPECT_EQ(receiveText(*p.b, text, 100, 100), ReadResult::NOTHING);

    // A transfer cut short leaves no partial file; an oversized one is refused before any byte.
    writeRaw(*p.a, lengthBytes(1000) + std::string(10, 'a'));
    p.a->close();
    const FilePath cut = dir / u"cut.bin";
    EXPECT_EQ(receiveFile(*p.b, cut, 1 << 20, 1000, 300), ReadResult::BROKEN);
    EXPECT_FALSE(Io::fileExists(cut));
    Pair q = connectedPair();
    // A length of 2 MiB against a limit of 1 MiB, with no body: receiveFile must fail on the
    // length alone and never create the file.
    writeRaw(*q.a, lengthBytes(1 << 21));
    EXPECT_EQ(receiveFile(*q.b, cut, 1 << 20, 1000, 300), ReadResult::BROKEN);
    EXPECT_FALSE(Io::fileExists(cut));
}

// A file that cannot be written (here a full device through a link) ends the transfer as broken,
// unless the caller asks for the reason: then the rest is read and dropped, the connection stays
// in step for an answer, and the device is left alone.
TEST(Framing, AFileThatCannotBeWrittenIsReadToItsEndWhenTheReasonIsAsked) {
    TestDirectory dir;
    const FilePath full = dir / u"full.bin";
    // Opening /dev/full succeeds but every write to it fails with "no space", so the error comes
    // from the write and not from the open.
    ASSERT_EQ(::symlink("/dev/full", full.nativeUtf8().c_str()), 0);
    // 196613 bytes, more than three pieces, so much of the body is still to come when the first
    // write fails.
    const std::string body(3 * 65536 + 5, 'z');
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        Pair p = connectedPair();
        // On a thread of its own, since the body may not fit the socket buffers. Its results are
        // ignored: when no reason is asked for, the receiver closes midway and the sends may fail.
        std::thread sender([&] {
            sendBlob(*p.a, reinterpret_cast<const std::uint8_t*>(body.data()), std::int64_t(body.size()), 2000);
            sendText(*p.a, u"after the file", 2000);
        });
        String failure;
        const ReadResult r = receiveFile(*p.b, full, 1 << 20, 2000, 2000, Pace(), asked ? &failure : nullptr);
        sender.join();
        if (asked) {
            EXPECT_EQ(r, ReadResult::UNWRITABLE);
            EXPECT_EQ(failure.toUtf8(), "No space left on device");
            String text;
            // This text can only be read correctly if exactly the 196613 body bytes were consumed
            // before it.
            ASSERT_EQ(receiveText(*p.b, text, 2000, 2000), ReadResult::OK);
            EXPECT_EQ(text, String(u"after the file"));
        } else {
            EXPECT_EQ(r, ReadResult::BROKEN);
            EXPECT_FALSE(p.b->isOpen());
        }
        // fstat follows the link to a character device, so the cleanup in receiveFile must not
        // remove the path.
        EXPECT_TRUE(std::filesystem::is_symlink(full.nativeUtf8()));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
    // A file that cannot even be created: the reason too.
    Pair p = connectedPair();
    std::thread sender([&] { sendBlob(*p.a, reinterpret_cast<const std::uint8_t*>(body.data()), 10, 2000); });
    String failure;
    // The parent directory does not exist, so open itself fails. The ten bytes are still drained,
    // which makes the result UNWRITABLE and not BROKEN.
    EXPECT_EQ(receiveFile(*p.b, dir / u"missing/x.bin", 1 << 20, 2000, 2000, Pace(), &failure), ReadResult::UNWRITABLE);
    sender.join();
    EXPECT_EQ(failure.toUtf8(), "No such file or directory");
}

TEST(Framing, APaceEndsTransfersThatTrickleWithinEachWait) {
    using Clock = std::chrono::steady_clock;
    // Every wait is 10 s, but the whole must keep the pace of 300 ms plus 1 MB/s.
    const Pace pace{300, 1 << 20};
    TestDirectory dir;
    for (const bool toFile : {false, true}) {
        Pair p = connectedPair();
        // One byte every 50 ms satisfies each 10 s wait. The eighth length byte leaves at least
        // 350 ms after the first, past the 300 ms base, so the reader normally gives up while
        // still in the length.
        std::thread trickler([&] {
            const std::string length = lengthBytes(1000);
            for (const char c : length + std::string(40, 'a')) {
                // Fails once the reader has closed its end, which ends the thread early; otherwise
                // 48 bytes would take about 2.4 s.
                if (!p.a->writeAll(&c, 1, 1000)) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const auto start = Clock::now();
        Blob blob;
        const ReadResult r = toFile ? receiveFile(*p.b, dir / u"scene.bin", 1 << 20, 10000, 10000, pace)
                                    : receiveBlob(*p.b, blob, 1 << 20, 10000, 10000, pace);
        EXPECT_EQ(r, ReadResult::BROKEN) << toFile;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << toFile;
        EXPECT_FALSE(p.b->isOpen()) << toFile;
        trickler.join();
    }
    EXPECT_FALSE(Io::fileExists(dir / u"scene.bin"));

    // A reader that takes nothing: the write ends with the pace, not with the 10 s of each piece.
    Pair p = connectedPair();
    const std::string big(16 << 20, 'x');
    const auto start = Clock::now();
    // The pace allows 300 ms plus 15 ms for 16 MiB at 1 GiB per second. Nobody reads, so the
    // buffers fill up and the write has to wait until that deadline.
    EXPECT_FALSE(sendBlob(*p.a, reinterpret_cast<const std::uint8_t*>(big.data()), std::int64_t(big.size()),
                          10000, Pace{300, std::int64_t(1) << 30}));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

    // A transfer that keeps the pace arrives whole.
    Pair q = connectedPair();
    const std::string body(100000, 'b');
    // 100000 bytes are allowed 395 ms under this pace, and the sender needs no reader as long as
    // the buffers take them.
    ASSERT_TRUE(sendBlob(*q.a, reinterpret_cast<const std::uint8_t*>(body.data()), std::int64_t(body.size()),
                         2000, pace));
    Blob blob;
    ASSERT_EQ(receiveBlob(*q.b, blob, 1 << 20, 2000, 2000, pace), ReadResult::OK);
    EXPECT_EQ(blob.size(), 100000);
}

// isUsable must not turn false merely because the peer has closed: the text still waiting has to
// be read first. Once it is consumed, only the end of the connection is left and the same call
// gives false.
TEST(Framing, AConnectionStaysUsableWhileDataSentBeforeTheCloseIsUnread) {
    Pair p = connectedPair();
    ASSERT_TRUE(sendText(*p.a, u"last words", 2000));
    p.a->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(p.b->isUsable());
    String text;
    ASSERT_EQ(receiveText(*p.b, text, 1000, 1000), ReadResult::OK);
    EXPECT_EQ(text, String(u"last words"));
    EXPECT_FALSE(p.b->isUsable());
    // Writing to a closed peer fails instead of killing the process with a signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string big(1 << 20, 'x');
    // The result is ignored because the kernel may accept bytes before it learns that the peer is
    // gone. This write provokes the peer's refusal, so the sendText after it must fail.
    p.b->writeAll(big.data(), std::int64_t(big.size()), 500);
    EXPECT_FALSE(sendText(*p.b, u"anyone?", 500));
}

TEST(Framing, ShutdownWakesAReaderOnAnotherThread) {
    Pair p = connectedPair();
    // Starts as OK, a value the test does not expect, so a reader that never stored its result
    // would be noticed. It is read only after the join, which orders the two threads.
    ReadResult result = ReadResult::OK;
    std::thread reader([&] {
        String text;
        result = receiveText(*p.b, text, 10000, 10000);
    });
    // Gives the reader time to enter its 10 s wait, so that shutdown has to wake it and not merely
    // be found on entry.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    p.b->shutdown();
    reader.join();
    // An ended connection is BROKEN; NOTHING would mean that the wait simply ran out.
    EXPECT_EQ(result, ReadResult::BROKEN);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Framing, DatagramsReachABoundSocketWithTheirSender) {
    UdpSocket receiver;
    ASSERT_TRUE(receiver.bind(Endpoint{Endpoint::LOOPBACK, 0}));
    UdpSocket sender;
    const char text[] = "ping";
    // Five bytes include the terminating NUL, so the received buffer can be compared as a C
    // string.
    ASSERT_TRUE(sender.sendTo(text, 5, Endpoint{Endpoint::LOOPBACK, receiver.port()}));
    char buffer[256] = {};
    Endpoint from;
    ASSERT_EQ(receiver.receiveFrom(buffer, 255, from, 2000), 5);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_EQ(from.addressText(), String("127.0.0.1"));
    // With a wait of 0 and no datagram queued the call returns 0 at once.
    EXPECT_EQ(receiver.receiveFrom(buffer, 255, from, 0), 0);
    // The sender's port answers.
    ASSERT_TRUE(receiver.sendTo("pong", 5, from));
    Endpoint back;
    // The sender was never bound explicitly; its first send gave it a port, which the receiver
    // learned through from.
    EXPECT_EQ(sender.receiveFrom(buffer, 255, back, 2000), 5);
}

TEST(Framing, NamesAndAddressesResolve) {
    const Optional<Endpoint> dotted = Endpoint::resolve(u"10.1.2.3", 19668);
    ASSERT_TRUE(dotted.hasValue());
    // The first number lands in the highest byte: 10, 1, 2, 3 become 0x0A, 0x01, 0x02, 0x03.
    EXPECT_EQ(dotted->address, 0x0A010203u);
    EXPECT_EQ(dotted->addressText(), String("10.1.2.3"));
    const Optional<Endpoint> local = Endpoint::resolve(u"localhost", 1);
    ASSERT_TRUE(local.hasValue());
    EXPECT_EQ(local->address >> 24, 127u);
    EXPECT_FALSE(Endpoint::resolve(u"", 1).hasValue());
    // Relies on nothing listening on port 1 of this machine; a refused connection gives a null
    // pointer.
    EXPECT_FALSE(TcpSocket::connect(Endpoint{Endpoint::LOOPBACK, 1}, 500));
}

} // namespace
} // namespace Velmix::Net
