/*
 * Builds packs in memory, writes them to one path in a test directory and compares what
 * PackFileVfs returns or throws with the bytes and messages expected. Sound packs come from
 * makePack. Damaged ones are made either by changing finished pack bytes, which hits the guard,
 * the trailer or scrambled data, or by giving assemblePack a faulty plain directory, which then
 * inflates properly and reaches the size checks behind it.
 */
#include "standalone/PackFileVfs.h"

#include "base/common/Exception.h"
#include "base/io/TestDirectory.h"
#include "base/system/TestTiming.h"
#include "standalone/PackFileTesting.h"
#include "standalone/PackKeystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>

namespace Velmix {
namespace {

using Testing::PackEntry;

// The fixed seed gives the same bytes on each run. Such bytes hardly compress, so a deflated entry
// made of them keeps many stored bytes.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char& c : out) {
        c = char(rng());
    }
    return out;
}

// Takes a read shorter than piece as the end of the stream. 8 bytes in pieces of 7 arrive as 7 and
// 1; when the length is a multiple of piece, one more read returns 0 and ends the loop.
std::string readAll(Io::BinaryInputStream& stream, std::int64_t piece) {
    std::string out;
    std::string buffer(std::size_t(piece), '\0');
    while (true) {
        const std::int64_t got = stream.read(buffer.data(), piece);
        out.append(buffer.data(), std::size_t(got));
        if (got < piece) {
            return out;
        }
    }
}

// Catches only Exception; another type escapes and fails the test. The text returned when nothing
// is thrown matches none of the expected messages, so a missing error shows up as a mismatch.
String messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return String(u"(no exception)");
}

class PackFileVfsTest : public ::testing::Test {
protected:
    // Uses the same path for every pack, which is why the tests can build the expected fileAccess
    // message from dir and "scene.pack".
    FilePath write(const std::string& bytes) {
        const FilePath path = dir / u"scene.pack";
        Testing::writeBytes(path, bytes);
        return path;
    }

    TestDirectory dir;
};

TEST_F(PackFileVfsTest, EntriesReadBackWhateverTheirSizeStorageAndReadPieces) {
    const std::vector<PackEntry> entries = {
        {"export.scn", "<scene/>", false},
        {"empty.bin", "", false},
        {"empty-deflated.bin", "", true},
        {"one.bin", "x", true},
        {"geometry\\big.obj", randomBytes(300000, 1), false},
        {"assets/big.hdr", std::string(200000, 'a') + randomBytes(70000, 2), true},
    };
    const FilePath pack = write(Testing::makePack(entries));
    ASSERT_TRUE(isPackFile(pack));
    const PackFileVfs vfs(pack);

    // No name repeats here, so the directory position equals the index i. The name stored with a
    // backslash is looked up with "/", the form in which the map holds it.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        String name = String::fromUtf8(entries[i].name);
        name.replace(u"\\", u"/");
        SCOPED_TRACE(entries[i].name);
        EXPECT_TRUE(vfs.fileExists(FilePath(name)));
        EXPECT_EQ(vfs.fileId(FilePath(name)), i);
        // The last size is larger than the biggest entry, so a single short read returns
        // everything. In pieces of 4096 the 300000 bytes take 73 full reads and one of 992.
        for (const std::int64_t piece : {1, 7, 4096, 1 << 20}) {
            AutoPtr<Io::SeekableBinaryInputStream> stream = vfs.openForReading(FilePath(name));
            EXPECT_EQ(readAll(*stream, piece), entries[i].bytes) << "pieces of " << piece;
            EXPECT_TRUE(stream->eof());
        }
    }
}

TEST_F(PackFileVfsTest, NamesMatchWithEitherSeparatorButWithCase) {
    const PackFileVfs vfs(write(Testing::makePack({{"maps\\wood.png", "w"}, {"geometry/g0.obj", "g"}})));
    EXPECT_TRUE(vfs.fileExists(FilePath(u"maps/wood.png")));
    EXPECT_TRUE(vfs.fileExists(FilePath(u"maps\\wood.png")));
    EXPECT_TRUE(vfs.fileExists(FilePath(u"geometry\\g0.obj")));
    EXPECT_FALSE(vfs.fileExists(FilePath(u"Maps/wood.png")));
    // Only the separators are unified: a "./" prefix stays part of the name and finds nothing.
    EXPECT_FALSE(vfs.fileExists(FilePath(u"./maps/wood.png")));
    // The error names the path that was asked for, not the pack.
    EXPECT_EQ(messageOf([&] { vfs.openForReading(FilePath(u"MAPS/wood.png")); }),
              Exception::fileAccess(FilePath(u"MAPS/wood.png")).getMessage());
    EXPECT_EQ(messageOf([&] { vfs.fileId(FilePath(u"nothere")); }),
              String(u"PackFileVfs::fileId() - fileName not recognized."));
}

TEST_F(PackFileVfsTest, EmptyPackHasNoEntries) {
    // This pack is 16 bytes long, the guard, the seed word and a directory length of 0, which is
    // the smallest size the constructor accepts.
    const PackFileVfs vfs(write(Testing::assemblePack(7, "", "")));
    EXPECT_TRUE(vfs.entries().empty());
    EXPECT_FALSE(vfs.fileExists(FilePath(u"export.scn")));
    EXPECT_EQ(messageOf([&] { vfs.openForReading(FilePath(u"export.scn")); }),
              Exception::fileAccess(FilePath(u"export.scn")).getMessage());
}

TEST_F(PackFileVfsTest, LaterRecordOfANameWinsAndEarlierDataStillShiftsLaterEntries) {
    const PackFileVfs vfs(write(Testing::makePack({
        {"a.txt", "first version", false},
        {"b.txt", randomBytes(5000, 3), true},
        {"a.txt", "second version", true},
        {"c.txt", "after both", false},
    })));
    // Four records leave three names, but ids count records, so "c.txt" below has id 3 although
    // the map holds only three entries.
    EXPECT_EQ(vfs.entries().size(), 3u);
    EXPECT_EQ(vfs.fileId(FilePath(u"a.txt")), 2u);
    EXPECT_EQ(readAll(*vfs.openForReading(FilePath(u"a.txt")), 100), "second version");
    EXPECT_EQ(vfs.fileId(FilePath(u"c.txt")), 3u);
    // Reads correctly only if the offset and the keystream both moved past the 13 bytes of the
    // first "a.txt", which no name reaches any more.
    EXPECT_EQ(readAll(*vfs.openForReading(FilePath(u"c.txt")), 100), "after both");
}

TEST_F(PackFileVfsTest, StoredEntrySeeksAndEndsLikeAFile) {
    const std::string bytes = randomBytes(10000, 4);
    // The entry in front puts "data.bin" at offset 341 of the pack, so positions counted from the
    // start of the file instead of the entry would return wrong bytes.
    const PackFileVfs vfs(write(Testing::makePack({{"skip.bin", randomBytes(333, 5)}, {"data.bin", bytes}})));
    AutoPtr<Io::SeekableBinaryInputStream> stream = vfs.openForReading(FilePath(u"data.bin"));

    std::string part(100, '\0');
    stream->seekg(5000, Io::SeekOrigin::BEGINNING);
    ASSERT_EQ(stream->read(part.data(), 100), 100);
    EXPECT_EQ(part, bytes.substr(5000, 100));
    // The read above ended at 5100, so this lands on 1100. Going backwards also requires the
    // keystream to be set for an earlier position.
    stream->seekg(-4000, Io::SeekOrigin::CURRENT);
    ASSERT_EQ(stream->read(part.data(), 100), 100);
    EXPECT_EQ(part, bytes.substr(1100, 100));

    // Past the end: what is left, then nothing, with the end flag.
    stream->seekg(-30, Io::SeekOrigin::END);
    EXPECT_EQ(stream->read(part.data(), 100), 30);
    EXPECT_EQ(part.substr(0, 30), bytes.substr(9970));
    EXPECT_TRUE(stream->eof());
    // Seeking clears the end flag that the short read set, and standing at the end does not set it
    // again; only a read that falls short does.
    stream->seekg(0, Io::SeekOrigin::END);
    EXPECT_FALSE(stream->eof());
    EXPECT_EQ(stream->read(part.data(), 1), 0);

    // Outside the entry: refused, position kept.
    stream->seekg(10, Io::SeekOrigin::BEGINNING);
    // 10000, the position just after the last byte, is allowed, as the seek to the end above
    // shows; -1 and 10001 are the nearest targets outside.
    for (const std::int64_t target : {-1ll, 10001ll}) {
        EXPECT_EQ(messageOf([&] { stream->seekg(target, Io::SeekOrigin::BEGINNING); }),
                  Exception::fileAccess(dir / u"scene.pack").getMessage());
    }
    EXPECT_EQ(stream->tellg(), 10);
    ASSERT_EQ(stream->read(part.data(), 5), 5);
    EXPECT_EQ(part.substr(0, 5), bytes.substr(10, 5));
}

TEST_F(PackFileVfsTest, DeflatedEntryIsInMemoryAndSeekableFromEndToStart) {
    const std::string bytes = std::string(50000, 'z') + randomBytes(1000, 6);
    const FilePath pack = write(Testing::makePack({{"d.bin", bytes, true}}));
    // The file system is a temporary that is gone after this statement, so the stream is also
    // shown to outlive it.
    AutoPtr<Io::SeekableBinaryInputStream> stream = PackFileVfs(pack).openForReading(FilePath(u"d.bin"));
    // No handle on the pack stays open: it may be replaced while the stream lives.
    std::filesystem::remove(pack.nativeUtf8());
    stream->seekg(0, Io::SeekOrigin::END);
    EXPECT_EQ(stream->tellg(), std::int64_t(bytes.size()));
    stream->seekg(0, Io::SeekOrigin::BEGINNING);
    EXPECT_EQ(readAll(*stream, 999), bytes);
}

TEST_F(PackFileVfsTest, IsPackFileOnlyForTheGuard) {
    EXPECT_TRUE(isPackFile(write(Testing::assemblePack(1, "", ""))));
    // Two bytes are too few for a guard. The short read throws inside isPackFile and comes back as
    // false, as does the missing file below.
    EXPECT_FALSE(isPackFile(write("VM")));
    EXPECT_FALSE(isPackFile(write("<scene></scene>")));
    EXPECT_FALSE(isPackFile(dir / u"missing.pack"));
}

// A pack comes from outside: every damage gives an error, quickly and without a large allocation.
TEST_F(PackFileVfsTest, DamagedPacksAreRefused) {
    const std::string good = Testing::makePack({{"export.scn", "<scene/>"}, {"big.bin", randomBytes(4000, 7), true}});
    const String fileAccess = Exception::fileAccess(dir / u"scene.pack").getMessage();
    const String shortField(u"Could not load object from the stream.");
    const String badGuard = "checkGuard() failed. Guard: " + toString(PackKeystream::GUARD);
    const String inflate(u"Error while uncompressing data");
    // With the default 100 data bytes the entry data ends at offset 108, so 100 is the largest
    // stored size a first record may claim.
    const auto withDirectory = [&](const std::string& plainDirectory, const std::string& data = std::string(100, 'd')) {
        return Testing::assemblePack(9, data, plainDirectory);
    };
    // Replaces only the directory length, the last 8 bytes; the rest of the pack stays sound.
    const auto withTrailer = [](std::string bytes, std::int64_t length) {
        std::memcpy(bytes.data() + bytes.size() - 8, &length, 8);
        return bytes;
    };
    // A record here takes 58 bytes: 40 of name, its NUL, two sizes of 8 and the flag. Its zero
    // sizes pass every range check and its name is short, so only the limit on the inflated
    // directory can stop the 289263 records.
    std::string zipBomb;
    while (zipBomb.size() <= std::size_t(PackFileVfs::MAX_DIRECTORY_BYTES)) {
        zipBomb += Testing::directoryRecord(std::string(40, 'n'), 0, 0, false);
    }
    std::string flippedDirectory = good;
    // The last 8 bytes are the trailer, so this is the fourth byte from the end of the directory.
    // A zlib stream ends in a 4-byte checksum, so the records stay intact and only the checksum no
    // longer matches.
    flippedDirectory[flippedDirectory.size() - 12] ^= 0x55;

    struct Case {
        const char* what;
        std::string bytes;
        String message;
    };
    // Several cases sit just past a limit. The length good.size() - 15 is one more than header and
    // trailer leave room for. The 12-byte pack has its guard and seed word but is under 16 bytes.
    // A record cut to 10 bytes keeps "a", the NUL and the whole stored size, so the unpacked size
    // is the missing field. Two sizes of 60 fit one by one but not together in 100 bytes. The
    // explicit length 6 for "a.txt\0" keeps the NUL, which a plain literal would lose.
    const std::vector<Case> cases = {
        {"three bytes", good.substr(0, 3), shortField},
        {"guard only", good.substr(0, 6), shortField},
        {"another guard", "XXXX" + good.substr(4), badGuard},
        {"no trailer", good.substr(0, 12), shortField},
        {"directory longer than the file", withTrailer(good, std::int64_t(good.size()) - 15), fileAccess},
        {"directory length near the largest", withTrailer(good, INT64_MAX), fileAccess},
        {"directory does not inflate", Testing::assemblePack(9, "abc", "", std::string(40, 'q')), inflate},
        {"directory flipped", flippedDirectory, inflate},
        {"record ends after its name", withDirectory(std::string("a.txt\0", 6)), shortField},
        {"record cut in its sizes", withDirectory(Testing::directoryRecord("a", 5, 5, false).substr(0, 10)), shortField},
        {"negative stored size", withDirectory(Testing::directoryRecord("a", -5, 0, false)), fileAccess},
        {"stored size beyond the data", withDirectory(Testing::directoryRecord("a", 101, 0, false)), fileAccess},
        {"stored sizes add up beyond the data",
         withDirectory(Testing::directoryRecord("a", 60, 0, false) + Testing::directoryRecord("b", 60, 0, false)),
         fileAccess},
        {"huge stored size", withDirectory(Testing::directoryRecord("a", std::int64_t(1) << 62, 0, false)), fileAccess},
        {"huge unpacked size", withDirectory(Testing::directoryRecord("a", 100, std::int64_t(1) << 40, true)), fileAccess},
        {"negative unpacked size", withDirectory(Testing::directoryRecord("a", 100, -1, true)), fileAccess},
        {"name without end", withDirectory(std::string(PackFileVfs::MAX_NAME_BYTES + 10, 'n')), fileAccess},
        {"directory inflates beyond its limit", withDirectory(zipBomb), fileAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FilePath pack = write(c.bytes);
        // Refused at once: the reader never works through the sizes a damaged pack claims. The
        // reader's own processor time counts, which other programs on the machine do not stretch.
        const auto started = Testing::threadProcessorTime();
        // Compares the whole message, so a case cannot pass by failing at a different check from
        // the one it is meant for.
        EXPECT_EQ(messageOf([&] { PackFileVfs vfs(pack); }), c.message);
        EXPECT_LT(Testing::threadProcessorTime() - started, Testing::allowedTime(std::chrono::seconds(5)));
    }
}

// Cut anywhere, a pack either fails to open with one of the reader's errors or opens without the
// entries it lost.
TEST_F(PackFileVfsTest, TruncatedPacksFailOrLoseTheirEntries) {
    const std::string good = Testing::makePack({{"export.scn", randomBytes(3000, 10), true}, {"tail.bin", "t"}});
    const std::vector<String> allowed = {Exception::fileAccess(dir / u"scene.pack").getMessage(),
                                         String(u"Could not load object from the stream."),
                                         String(u"Error while uncompressing data")};
    // After a cut, the last 8 bytes left are read as the directory length. They are then
    // arbitrary: a negative value opens as an empty pack, while one too large for the file is
    // refused. The cut at 0 leaves an empty file, which fails at the guard.
    for (std::size_t cut = 0; cut < good.size(); cut += 97) {
        SCOPED_TRACE(cut);
        const FilePath pack = write(good.substr(0, cut));
        try {
            const PackFileVfs vfs(pack);
            EXPECT_FALSE(vfs.fileExists(FilePath(u"export.scn")));
        } catch (const Exception& e) {
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), e.getMessage()), allowed.end()) << e.what();
        }
    }
}

TEST_F(PackFileVfsTest, NegativeDirectoryLengthIsAnEmptyPack) {
    std::string bytes = Testing::makePack({{"export.scn", "x"}});
    const std::int64_t length = -3;
    // The record of "export.scn" is still in the file; the length alone decides that the directory
    // is not read.
    std::memcpy(bytes.data() + bytes.size() - 8, &length, 8);
    EXPECT_TRUE(PackFileVfs(write(bytes)).entries().empty());
}

TEST_F(PackFileVfsTest, EntriesWhoseDataIsMissingAreRefusedWhenRead) {
    const String fileAccess = Exception::fileAccess(dir / u"scene.pack").getMessage();
    // A deflated entry that inflates to fewer bytes than its directory claims.
    {
        Testing::PackEntry shortEntry{"short.bin", std::string(1000, 's'), true};
        shortEntry.overrideUnpacked = true;
        // 1001 is within the deflate ratio of the stored bytes, so the pack opens. The lie is
        // found only when inflating stops at 1000.
        shortEntry.unpackedSizeOverride = 1001;
        const PackFileVfs vfs(write(Testing::makePack({shortEntry})));
        EXPECT_EQ(messageOf([&] { vfs.openForReading(FilePath(u"short.bin")); }), fileAccess);
    }
    // A deflated entry whose stored bytes are damaged.
    {
        std::string pack = Testing::makePack({{"bad.bin", randomBytes(3000, 8), true}});
        // The entry data starts at offset 8, so this damages its thirteenth stored byte. The
        // directory is untouched, and the pack still opens.
        pack[20] ^= 0x40;
        const PackFileVfs vfs(write(pack));
        EXPECT_EQ(messageOf([&] { vfs.openForReading(FilePath(u"bad.bin")); }), String(u"Error while uncompressing data"));
    }
    // A stored entry of a pack cut short after it was opened.
    {
        const std::string bytes = Testing::makePack({{"long.bin", randomBytes(100000, 9)}});
        const FilePath pack = write(bytes);
        const PackFileVfs vfs(pack);
        // The sizes were checked when the pack was opened, so the entry is still found. 4992 of
        // its bytes remain: the first read of 4096 is covered, the second is not. Opening the
        // stream lies outside messageOf, so the error has to come from reading.
        std::filesystem::resize_file(pack.nativeUtf8(), 5000);
        AutoPtr<Io::SeekableBinaryInputStream> stream = vfs.openForReading(FilePath(u"long.bin"));
        EXPECT_EQ(messageOf([&] { readAll(*stream, 4096); }), fileAccess);
    }
}

} // namespace
} // namespace Velmix
