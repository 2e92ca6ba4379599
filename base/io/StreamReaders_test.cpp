#include "base/io/StreamReaders.h"

#include "base/io/MemoryInputStream.h"
#include "base/io/TestStreams.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Velmix::Io {
namespace {

constexpr Flags<ReadCharFlag> NONE{};
constexpr Flags<ReadCharFlag> CRLF = ReadCharFlag::CRLF_AS_LF;
constexpr Flags<ReadCharFlag> CRLF_SWAP = ReadCharFlag::CRLF_AS_LF | ReadCharFlag::SWAP_BYTES;

/// Every reader runs over a stream that gives bytes back into its buffer and over one that seeks.
class ReaderStreams : public ::testing::TestWithParam<bool> {
protected:
    BinaryInputStream& open(std::string bytes) {
        m_bytes = std::move(bytes);
        if (GetParam()) {
            m_stream = std::make_unique<MemoryInputStream>(m_bytes.data(), std::int64_t(m_bytes.size()));
        } else {
            m_stream = std::make_unique<ByteSource>(m_bytes);
        }
        return *m_stream;
    }

private:
    std::string m_bytes;
    std::unique_ptr<BinaryInputStream> m_stream;
};

/// Units read one by one until the end; 0 marks the end.
template <typename Char> std::vector<int> allChars(BinaryInputStream& stream, Flags<ReadCharFlag> flags) {
    std::vector<int> units;
    while (Optional<Char> c = readChar<Char>(stream, flags)) {
        units.push_back(int(std::make_unsigned_t<Char>(*c)));
    }
    units.push_back(0);
    return units;
}

template <typename Char>
std::vector<std::basic_string<Char>>
all(BinaryInputStream& stream, const std::function<Optional<Stack<Char>>(BinaryInputStream&)>& reader) {
    std::vector<std::basic_string<Char>> items;
    while (Optional<Stack<Char>> item = reader(stream)) {
        items.emplace_back(item->begin(), item->end());
    }
    return items;
}

TEST_P(ReaderStreams, ReadCharJoinsCrLfOnlyWhenAsked) {
    struct Case {
        std::string bytes;
        Flags<ReadCharFlag> flags;
        std::vector<int> units;
    };
    const Case cases[] = {
        {"a\r\nb", CRLF, {'a', '\n', 'b', 0}},
        {"a\rb", CRLF, {'a', '\r', 'b', 0}},
        {"a\r", CRLF, {'a', '\r', 0}},
        {"\r\r\n", CRLF, {'\r', '\n', 0}},
        {"a\r\nb", NONE, {'a', '\r', '\n', 'b', 0}},
        {"\xff\x80", NONE, {0xff, 0x80, 0}},
        {"", CRLF, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(allChars<char>(open(c.bytes), c.flags), c.units);
    }
}

TEST_P(ReaderStreams, ReadChar16InBothByteOrders) {
    struct Case {
        std::string bytes;
        Flags<ReadCharFlag> flags;
        std::vector<int> units;
    };
    const Case cases[] = {
        // Big-endian CR followed by 'A': the look-ahead goes back as it came.
        {std::string("\0\r\0A", 4), CRLF_SWAP, {'\r', 'A', 0}},
        {std::string("\0\r\0\n\0b", 6), CRLF_SWAP, {'\n', 'b', 0}},
        {std::string("\r\0\n\0", 4), CRLF, {'\n', 0}},
        {std::string("\r\0\n\0", 4), NONE, {'\r', '\n', 0}},
        {std::string("\x1f\x04\x2d\x4e", 4), NONE, {0x041f, 0x4e2d, 0}},
        {std::string("\x04\x1f", 2), ReadCharFlag::SWAP_BYTES, {0x041f, 0}},
        // A CR at the very end: nothing to look ahead at.
        {std::string("\r\0", 2), CRLF, {'\r', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.units));
        EXPECT_EQ(allChars<char16_t>(open(c.bytes), c.flags), c.units);
    }

    const std::string partial = "Io::readChar() - Not enough bytes left in the binary input stream to read a "
                                "character of the width required!";
    BinaryInputStream& odd = open(std::string("A\0B", 3));
    EXPECT_EQ(*readChar<char16_t>(odd), u'A');
    EXPECT_EQ(thrownMessage([&] { readChar<char16_t>(odd); }), partial);
    BinaryInputStream& crThenByte = open(std::string("\r\0x", 3));
    EXPECT_EQ(*readChar<char16_t>(crThenByte, CRLF), u'\r');
    EXPECT_EQ(thrownMessage([&] { readChar<char16_t>(crThenByte, CRLF); }), partial);
}

TEST_P(ReaderStreams, ReadLineKeepsEmptyLinesAndTheLastLineWithoutEnd) {
    const auto lines = [](BinaryInputStream& s) { return readLine<char>(s, '\n', CRLF); };
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"x\n\ny", {"x", "", "y"}},
        {"x\n", {"x"}},
        {"\n", {""}},
        {"", {}},
        {"a\r\nb\rc\r\n", {"a", "b\rc"}},
        {"tab\tsep\n", {"tab\tsep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(all<char>(open(c.bytes), lines), c.lines);
    }
    // Any unit may delimit.
    EXPECT_EQ(all<char>(open("a;b;;c"), [](BinaryInputStream& s) { return readLine<char>(s, ';'); }),
              (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(all<char16_t>(open(std::string("a\0\n\0\n\0", 6)),
                            [](BinaryInputStream& s) { return readLine<char16_t>(s, u'\n'); }),
              (std::vector<std::u16string>{u"a", u""}));
}

TEST_P(ReaderStreams, ReadSpanSkipsOnlyAsciiBlanks) {
    const auto spans = [](BinaryInputStream& s) { return readSpan<char>(s); };
    struct Case {
        std::string bytes;
        std::vector<std::string> spans;
    };
    const Case cases[] = {
        {"  12\t34\n", {"12", "34"}},
        {"\v\f\r a", {"a"}},
        {"   ", {}},
        {"", {}},
        {"a\xa0"
         "b",
         {"a\xa0"
          "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(all<char>(open(c.bytes), spans), c.spans);
    }
    EXPECT_EQ(all<char16_t>(open(std::string(" \0x\0\x00\x30y\0", 8)),
                            [](BinaryInputStream& s) { return readSpan<char16_t>(s); }),
              (std::vector<std::u16string>{u"x\u3000y"}));
}

TEST_P(ReaderStreams, StringReadersConvertAndStopAtZero) {
    BinaryInputStream& ascii = open("caf\xe9\n");
    EXPECT_EQ(*readLineAscii(ascii, '\n'), String(u"caf\u00e9"));
    EXPECT_FALSE(readLineAscii(ascii, '\n'));

    BinaryInputStream& utf8 = open("\xd0\xa0\xd1\x83\xd1\x81 \xe4\xb8\xad\xf0\x9f\x98\x80\nx");
    EXPECT_EQ(*readLineUtf8(utf8, '\n'), String(u"\u0420\u0443\u0441 \u4e2d\U0001F600"));
    EXPECT_EQ(*readLineUtf8(utf8, '\n'), String(u"x"));

    BinaryInputStream& utf16 = open(std::string("a\0\0\0b\0\n\0c\0", 10));
    EXPECT_EQ(*readLineUtf16(utf16, u'\n'), String(u"a"));
    EXPECT_EQ(*readLineUtf16(utf16, u'\n'), String(u"c"));

    BinaryInputStream& spans = open(std::string("ab\0c d", 6));
    EXPECT_EQ(*readSpanAscii(spans), String(u"ab"));
    EXPECT_EQ(*readSpanUtf8(spans), String(u"d"));
    EXPECT_FALSE(readSpanUtf8(spans));

    BinaryInputStream& empty = open("\n");
    const Optional<String> line = readLineUtf8(empty, '\n');
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(PutBackAndSeek, ReaderStreams, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("Seekable") : std::string("Buffered");
});

} // namespace
} // namespace Velmix::Io
