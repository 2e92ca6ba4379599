/*
 * Expands printf-like UTF-16 formats by walking the format once and rebuilding each conversion as
 * a narrow spec. Numbers and pointers go through the C library with that spec, whereas texts and
 * characters are padded and cut here, because they hold UTF-16 units. Arguments are taken from the
 * list strictly in format order, so each conversion has to read exactly the type that its length
 * modifier calls for. The identity helpers at the end build their hexadecimal text without the
 * formatter.
 */
#include "host/objects/HostText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Velmix::Host {

namespace {

bool isFlag(MCHAR c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }
bool isDigit(MCHAR c) { return c >= u'0' && c <= u'9'; }

/// A number converted by the C library with the narrow form of the conversion's spec.
template <typename T>
MSTR printed(const std::string& spec, T value) {
    char buffer[512];
    // The result is the full length wanted, even when the buffer held less, or negative on an
    // error. The loop therefore stops at 511 characters, and an error gives an empty text.
    const int n = std::snprintf(buffer, sizeof(buffer), spec.c_str(), value);
    MSTR text;
    for (int i = 0; i < n && i < int(sizeof(buffer)) - 1; ++i) {
        // Going through unsigned char keeps a byte above 0x7f from being sign-extended into a unit
        // such as 0xffe9.
        text += MCHAR(static_cast<unsigned char>(buffer[i]));
    }
    return text;
}

/// An integer conversion (spec ends with its letter) of the argument's type by the length
/// modifier: "ll" and "j" the long long, "l", "z" and "t" the long, "h" and "hh" the int cut to
/// the short and the char, none the int.
template <typename Int, typename Long, typename LongLong, typename Short, typename Char>
MSTR printedInteger(std::string spec, const std::string& length, std::va_list& args) {
    if (length == "ll" || length == "j") {
        return printed(spec.insert(spec.size() - 1, "ll"), va_arg(args, LongLong));
    }
    if (length == "l" || length == "z" || length == "t") {
        return printed(spec.insert(spec.size() - 1, "l"), va_arg(args, Long));
    }
    if (length == "h") {
        // Variadic calls promote short and char to int, so an int is read and then cut: 65535
        // under "%hd" prints -1, and 511 under "%hhu" prints 255.
        return printed(spec, Int(Short(va_arg(args, Int))));
    }
    if (length == "hh") {
        return printed(spec, Int(Char(va_arg(args, Int))));
    }
    return printed(spec, va_arg(args, Int));
}

/// A text padded to the width (left-aligned with "-"), cut to the precision.
MSTR padded(MSTR text, bool left, int width, int precision) {
    if (precision >= 0 && int(text.size()) > precision) {
        text.resize(std::size_t(precision));
    }
    if (width > int(text.size())) {
        const MSTR fill(std::size_t(width) - text.size(), u' ');
        text = left ? text + fill : fill + text;
    }
    return text;
}

} // namespace

MSTR FormatHostText(const MCHAR* format, std::va_list arguments) {
    MSTR out;
    if (!format) {
        return out;
    }
    std::va_list args;
    // Reading from a copy leaves the caller's list where it was. The local also has the real
    // va_list type, which can be bound by reference even where a va_list parameter decays to a
    // pointer.
    va_copy(args, arguments);
    for (const MCHAR* p = format; *p;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        // Kept so that an unrecognised conversion can be copied out from its percent sign.
        const MCHAR* start = p++;
        if (*p == u'%') {
            out += u'%';
            ++p;
            continue;
        }
        std::string spec = "%";
        bool left = false;
        while (isFlag(*p)) {
            left = left || *p == u'-';
            spec += char(*p++);
        }
        int width = -1;
        if (*p == u'*') {
            width = va_arg(args, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            // The star is replaced by its value, because the C library later receives only the
            // number itself: "%*.*f" with 7 and 2 becomes "%7.2f".
            spec += std::to_string(width);
            ++p;
        } else if (isDigit(*p)) {
            width = 0;
            while (isDigit(*p)) {
                width = width * 10 + (*p - u'0');
                spec += char(*p++);
            }
        }
        int precision = -1;
        if (*p == u'.') {
            spec += '.';
            ++p;
            // A point without digits means precision zero, so "%.s" prints no characters of its
            // text.
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(args, int);
                ++p;
                if (precision < 0) {
                    // A negative precision counts as none.
                    spec.pop_back();
                    precision = -1;
                } else {
                    spec += std::to_string(precision);
                }
            } else {
                while (isDigit(*p)) {
                    precision = precision * 10 + (*p - u'0');
                    spec += char(*p++);
                }
            }
        }
        // Collected apart from the spec, since the modifier decides which type is read from the
        // list.
        std::string length;
        while (*p == u'h' || *p == u'l' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'L') {
            length += char(*p++);
        }
        const MCHAR conversion = *p;
        switch (conversion) {
        case u'd':
        case u'i':
            out += printedInteger<int, long, long long, short, signed char>(spec + char(conversion), length, args);
            break;
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            out += printedInteger<unsigned, unsigned long, unsigned long long, unsigned short, unsigned char>(
                spec + char(conversion), length, args);
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            spec += char(conversion);
            if (length == "L") {
                out += printed(spec.insert(spec.size() - 1, "L"), va_arg(args, long double));
            } else {
                out += printed(spec, va_arg(args, double));
            }
            break;
        case u'p':
            out += printed(spec + "p", va_arg(args, void*));
            break;
        case u'c': {
            // A character argument arrives promoted to int, so both forms read an int. Passing -1
            // below keeps a precision in the format from cutting the character away.
            const MSTR one(1, length == "h" ? MCHAR(static_cast<unsigned char>(va_arg(args, int)))
                                            : MCHAR(va_arg(args, int)));
            out += padded(one, left, width, -1);
            break;
        }
        case u's': {
            MSTR text;
            if (length == "h") {
                const char* narrow = va_arg(args, const char*);
                text = narrow ? toHost(String::fromUtf8(narrow)) : MSTR(u"(null)");
            } else {
                const MCHAR* wide = va_arg(args, const MCHAR*);
                text = wide ? MSTR(wide) : MSTR(u"(null)");
            }
            out += padded(text, left, width, precision);
            break;
        }
        default:
            // "%n", an unknown conversion or a format that ends inside one: as it stands.
            out.append(start, std::size_t(p - start));
            if (conversion) {
                out += conversion;
            }
            break;
        }
        // A format that ends inside a conversion leaves p on the terminator; stepping over it
        // would carry the loop past the end of the string.
        if (conversion) {
            ++p;
        }
    }
    va_end(args);
    return out;
}

MSTR FormatHostTextOf(const MCHAR* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    MSTR text = FormatHostText(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace Velmix::Host

namespace Velmix::Host::Detail {

String hexText(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    char text[11] = {'0', 'x'};
    for (int i = 0; i < 8; ++i) {
        // Takes four bits at a time from the top: the first digit uses a shift of 28 and the last
        // a shift of 0, so 0x82 gives "0x00000082" with its leading zeros.
        text[2 + i] = digits[(value >> (28 - 4 * i)) & 0xf];
    }
    text[10] = 0;
    return String(text);
}

String classIdText(const Class_ID& id) { return "(" + hexText(id.PartA()) + ", " + hexText(id.PartB()) + ")"; }

} // namespace Velmix::Host::Detail
