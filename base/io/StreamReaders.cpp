#include "base/io/StreamReaders.h"

#include "base/common/Exception.h"

#include <string>
#include <type_traits>

namespace Velmix::Io {

namespace {

template <typename Char> using Unit = std::make_unsigned_t<Char>;

constexpr char16_t CR = 13;
constexpr char16_t LF = 10;

template <typename Char> bool isBlank(Char c) {
    const auto u = Unit<Char>(c);
    return (u >= 9 && u <= 13) || u == 32;
}

template <typename Char>
Char decodeUnit(const unsigned char (&raw)[sizeof(Char)], Flags<ReadCharFlag> flags) {
    if constexpr (sizeof(Char) == 1) {
        return Char(raw[0]);
    } else {
        return flags.has(ReadCharFlag::SWAP_BYTES) ? Char((raw[0] << 8) | raw[1])
                                                   : Char(raw[0] | (raw[1] << 8));
    }
}

String asciiText(const Stack<char>& units) {
    return Detail::asciiToString(units.data(), std::size_t(units.size()));
}

String utf8Text(const Stack<char>& units) {
    return units.isEmpty() ? String() : String::fromUtf8(units.data(), std::size_t(units.size()));
}

String utf16Text(const Stack<char16_t>& units) {
    return Detail::utf16ToString(units.data(), std::size_t(units.size()));
}

template <typename Char, typename Convert>
Optional<String> convert(Optional<Stack<Char>>&& units, Convert convertUnits) {
    if (!units) {
        return {};
    }
    return convertUnits(*units);
}

} // namespace

String Detail::asciiToString(const char* text, std::size_t length) {
    std::size_t n = 0;
    while (n < length && text[n] != 0) {
        ++n;
    }
    std::u16string wide(n, u'\0');
    for (std::size_t i = 0; i < n; ++i) {
        wide[i] = char16_t(static_cast<unsigned char>(text[i]));
    }
    return n == 0 ? String() : String(wide.data(), int(n));
}

String Detail::utf16ToString(const char16_t* text, std::size_t length) {
    std::size_t n = 0;
    while (n < length && text[n] != 0) {
        ++n;
    }
    return n == 0 ? String() : String(text, int(n));
}

template <typename Char> Optional<Char> readChar(BinaryInputStream& stream, Flags<ReadCharFlag> flags) {
    if (stream.eof()) {
        return {};
    }
    unsigned char raw[sizeof(Char)];
    const std::int64_t count = stream.read(raw, sizeof(Char));
    if (count == 0) {
        return {};
    }
    if (count != std::int64_t(sizeof(Char))) {
        throw Exception(u"Io::readChar() - Not enough bytes left in the binary input stream to read a "
                        u"character of the width required!");
    }
    const Char unit = decodeUnit<Char>(raw, flags);
    if (flags.has(ReadCharFlag::CRLF_AS_LF) && Unit<Char>(unit) == CR) {
        unsigned char next[sizeof(Char)];
        const std::int64_t nextCount = stream.read(next, sizeof(Char));
        if (nextCount == std::int64_t(sizeof(Char)) && Unit<Char>(decodeUnit<Char>(next, flags)) == LF) {
            return Char(LF);
        }
        // Not a line feed: the look-ahead goes back exactly as it came from the stream.
        stream.putBack(next, nextCount);
    }
    return unit;
}

template <typename Char>
Optional<Stack<Char>> readLine(BinaryInputStream& stream, Char delimiter, Flags<ReadCharFlag> flags) {
    if (stream.eof()) {
        return {};
    }
    Stack<Char> line;
    while (Optional<Char> c = readChar<Char>(stream, flags)) {
        if (*c == delimiter) {
            break;
        }
        line.push(*c);
    }
    if (!line.isEmpty() || !stream.eof()) {
        return line;
    }
    return {};
}

template <typename Char>
Optional<Stack<Char>> readSpan(BinaryInputStream& stream, Flags<ReadCharFlag> flags) {
    if (stream.eof()) {
        return {};
    }
    Optional<Char> c;
    do {
        c = readChar<Char>(stream, flags);
    } while (c && isBlank(*c));
    if (!c) {
        return {};
    }
    Stack<Char> span;
    span.push(*c);
    while ((c = readChar<Char>(stream, flags)) && !isBlank(*c)) {
        span.push(*c);
    }
    return span;
}

template Optional<char> readChar<char>(BinaryInputStream&, Flags<ReadCharFlag>);
template Optional<char16_t> readChar<char16_t>(BinaryInputStream&, Flags<ReadCharFlag>);
template Optional<Stack<char>> readLine<char>(BinaryInputStream&, char, Flags<ReadCharFlag>);
template Optional<Stack<char16_t>> readLine<char16_t>(BinaryInputStream&, char16_t, Flags<ReadCharFlag>);
template Optional<Stack<char>> readSpan<char>(BinaryInputStream&, Flags<ReadCharFlag>);
template Optional<Stack<char16_t>> readSpan<char16_t>(BinaryInputStream&, Flags<ReadCharFlag>);

Optional<String> readLineAscii(BinaryInputStream& stream, char delimiter, Flags<ReadCharFlag> flags) {
    return convert(readLine<char>(stream, delimiter, flags), asciiText);
}

Optional<String> readLineUtf8(BinaryInputStream& stream, char delimiter, Flags<ReadCharFlag> flags) {
    return convert(readLine<char>(stream, delimiter, flags), utf8Text);
}

Optional<String> readLineUtf16(BinaryInputStream& stream, char16_t delimiter, Flags<ReadCharFlag> flags) {
    return convert(readLine<char16_t>(stream, delimiter, flags), utf16Text);
}

Optional<String> readSpanAscii(BinaryInputStream& stream, Flags<ReadCharFlag> flags) {
    return convert(readSpan<char>(stream, flags), asciiText);
}

Optional<String> readSpanUtf8(BinaryInputStream& stream, Flags<ReadCharFlag> flags) {
    return convert(readSpan<char>(stream, flags), utf8Text);
}

Optional<String> readSpanUtf16(BinaryInputStream& stream, Flags<ReadCharFlag> flags) {
    return convert(readSpan<char16_t>(stream, flags), utf16Text);
}

void readRequired(BinaryInputStream& stream, void* destination, std::int64_t n) {
    if (stream.read(destination, n) != n) {
        throw Exception(u"Could not extract the required number of bytes from the input stream");
    }
}

} // namespace Velmix::Io
