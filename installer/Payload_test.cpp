/*
 * Checks the payload writer and reader through real files: a round trip, hand-written damaged
 * archives, a changed content byte and the path rule. Damage to the index or to the total length
 * has to be refused by open, while altered content of the right length has to pass open and fail
 * in read.
 */
#include "installer/Payload.h"

#include "installer/testing/InstallerTesting.h"

#include <gtest/gtest.h>

namespace Velmix::Installer {
namespace {

using namespace Testing;

class PayloadTest : public TemporaryMachine {};

TEST_F(PayloadTest, EntriesReadBackByteExactWithModeAndHash) {
    // The length 10 (3 control bytes, 6 letters, a newline) is spelled out because a plain C
    // string would end at the leading zero byte.
    writeFile(root / "a.bin", std::string("\0\1\2binary\n", 10));
    writeFile(root / "empty", "");
    fs::permissions(root / "a.bin", fs::perms(0755));
    PayloadWriter writer;
    writer.add("bin/a", (root / "a.bin").string());
    writer.add("empty", (root / "empty").string());
    writer.write((root / "p.vxp").string());

    PayloadReader reader;
    ASSERT_EQ(reader.open((root / "p.vxp").string()), "");
    ASSERT_EQ(reader.entries().size(), 2u);
    const PayloadEntry* a = reader.find("bin/a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mode, 0755u);
    EXPECT_EQ(a->sha256, sha256OfFile((root / "a.bin").string()));
    std::string error;
    const auto bytes = reader.read(*a, error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), std::string("\0\1\2binary\n", 10));
    // An entry of 0 bytes must come back as an empty vector, not as the nullopt that stands for a
    // failure.
    const auto empty = reader.read(*reader.find("empty"), error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // The SHA-256 of "abc" (FIPS 180-2).
    EXPECT_EQ(sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

/// A payload whose entry sizes add up to 2^64 + 3 with 3 bytes of contents: the total wraps to the
/// contents' length.
std::string wrappingSizes() {
    const std::string hash(64, 'a');
    // The reader takes sizes of at most 15 digits, so passing 2^64 needs many entries: 18446 of
    // 999999999999999 bytes come to 18445999999999981554, and the last line adds 744073709570065.
    constexpr int ENTRIES = 18447;
    std::string text = "VELMIX-PAYLOAD 1\n" + std::to_string(ENTRIES) + "\n";
    for (int i = 0; i + 1 < ENTRIES; ++i) {
        text += hash + " 644 999999999999999 f";
        // Numbered names keep the paths distinct, so the duplicate check cannot be what refuses
        // this payload.
        text += std::to_string(i) + "\n";
    }
    // 2^64 + 3 - 18446 x 999999999999999
    text += hash + " 644 744073709570065 last\n\nABC";
    return text;
}

TEST_F(PayloadTest, DamagedPayloadsAreRefusedWithTheFault) {
    const std::string hash(64, 'a');
    const struct {
        const char* name;
        std::string content;
        const char* fault;
    } cases[] = {
        {"other file", "PK\3\4", "does not start with"},
        {"no count", "VELMIX-PAYLOAD 1\n", "no entry count"},
        {"path leaving the folder", "VELMIX-PAYLOAD 1\n1\n" + hash + " 644 1 ../x\n\nA", "does not parse"},
        {"absolute path", "VELMIX-PAYLOAD 1\n1\n" + hash + " 644 1 /etc/x\n\nA", "does not parse"},
        {"short hash", "VELMIX-PAYLOAD 1\n1\nabc 644 1 x\n\nA", "does not parse"},
        {"duplicate", "VELMIX-PAYLOAD 1\n2\n" + hash + " 644 1 x\n" + hash + " 644 1 x\n\nAB", "listed twice"},
        {"truncated contents", "VELMIX-PAYLOAD 1\n1\n" + hash + " 644 5 x\n\nAB", "bytes long instead of 5"},
        {"trailing bytes", "VELMIX-PAYLOAD 1\n1\n" + hash + " 644 1 x\n\nABC", "bytes long instead of 1"},
        {"index cut short", "VELMIX-PAYLOAD 1\n3\n" + hash + " 644 1 x\n", "index ends after 1"},
        {"sizes adding up past 2^64 to the contents' length", wrappingSizes(), "more than the file holds"},
    };
    for (const auto& c : cases) {
        writeFile(root / "bad.vxp", c.content);
        PayloadReader reader;
        // Compares only a fragment of the text, because the full message also names the temporary
        // file.
        const std::string error = reader.open((root / "bad.vxp").string());
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(PayloadTest, ContentThatDoesNotMatchItsHashIsNotHandedOut) {
    writeFile(root / "a", "original");
    PayloadWriter writer;
    writer.add("a", (root / "a").string());
    writer.write((root / "p.vxp").string());
    std::string bytes = readFile(root / "p.vxp");
    // The payload's last byte is the last byte of its only content, so the index stays intact:
    // "original" turns into "originam" at the same length.
    bytes[bytes.size() - 1] ^= 1;
    writeFile(root / "p.vxp", bytes);
    PayloadReader reader;
    // Has to succeed, since open does not look at content hashes; the refusal belongs to read.
    ASSERT_EQ(reader.open((root / "p.vxp").string()), "");
    std::string error;
    EXPECT_FALSE(reader.read(reader.entries()[0], error));
    EXPECT_NE(error.find("does not match its SHA-256"), std::string::npos) << error;
}

TEST(PayloadPaths, OnlyPlainRelativePathsAreTaken) {
    for (const char* good : {"a", "bin/Velmix", "samples/cornell/geometry/room.obj", "a b/c"}) {
        EXPECT_TRUE(isPlainRelativePath(good)) << good;
    }
    // "a//b" and "a/" are here for their empty parts, "a/../b" for a ".." in the middle that would
    // still resolve to a path inside the folder.
    for (const char* bad : {"", "/a", "a/../b", "..", "./a", "a//b", "a/", "a\\b"}) {
        EXPECT_FALSE(isPlainRelativePath(bad)) << bad;
    }
}

} // namespace
} // namespace Velmix::Installer
