// The host's formatting of its messages: the conversions with their flags, widths and
// precisions, the texts that are arguments, and every call of the system log in the host layer
// and the plug-ins passing its text as an argument, never as the format.

#include "host/objects/HostText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Velmix::Host {
namespace {

std::string utf8(const MSTR& text) { return fromHost(text).toUtf8(); }

TEST(HostTextFormat, ConversionsFillTheirArguments) {
    const struct {
        std::string expected;
        MSTR text;
    } cases[] = {
        {"Cannot write /out/x.exr: no folder", FormatHostTextOf(u"Cannot write %s", u"/out/x.exr: no folder")},
        {"100% of 7", FormatHostTextOf(u"100%% of %d", 7)},
        {"[  -42|-42  |-0042]", FormatHostTextOf(u"[%5d|%-5d|%05d]", -42, -42, -42)},
        {"[+3| 3]", FormatHostTextOf(u"[%+d|% d]", 3, 3)},
        {"4294967295 ff FF 0x1f 17", FormatHostTextOf(u"%u %x %X %#x %o", UINT_MAX, 255u, 255u, 31u, 15u)},
        {"9000000000 -9000000000 18446744073709551615",
         FormatHostTextOf(u"%lld %ld %llu", 9000000000LL, -9000000000L, ULLONG_MAX)},
        {"size 12", FormatHostTextOf(u"size %zu", std::size_t(12))},
        {"-1 255", FormatHostTextOf(u"%hd %hhu", 65535, 511u)},
        {"0.500 1.5e+03 0.25 2.5", FormatHostTextOf(u"%.3f %.1e %g %G", 0.5, 1500.0, 0.25, 2.5)},
        {"[   1.25]", FormatHostTextOf(u"[%*.*f]", 7, 2, 1.25)},
        {"[ab   |  abc|ab]", FormatHostTextOf(u"[%-5.2s|%5s|%.*s]", u"abcd", u"abc", 2, u"abc")},
        {"\u00e9t\u00e9 and \u65e5", FormatHostTextOf(u"%hs and %ls", "\xc3\xa9t\xc3\xa9", u"\u65e5")},
        {"(null) (null)", FormatHostTextOf(u"%s %hs", static_cast<const MCHAR*>(nullptr), static_cast<const char*>(nullptr))},
        {"[x]  y", FormatHostTextOf(u"[%c]%3c", int(u'x'), int(u'y'))},
        // "%n" writes nothing and takes no argument; an unknown conversion and a cut one stand as
        // they are.
        {"a%nb %q 5 %", FormatHostTextOf(u"a%nb %q %d %", 5)},
        {"", FormatHostTextOf(nullptr)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(c.text), c.expected);
    }
    // A pointer prints as the C library prints it.
    int value = 0;
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%p", static_cast<void*>(&value));
    EXPECT_EQ(utf8(FormatHostTextOf(u"%p", static_cast<void*>(&value))), expected);
}

/// The text of every call of the system log's LogEntry: from "LogEntry(" to its closing ")".
std::vector<std::string> logEntryCalls(const std::string& source) {
    std::vector<std::string> calls;
    const std::string name = "LogEntry(";
    for (std::size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1)) {
        int depth = 0;
        bool quoted = false;
        std::size_t end = at + name.size() - 1;
        for (; end < source.size(); ++end) {
            const char c = source[end];
            if (quoted) {
                if (c == '\\') {
                    ++end;
                } else if (c == '"') {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            }
        }
        calls.push_back(source.substr(at, end + 1 - at));
    }
    return calls;
}

/// The arguments of a call, split at its top-level commas and trimmed.
std::vector<std::string> argumentsOf(const std::string& call) {
    std::vector<std::string> arguments;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = call.find('(') + 1; i + 1 < call.size(); ++i) {
        const char c = call[i];
        if (quoted) {
            current += c;
            if (c == '\\') {
                current += call[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            arguments.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    arguments.push_back(current);
    for (std::string& a : arguments) {
        a.erase(0, a.find_first_not_of(" \t\n"));
        a.erase(a.find_last_not_of(" \t\n") + 1);
    }
    return arguments;
}

// A text that comes from a scene, a file name or an error passed as the format would read
// arguments that were never given at its first "%": every call gives a literal format.
TEST(HostTextFormat, EveryLogEntryCallGivesALiteralFormat) {
    int calls = 0;
    for (const char* folder : {"host", "hostplugin", "hostutils"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VELMIX_SOURCE_DIR) + "/" + folder)) {
            const std::string path = entry.path().string();
            const bool source = entry.path().extension() == ".cpp" || entry.path().extension() == ".h";
            if (!entry.is_regular_file() || !source || path.find("_test.cpp") != std::string::npos) {
                continue;
            }
            std::ifstream file(path);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            for (const std::string& call : logEntryCalls(text)) {
                const std::vector<std::string> arguments = argumentsOf(call);
                // The declarations and definitions name the parameter.
                if (arguments.size() >= 4 && arguments[3].find("MCHAR* format") != std::string::npos) {
                    continue;
                }
                ++calls;
                ASSERT_GE(arguments.size(), 4u) << path << ": " << call;
                EXPECT_EQ(arguments[3].rfind("u\"", 0), 0u) << path << ": " << call;
                // A format with a conversion has an argument for it.
                if (arguments[3].find("%s") != std::string::npos) {
                    EXPECT_GE(arguments.size(), 5u) << path << ": " << call;
                }
            }
        }
    }
    EXPECT_GE(calls, 12);
}

} // namespace
} // namespace Velmix::Host
