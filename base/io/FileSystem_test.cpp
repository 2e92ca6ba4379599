/*
 * Exercises the file functions on real files, links and FIFOs below a test directory. Each test
 * sets up its scene mostly through the standard library or direct system calls and checks contents
 * by reading them back with a stream, so the functions are seldom judged by one another. The
 * fixture supplies the helpers for this, and a derived fixture adds a fixed tree for the listing
 * tests. Many tests run a table of cases, with the path or name attached to a failure message.
 * Tests that change the working directory put it back before they compare, because it belongs to
 * the whole process.
 */
#include "base/io/FileSystem.h"

#include "base/common/Exception.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmix::Io {
namespace {

namespace fs = std::filesystem;

// googletest constructs a new fixture object for each test, so every test has its own m_dir and
// can reuse short names such as "f" or "from".
class FileSystemTest : public ::testing::Test {
protected:
    /// Writes a file below the test directory (name relative, UTF-8) and returns its FilePath.
    FilePath write(const char16_t* name, const std::string& content) {
        const FilePath path = m_dir / name;
        // The stream is a temporary, so it is closed and flushed when this statement ends and the
        // file is complete before the path is returned. An existing file is emptied first; a
        // missing parent directory is not created, so tests make it beforehand.
        std::ofstream(path.nativeUtf8(), std::ios::binary) << content;
        return path;
    }
    // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
    // fails if the file is gone.
    static std::string read(const FilePath& path) {
        std::ifstream in(path.nativeUtf8(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The same path in the type that std::filesystem takes, for making directories and links
    // without the functions under test.
    fs::path native(const char16_t* name) const { return fs::path((m_dir / name).nativeUtf8()); }

    TestDirectory m_dir;
};

// Drops order and duplicates. Order is left out because the system returns directory entries in no
// fixed sequence; tests that care about duplicates compare the sizes as well.
std::set<String> asSet(const Stack<FilePath>& paths) {
    std::set<String> result;
    for (const FilePath& p : paths) {
        result.insert(p.str());
    }
    return result;
}

TEST_F(FileSystemTest, ExistenceOfFilesDirectoriesAndFailedQueries) {
    write(u"file.txt", "abc");
    fs::create_directory(native(u"dir"));
    // A relative link target is resolved from the link's own directory, so this link leads to
    // itself and stat on it fails with ELOOP.
    fs::create_symlink("loop", native(u"loop"));
    fs::create_symlink("dir", native(u"dirlink"));
    fs::create_symlink("missing", native(u"dangling"));

    // The expected answers of fileExists and dirExists for one path. Both may be false, but no
    // case has both true.
    struct Case {
        FilePath path;
        bool file;
        bool dir;
    };
    const Case cases[] = {
        {m_dir / u"file.txt", true, false},
        {m_dir / u"dir", false, true},
        {m_dir / u"dir/", false, true},
        {m_dir / u"dir\\", false, true},
        {m_dir / u"dirlink", false, true},
        {m_dir / u"missing", false, false},
        {m_dir / u"missing/below", false, false},
        {m_dir / u"file.txt/below", false, false},
        {m_dir / u"dangling", false, false},
        {FilePath(), false, false},
        // The query fails for a reason other than a missing entry: counted as a directory.
        {m_dir / u"loop", false, true},
        {m_dir.path() / String(std::u16string(5000, u'n').c_str()), false, true},
    };
    for (const Case& c : cases) {
        // Cut to 200 bytes because one case has a name of 5000 characters, which is too long for
        // the system and would flood the message.
        SCOPED_TRACE(c.path.str().toUtf8().substr(0, 200));
        EXPECT_EQ(fileExists(c.path), c.file);
        EXPECT_EQ(dirExists(c.path), c.dir);
    }
}

TEST_F(FileSystemTest, FileSizeOfFilesDirectoriesAndMissingPaths) {
    EXPECT_EQ(fileSize(write(u"ten", "0123456789")), 10);
    EXPECT_EQ(fileSize(write(u"empty", "")), 0);
    EXPECT_EQ(fileSize(m_dir.path()), -1);
    EXPECT_EQ(fileSize(m_dir / u"missing"), -1);

    // A file another handle is writing to.
    const FilePath open = write(u"open", "");
    // Kept open while the size is queried: the 5 bytes must count as soon as they are written, not
    // only after the close.
    const int fd = ::open(open.nativeUtf8().c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "12345", 5), 5);
    EXPECT_EQ(fileSize(open), 5);
    ::close(fd);
}

TEST_F(FileSystemTest, FileIdIsTheSameForEveryNameOfOneFile) {
    const FilePath file = write(u"a.txt", "a");
    const FilePath other = write(u"b.txt", "b");
    fs::create_directory(native(u"sub"));
    fs::create_hard_link(native(u"a.txt"), native(u"sub/hard"));
    // The target is relative to sub, where the link lies, so it reaches a.txt one level up.
    fs::create_symlink("../a.txt", native(u"sub/soft"));

    const std::uint64_t id = fileId(file);
    EXPECT_EQ(fileId(m_dir / u"sub/hard"), id);
    EXPECT_EQ(fileId(m_dir / u"sub/soft"), id);
    EXPECT_EQ(fileId(m_dir / u"sub/../a.txt"), id);
    EXPECT_EQ(fileId(m_dir / u"sub\\..\\a.txt"), id);
    // Cannot fail by chance: both files lie on one device, so the mixed device part is equal and
    // the different inodes keep the ids apart.
    EXPECT_NE(fileId(other), id);
}

TEST_F(FileSystemTest, FileIdThrowsForDirectoriesAndMissingFiles) {
    const FilePath missing = m_dir / u"missing\\x.bin";
    try {
        fileId(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The path was built with a backslash, and the message has to show its generic form.
        EXPECT_EQ(e.getMessage(), u"Cannot open/read/write file '" + missing.genericStr() + u"'");
    }
    EXPECT_THROW(fileId(m_dir.path()), Exception);
}

// The expected constant is 11644473600 seconds, from 1601 to 1970, times 10000000 ticks. One
// second and 999999999 ns add 10000000 + 9999999 = 19999999 ticks, the incomplete last tick being
// dropped. A moment before 1601 has no unsigned value and becomes 0.
TEST(TimeStampTest, CountsHundredNanosecondsSince1601) {
    EXPECT_EQ(TimeStamp::fromUnixTime(0, 0).fileTime(), 116444736000000000ull);
    EXPECT_EQ(TimeStamp::fromUnixTime(1, 999999999).fileTime(), 116444736000000000ull + 19999999);
    EXPECT_EQ(TimeStamp::fromUnixTime(-11644473600ll, 0).fileTime(), 0u);
    EXPECT_EQ(TimeStamp::fromUnixTime(-11644473601ll, 0).fileTime(), 0u);

    const TimeStamp early(5), late(6);
    EXPECT_TRUE(early < late);
    EXPECT_FALSE(late < early);
    // Less-than has to be strict: a time does not come before itself.
    EXPECT_FALSE(early < early);
    EXPECT_TRUE(early != late);
    EXPECT_TRUE(early == TimeStamp(5));
}

TEST_F(FileSystemTest, TimeStampsCarryNanosecondsOfTheSelectedTime) {
    const FilePath file = write(u"t.bin", "x");
    // 2020-01-02 03:04:05.123456789 UTC written, 2021 read.
    const struct timespec times[2] = {{1609459200, 987654321}, {1577934245, 123456789}};
    // utimensat takes the access time first and the modification time second. The two differ in
    // both seconds and nanoseconds, so a mix-up of the selected times shows.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.nativeUtf8().c_str(), times, 0), 0);

    const Optional<TimeStamp> written = getFileTimeStamp(file, FileTimeStampType::LAST_WRITE);
    const Optional<TimeStamp> accessed = getFileTimeStamp(file, FileTimeStampType::LAST_ACCESS);
    const Optional<TimeStamp> created = getFileTimeStamp(file, FileTimeStampType::CREATION);
    ASSERT_TRUE(written && accessed && created);
    // 123456789 ns make 1234567 whole ticks of 100 ns; the remaining 89 ns are lost.
    EXPECT_EQ(written->fileTime(), (1577934245ull + 11644473600ull) * 10000000ull + 1234567);
    EXPECT_EQ(accessed->fileTime(), (1609459200ull + 11644473600ull) * 10000000ull + 9876543);
    // The creation time cannot be set by utimensat, so it is only bounded by the clock. One second
    // is added because time() drops the fraction, and a file made within the current second would
    // otherwise seem to lie in the future.
    const TimeStamp now = TimeStamp::fromUnixTime(::time(nullptr) + 1, 0);
    EXPECT_TRUE(*created < now);
    EXPECT_TRUE(TimeStamp::fromUnixTime(::time(nullptr) - 3600, 0) < *created);
}

TEST_F(FileSystemTest, TimeStampOfDirectoriesAndMissingFilesIsEmpty) {
    EXPECT_FALSE(getFileTimeStamp(m_dir.path(), FileTimeStampType::LAST_WRITE).hasValue());
    EXPECT_FALSE(getFileTimeStamp(m_dir / u"missing", FileTimeStampType::CREATION).hasValue());
}

TEST_F(FileSystemTest, TimeStampTypeOutsideTheEnumStops) {
    // The file exists, so an empty result for a missing file cannot be mistaken for the refusal of
    // the type.
    const FilePath file = write(u"t.bin", "x");
    try {
        getFileTimeStamp(file, FileTimeStampType(3));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // Compared only up to the bracket, so the check does not depend on the line number behind
        // it.
        EXPECT_TRUE(e.getMessage().startsWith(u"STOP@base/io/FileSystem.cpp(")) << e.what();
    }
}

TEST_F(FileSystemTest, CopyFileCopiesEveryByteAcrossBlockBoundaries) {
    // Sizes around the 4096-byte block: nothing to write, less than a block, exactly one, one byte
    // more, exactly two, and many with a partial end (100000 = 24 * 4096 + 1696).
    const std::size_t sizes[] = {0, 1, 4095, 4096, 4097, 8192, 100000};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The factor is odd, so the pattern runs through all 256 byte values, zero and line
            // ends among them: 7, 138, 13 and so on. Code that treated the data as text would be
            // caught.
            content[i] = char((i * 131 + 7) & 0xFF);
        }
        const FilePath from = write(u"source.bin", content);
        const FilePath to = m_dir / u"copy.bin";
        EXPECT_TRUE(copyFile(from, to, REPLACE_EXISTING));
        EXPECT_EQ(read(to), content);
        EXPECT_EQ(read(from), content);
    }
}

TEST_F(FileSystemTest, CopyFileKeepsAnExistingTargetUnlessReplacing) {
    const FilePath from = write(u"from", "new content");
    // Longer than the new content on purpose, 25 bytes against 11: a replacement that failed to
    // cut the old file would leave a tail and fail the last comparison.
    const FilePath to = write(u"to", "a much longer old content");
    EXPECT_FALSE(copyFile(from, to));
    EXPECT_EQ(read(to), "a much longer old content");
    EXPECT_EQ(read(from), "new content");

    EXPECT_TRUE(copyFile(from, to, REPLACE_EXISTING));
    EXPECT_EQ(read(to), "new content");
}

TEST_F(FileSystemTest, CopyFileOntoItselfIsRefusedAndLeavesItIntact) {
    const FilePath file = write(u"self.txt", "precious");
    fs::create_directory(native(u"sub"));
    fs::create_hard_link(native(u"self.txt"), native(u"sub/hard"));
    fs::create_symlink("../self.txt", native(u"sub/soft"));
    const FilePath sameFile[] = {file, m_dir / u"sub/hard", m_dir / u"sub/soft", m_dir / u"sub/../self.txt",
                                 m_dir / u"sub\\..\\self.txt"};
    for (const FilePath& target : sameFile) {
        SCOPED_TRACE(target.str().toUtf8());
        // Tried in both directions, since either name may be the source. The content is read after
        // each pair because a copy that emptied the target before noticing the identity would
        // destroy the one file there is.
        EXPECT_FALSE(copyFile(file, target, REPLACE_EXISTING));
        EXPECT_FALSE(copyFile(target, file, REPLACE_EXISTING));
        EXPECT_EQ(read(file), "precious");
    }
}

TEST_F(FileSystemTest, CopyFileThrowsWhenSourceOrTargetCannotBeOpened) {
    const FilePath from = write(u"from", "x");
    const FilePath missing = m_dir / u"missing";
    try {
        copyFile(missing, m_dir / u"to");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), Exception::fileAccess(missing).getMessage());
    }
    // O_CREAT makes a file but no parent directories, so the open fails, and the exception has to
    // name the target and not the source.
    const FilePath unreachable = m_dir / u"no/such/dir/to";
    try {
        copyFile(from, unreachable);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), Exception::fileAccess(unreachable).getMessage());
    }
    // Here the source is the directory. It opens for reading, so the refusal comes from the type
    // check and not from the open.
    EXPECT_THROW(copyFile(m_dir.path(), m_dir / u"dircopy"), Exception);
    fs::create_directory(native(u"targetdir"));
    // A directory cannot be opened for writing, even when replacing is allowed.
    EXPECT_THROW(copyFile(from, m_dir / u"targetdir", REPLACE_EXISTING), Exception);
    // The source is opened before the target, so the failed copy from a missing file must not
    // leave an empty "to" behind.
    EXPECT_FALSE(fileExists(m_dir / u"to"));
}

TEST_F(FileSystemTest, MoveFileRenamesAndReplacesOnlyWhenAllowed) {
    const FilePath a = write(u"a", "A");
    const FilePath b = write(u"b", "B");
    EXPECT_FALSE(moveFile(a, b));
    EXPECT_EQ(read(a), "A");
    EXPECT_EQ(read(b), "B");

    EXPECT_TRUE(moveFile(a, b, REPLACE_EXISTING));
    EXPECT_FALSE(fileExists(a));
    EXPECT_EQ(read(b), "A");

    EXPECT_TRUE(moveFile(b, m_dir / u"c"));
    EXPECT_EQ(read(m_dir / u"c"), "A");
    // A missing source gives false and no exception, unlike in copyFile.
    EXPECT_FALSE(moveFile(m_dir / u"missing", m_dir / u"d"));

    fs::create_directories(native(u"dir/inner"));
    // A directory moves with all it contains, because within one file system this is a single
    // rename.
    EXPECT_TRUE(moveFile(m_dir / u"dir", m_dir / u"moved"));
    EXPECT_TRUE(dirExists(m_dir / u"moved/inner"));
}

TEST_F(FileSystemTest, RemoveFileAndRemoveDir) {
    const FilePath file = write(u"f", "x");
    fs::create_directories(native(u"full/inner"));
    fs::create_directory(native(u"empty"));

    // Each function refuses the other's kind of entry, and removeDir also refuses a directory that
    // still holds something.
    EXPECT_FALSE(removeFile(m_dir / u"empty"));
    EXPECT_FALSE(removeDir(file));
    EXPECT_FALSE(removeDir(m_dir / u"full"));
    EXPECT_TRUE(removeFile(file));
    // The second removal reports false because nothing is left to remove.
    EXPECT_FALSE(removeFile(file));
    EXPECT_TRUE(removeDir(m_dir / u"empty"));
    EXPECT_FALSE(removeDir(m_dir / u"empty"));
    EXPECT_TRUE(removeDir(m_dir / u"full\\inner"));
}

TEST_F(FileSystemTest, CreateDirsMakesEveryMissingAncestor) {
    EXPECT_TRUE(createDirs(m_dir / u"a/b/c"));
    EXPECT_TRUE(dirExists(m_dir / u"a/b/c"));
    // Repeating the call succeeds, as directories that exist are passed over.
    EXPECT_TRUE(createDirs(m_dir / u"a/b/c"));
    EXPECT_TRUE(createDirs(m_dir / u"a\\x\\y\\"));
    EXPECT_TRUE(dirExists(m_dir / u"a/x/y"));
    // An empty path becomes "/" inside createDirs, and the root directory exists already.
    EXPECT_TRUE(createDirs(FilePath()));

    write(u"a/file", "x");
    // A plain file blocks the way both as an ancestor and, in the next line, as the last part
    // itself.
    EXPECT_FALSE(createDirs(m_dir / u"a/file/below"));
    EXPECT_FALSE(createDirs(m_dir / u"a/file"));
    EXPECT_FALSE(dirExists(m_dir / u"a/file/below"));
}

TEST_F(FileSystemTest, ReadRegularFileTakesOnlyARegularFileWithinItsLimit) {
    // With the limit of 5 used below, this file just fits and the next is one byte over, which
    // pins the limit as inclusive.
    write(u"small", "12345");
    write(u"large", "123456");
    fs::create_directory(native(u"folder"));
    fs::create_symlink(native(u"small"), native(u"link"));
    // Refused because it is a link, before the device behind it plays a part. The device under its
    // own name is tested after the table, where the file type decides.
    fs::create_symlink("/dev/zero", native(u"zero"));
    // No process opens this FIFO for writing, so a plain blocking open would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo(native(u"fifo").c_str(), 0600), 0);
    const struct {
        const char16_t* name;
        RegularFileStatus status;
        const char* reason;
    } cases[] = {
        {u"small", RegularFileStatus::READ, ""},
        {u"large", RegularFileStatus::TOO_LARGE, "is larger than 5 bytes"},
        {u"missing", RegularFileStatus::MISSING, ""},
        {u"small/below", RegularFileStatus::MISSING, ""},
        {u"folder", RegularFileStatus::NOT_REGULAR, "is not a regular file"},
        {u"link", RegularFileStatus::NOT_REGULAR, "is not a regular file (a link)"},
        {u"zero", RegularFileStatus::NOT_REGULAR, "is not a regular file (a link)"},
        {u"fifo", RegularFileStatus::NOT_REGULAR, "is not a regular file"}, // and no wait for a writer
    };
    for (const auto& c : cases) {
        const RegularFileContent content = readRegularFile(m_dir / c.name, 5);
        EXPECT_EQ(content.status, c.status) << String(c.name).toUtf8();
        EXPECT_EQ(content.reason, c.reason) << String(c.name).toUtf8();
        // Bytes are expected only with status READ; a refused file must not hand over a part of
        // its content.
        EXPECT_EQ(content.bytes, c.status == RegularFileStatus::READ ? "12345" : "") << String(c.name).toUtf8();
    }
    const RegularFileContent device = readRegularFile(FilePath(u"/dev/zero"), 5);
    EXPECT_EQ(device.status, RegularFileStatus::NOT_REGULAR);
}

TEST_F(FileSystemTest, AFollowedLinkStillLeadsOnlyToARegularFileWithinTheLimit) {
    write(u"small", "12345");
    write(u"large", "123456");
    fs::create_symlink(native(u"small"), native(u"link"));
    fs::create_symlink(native(u"large"), native(u"largeLink"));
    fs::create_symlink("/dev/zero", native(u"zero"));
    fs::create_symlink(native(u"nowhere"), native(u"dangling"));
    ASSERT_EQ(::mkfifo(native(u"fifo").c_str(), 0600), 0);
    // Following the link leads to a FIFO, so opening must not wait in this mode either.
    fs::create_symlink(native(u"fifo"), native(u"fifoLink"));
    const struct {
        const char16_t* name;
        RegularFileStatus status;
        const char* reason;
    } cases[] = {
        {u"link", RegularFileStatus::READ, ""},
        {u"largeLink", RegularFileStatus::TOO_LARGE, "is larger than 5 bytes"},
        {u"zero", RegularFileStatus::NOT_REGULAR, "is not a regular file"},
        {u"fifoLink", RegularFileStatus::NOT_REGULAR, "is not a regular file"},
        {u"dangling", RegularFileStatus::MISSING, ""},
    };
    for (const auto& c : cases) {
        const RegularFileContent content = readRegularFile(m_dir / c.name, 5, LinkRule::FOLLOW);
        EXPECT_EQ(content.status, c.status) << String(c.name).toUtf8();
        EXPECT_EQ(content.reason, c.reason) << String(c.name).toUtf8();
        EXPECT_EQ(content.bytes, c.status == RegularFileStatus::READ ? "12345" : "") << String(c.name).toUtf8();
        // The checks alone give the same answer and read nothing.
        const RegularFileContent checked = checkRegularFile(m_dir / c.name, 5, LinkRule::FOLLOW);
        EXPECT_EQ(checked.status, c.status) << String(c.name).toUtf8();
        EXPECT_EQ(checked.reason, c.reason) << String(c.name).toUtf8();
        EXPECT_EQ(checked.bytes, "");
    }
    // Without the third argument links are refused, so the same link that was read above is turned
    // down.
    EXPECT_EQ(checkRegularFile(m_dir / u"link", 5).reason, "is not a regular file (a link)");
}

TEST_F(FileSystemTest, WorkingDirectoryIsTheProcessDirectory) {
    const fs::path previous = fs::current_path();
    fs::create_directory(native(u"cwd"));
    fs::current_path(native(u"cwd"));
    const FilePath cwd = workingDirectory();
    // Put back before the comparison, so a failure cannot leave later tests in a directory that
    // may disappear.
    fs::current_path(previous);
    EXPECT_EQ(cwd, m_dir / u"cwd");
}

// Adds the tree that the listing tests expect: the root holds f1, .hidden, d1 and an empty e; d1
// holds f2 and d2; d2 holds f3. The expected sets and counts below depend on it, so a new entry
// here changes them all.
class GetFilesTest : public FileSystemTest {
protected:
    void SetUp() override {
        write(u"f1", "1");
        write(u".hidden", "h");
        fs::create_directories(native(u"d1/d2"));
        write(u"d1/f2", "2");
        write(u"d1/d2/f3", "3");
        fs::create_directory(native(u"e"));
    }
    // Expected text of an entry, joined from the root, a separator and the relative name as
    // getFiles joins its own. Directories are passed with their trailing "/".
    String p(const char16_t* relative) const { return (m_dir.path() / String(u"/") / String(relative)).str(); }
};

TEST_F(GetFilesTest, FlagsSelectFilesDirectoriesAndRecursion) {
    // LIST_RECURSIVE alone selects no kind of entry, so its expected set is empty although the
    // whole tree is walked.
    struct Case {
        unsigned flags;
        std::set<String> expected;
    };
    const Case cases[] = {
        {LIST_FILES, {p(u"f1"), p(u".hidden")}},
        {LIST_DIRECTORIES, {p(u"d1/"), p(u"e/")}},
        {LIST_FILES | LIST_DIRECTORIES, {p(u"f1"), p(u".hidden"), p(u"d1/"), p(u"e/")}},
        {LIST_RECURSIVE | LIST_FILES, {p(u"f1"), p(u".hidden"), p(u"d1/f2"), p(u"d1/d2/f3")}},
        {LIST_RECURSIVE | LIST_DIRECTORIES, {p(u"d1/"), p(u"e/"), p(u"d1/d2/")}},
        {LIST_RECURSIVE | LIST_FILES | LIST_DIRECTORIES,
         {p(u"f1"), p(u".hidden"), p(u"d1/"), p(u"e/"), p(u"d1/f2"), p(u"d1/d2/"), p(u"d1/d2/f3")}},
        {LIST_RECURSIVE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const Stack<FilePath> listed = getFiles(m_dir.path(), c.flags);
        EXPECT_EQ(asSet(listed), c.expected);
        // The set would hide an entry listed twice; the count reveals it.
        EXPECT_EQ(std::size_t(listed.size()), c.expected.size());
    }
}

TEST_F(GetFilesTest, WalksDepthFirstAfterTheRootsOwnEntries) {
    const Stack<FilePath> listed = getFiles(m_dir.path(), LIST_RECURSIVE | LIST_FILES | LIST_DIRECTORIES);
    // Four entries in the root, two in d1, one in d2 and none in e.
    ASSERT_EQ(listed.size(), 7);
    // The order within one directory is up to the file system, so the first four are compared as a
    // set. Whether d1 or e is taken first makes no difference to the later positions, as e adds
    // nothing.
    std::set<String> first;
    for (int i = 0; i < 4; ++i) {
        first.insert(listed[i].str());
    }
    EXPECT_EQ(first, (std::set<String>{p(u"f1"), p(u".hidden"), p(u"d1/"), p(u"e/")}));
    // d1 is walked next (e is empty), its subdirectory d2 last.
    EXPECT_EQ(listed[6], FilePath(p(u"d1/d2/f3")));
}

TEST_F(GetFilesTest, RootWithOrWithoutTrailingSeparatorGivesTheSamePaths) {
    const String withSlash = m_dir.path().str() + u"/";
    EXPECT_EQ(asSet(getFiles(FilePath(withSlash), LIST_FILES)), asSet(getFiles(m_dir.path(), LIST_FILES)));
    const Stack<FilePath> backslashed = getFiles(FilePath(m_dir.path().str() + u"\\d1\\"), LIST_FILES);
    ASSERT_EQ(backslashed.size(), 1);
    // The expected path keeps the backslashes that the caller used, and the next check shows that
    // the listed path still leads to the file.
    EXPECT_EQ(backslashed[0], FilePath(m_dir.path().str() + u"\\d1\\f2"));
    EXPECT_TRUE(fileExists(backslashed[0]));
}

TEST_F(GetFilesTest, MissingDirectoryGivesNothing) {
    EXPECT_EQ(getFiles(m_dir / u"missing", LIST_RECURSIVE | LIST_FILES | LIST_DIRECTORIES).size(), 0);
    // Opening a plain file as a directory fails, so it lists nothing, not even itself.
    EXPECT_EQ(getFiles(m_dir / u"f1", LIST_FILES).size(), 0);
}

TEST_F(GetFilesTest, SymbolicLinkLoopsAreListedButNotEntered) {
    // Leads from d2 back to d1, which is on the way down to it. The link "self" leads to the root,
    // and "shortcut" leads from e into d2, which is not above e and is therefore entered.
    fs::create_directory_symlink("..", native(u"d1/d2/up"));
    fs::create_directory_symlink(".", native(u"self"));
    fs::create_directory_symlink("../d1/d2", native(u"e/shortcut"));

    const Stack<FilePath> listed = getFiles(m_dir.path(), LIST_RECURSIVE | LIST_FILES | LIST_DIRECTORIES);
    // Fourteen entries. On the way root, e, shortcut (which is d2), up (which is d1), no directory
    // repeats, so f3 and f2 appear again under these paths. The d2 below that is already on the
    // chain, so it is listed and not entered.
    const std::set<String> expected = {
        p(u"f1"),         p(u".hidden"),    p(u"d1/"),       p(u"e/"),          p(u"self/"),
        p(u"d1/f2"),      p(u"d1/d2/"),     p(u"d1/d2/f3"),  p(u"d1/d2/up/"),   p(u"e/shortcut/"),
        // A link to a directory outside its own chain is walked like a directory, until the walk
        // comes back to a directory already on its way down (d2 through shortcut and up).
        p(u"e/shortcut/f3"), p(u"e/shortcut/up/"), p(u"e/shortcut/up/f2"), p(u"e/shortcut/up/d2/"),
    };
    EXPECT_EQ(asSet(listed), expected);
    EXPECT_EQ(std::size_t(listed.size()), expected.size());
}

TEST_F(FileSystemTest, NonAsciiNamesWorkInEveryFunction) {
    // Cyrillic, Chinese and Japanese names, the last one with a backslash as separator, so
    // conversion to UTF-8 and splitting of the path are tested together.
    const char16_t* names[] = {u"Данные/файл.txt", u"数据/文件.txt", u"データ\\ファイル名.bin"};
    for (const char16_t* name : names) {
        SCOPED_TRACE(String(name).toUtf8());
        const FilePath file = m_dir / name;
        const FilePath dir(file.parentDirectory());
        // The stream below does not create directories, so this has to come before the file is
        // written.
        ASSERT_TRUE(createDirs(dir));
        EXPECT_TRUE(dirExists(dir));
        EXPECT_FALSE(fileExists(file));
        std::ofstream(file.nativeUtf8(), std::ios::binary) << "содержимое";
        EXPECT_TRUE(fileExists(file));
        // The size counts bytes, not letters: these 10 Cyrillic letters take 20 bytes in UTF-8.
        EXPECT_EQ(fileSize(file), std::int64_t(std::string("содержимое").size()));
        EXPECT_NO_THROW(fileId(file));
        EXPECT_TRUE(getFileTimeStamp(file, FileTimeStampType::LAST_WRITE).hasValue());

        const FilePath copy = dir / String(u"копия_副本.txt");
        EXPECT_TRUE(copyFile(file, copy));
        EXPECT_EQ(read(copy), "содержимое");
        const FilePath moved = dir / String(u"перемещён_移动.txt");
        EXPECT_TRUE(moveFile(copy, moved));
        // The copy has been renamed, so exactly the original and the moved file may remain. This
        // also shows that names read back from the system turn into the same text.
        EXPECT_EQ(asSet(getFiles(dir, LIST_FILES)), (std::set<String>{(dir / String(u"/") / file.fileName()).str(),
                                                                       (dir / String(u"/") / moved.fileName()).str()}));
        EXPECT_EQ(file.normalized().fileName(), file.fileName());

        const fs::path previous = fs::current_path();
        fs::current_path(dir.nativeUtf8());
        const FilePath cwd = workingDirectory();
        fs::current_path(previous);
        EXPECT_EQ(cwd, dir.normalized());

        EXPECT_TRUE(removeFile(moved));
        EXPECT_TRUE(removeFile(file));
        // Succeeds only for an empty directory, so both files have to be removed first, and
        // nothing else may have been left there.
        EXPECT_TRUE(removeDir(dir));
        EXPECT_FALSE(dirExists(dir));
    }
}

} // namespace
} // namespace Velmix::Io
