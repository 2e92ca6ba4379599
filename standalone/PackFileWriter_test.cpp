/*
 * Checks the writer against the real reader, PackFileVfs, rather than against expected bytes, so
 * the two must agree on the layout and the keystream. One test packs a mix of entries and reads
 * them back; the other covers refused names, the removal of an unclosed pack, a pack without
 * entries and adding after close.
 */
#include "standalone/PackFileWriter.h"

#include "base/common/Exception.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "standalone/PackFileTesting.h"
#include "standalone/PackFileVfs.h"

#include <gtest/gtest.h>

#include <random>

namespace Velmix {
namespace {

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) {
        c = char(rng());
    }
    return out;
}

std::string readEntry(const PackFileVfs& vfs, const char16_t* name) {
    AutoPtr<Io::SeekableBinaryInputStream> in = vfs.openForReading(FilePath(name));
    std::string out;
    // 65536 is no multiple of 7000, so in the big entries the reads straddle the writer's piece
    // borders: the tenth covers bytes 63000 to 69999.
    char buffer[7000];
    for (std::int64_t n; (n = in->read(buffer, sizeof(buffer))) > 0;) {
        out.append(buffer, std::size_t(n));
    }
    return out;
}

// What the writer packs, the reader gives back: stored and deflated entries, empty ones, entries
// larger than the writer's pieces, names in subfolders, whatever the seed word.
TEST(PackFileWriter, EveryEntryReadsBackThroughThePackReader) {
    TestDirectory dir;
    // The 3000000-byte entry exceeds both the 1 MiB copy buffer and the 65536-byte scrambling
    // piece. In big.hdr the run of 'a' shrinks to little while the 70000 random bytes hardly
    // shrink, which leaves its stored size well under the 200000 checked below.
    const struct {
        const char16_t* name;
        std::string bytes;
        bool deflate;
    } entries[] = {
        {u"export.scn", "<scene/>", true},
        {u"empty.bin", "", false},
        {u"empty-deflated.bin", "", true},
        {u"geometry/big.obj", randomBytes(3000000, 1), false},
        {u"assets/big.hdr", std::string(2500000, 'a') + randomBytes(70000, 2), true},
        {u"../outside/name \u00e9.png", "x", false},
    };
    // 0 takes the random-word path; the other two are used as given. Each round writes over the
    // pack of the round before.
    for (const std::uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        const FilePath path = dir / u"scene.pack";
        PackFileWriter writer(path, seed);
        for (const auto& e : entries) {
            writer.add(e.name, e.bytes, e.deflate);
        }
        EXPECT_EQ(writer.entryCount(), 6);
        const std::int64_t size = writer.close();
        EXPECT_EQ(size, Io::fileSize(path));
        ASSERT_TRUE(isPackFile(path));
        const PackFileVfs vfs(path);
        EXPECT_EQ(vfs.entries().size(), 6u);
        std::int64_t index = 0;
        for (const auto& e : entries) {
            EXPECT_EQ(readEntry(vfs, e.name), e.bytes) << String(e.name).toUtf8();
            // File ids follow the order of adding, from 0, not the order of the names.
            EXPECT_EQ(vfs.fileId(FilePath(e.name)), std::uint64_t(index++));
            EXPECT_EQ(vfs.entries().at(String(e.name)).deflated, e.deflate);
        }
        // Text compresses: the deflated entry takes far less than its bytes.
        EXPECT_LT(vfs.entries().at(u"assets/big.hdr").storedSize, 200000);
    }
}

TEST(PackFileWriter, BadNamesAreRefusedAndAnUnclosedPackIsRemoved) {
    TestDirectory dir;
    const FilePath path = dir / u"scene.pack";
    {
        PackFileWriter writer(path);
        EXPECT_TRUE(Io::fileExists(path));
        // The second name has exactly MAX_NAME_BYTES bytes, the shortest length that is refused.
        for (const String& bad : {String(), String(std::string(PackFileVfs::MAX_NAME_BYTES, 'n').c_str())}) {
            EXPECT_THROW(writer.add(bad, std::string("x"), false), Exception);
        }
        // A refused name leaves the writer usable.
        writer.add(u"one", std::string("1"), false);
    }
    // The writer went out of scope without close, so its destructor has removed the file.
    EXPECT_FALSE(Io::fileExists(path));
    PackFileWriter empty(path);
    empty.close();
    const PackFileVfs vfs(path);
    EXPECT_TRUE(vfs.entries().empty());
    // The name is a valid one, so it is the closed state that throws.
    EXPECT_THROW(empty.add(u"late", std::string("x"), false), Exception);
}

} // namespace
} // namespace Velmix
