#include "base/io/FilePath.h"

#include "base/common/Exception.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Velmix {
namespace {

FilePath path(const char16_t* text) {
    return FilePath(text);
}

TEST(FilePathTest, JoinInsertsOneSeparatorAndRewritesNone) {
    struct Case {
        const char16_t* left;
        const char16_t* right;
        const char16_t* joined;
    };
    const Case cases[] = {
        {u"", u"x", u"x"},
        {u"x", u"", u"x"},
        {u"", u"", u""},
        {u"D:\\a\\", u"\\b", u"D:\\a\\b"},
        {u"D:\\a", u"b", u"D:\\a/b"},
        {u"D:/a/", u"b", u"D:/a/b"},
        {u"D:\\a\\", u"//b", u"D:\\a\\/b"},
        {u"D:/scenes", u"tex/a.png", u"D:/scenes/tex/a.png"},
        {u"D:/scenes", u"tex\\a.png", u"D:/scenes/tex\\a.png"},
        {u"/a/", u"/b", u"/a/b"},
        {u"a", u"/b", u"a/b"},
        {u"a\\", u"b", u"a\\b"},
        {u"a", u"\\b", u"a\\b"},
        {u"", u"/", u"/"},
        {u"/", u"", u"/"},
        {u"папка", u"文件.txt", u"папка/文件.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.left).toUtf8() + " + " + String(c.right).toUtf8());
        EXPECT_EQ(path(c.left) / String(c.right), path(c.joined));
        EXPECT_EQ(path(c.left) / path(c.right), path(c.joined));
        FilePath inPlace = path(c.left);
        FilePath& self = (inPlace /= String(c.right));
        EXPECT_EQ(&self, &inPlace);
        EXPECT_EQ(inPlace, path(c.joined));
    }
}

TEST(FilePathTest, JoinWithItself) {
    FilePath p = path(u"a/b");
    p /= p;
    EXPECT_EQ(p, path(u"a/b/a/b"));
    FilePath q = path(u"a/");
    q /= q.str();
    EXPECT_EQ(q, path(u"a/a/"));
}

TEST(FilePathTest, PartsOfForwardBackslashAndMixedPaths) {
    struct Case {
        const char16_t* text;
        const char16_t* parent;
        const char16_t* name;
        const char16_t* stem;
        const char16_t* extension;
    };
    const Case cases[] = {
        {u"D:\\", u"D:", u"", u"", u""},
        {u"D:/", u"D:", u"", u"", u""},
        {u"\\file", u"", u"file", u"file", u""},
        {u"/file", u"", u"file", u"file", u""},
        {u"name", u"", u"name", u"name", u""},
        {u"", u"", u"", u"", u""},
        {u"archive.tar.gz", u"", u"archive.tar.gz", u"archive.tar", u"gz"},
        {u".bashrc", u"", u".bashrc", u".bashrc", u""},
        {u"dir/.hidden", u"dir", u".hidden", u".hidden", u""},
        {u"dir.d/file", u"dir.d", u"file", u"file", u""},
        {u"dir.d\\readme", u"dir.d", u"readme", u"readme", u""},
        {u"file.", u"", u"file.", u"file", u""},
        {u"D:/x/photo.JPG", u"D:/x", u"photo.JPG", u"photo", u"JPG"},
        {u"D:\\x\\photo.JPG", u"D:\\x", u"photo.JPG", u"photo", u"JPG"},
        {u"C:\\a/b\\c.txt", u"C:\\a/b", u"c.txt", u"c", u"txt"},
        {u"/home/u/a.b/", u"/home/u/a.b", u"", u"", u""},
        {u"папка/файл.тхт", u"папка", u"файл.тхт", u"файл", u"тхт"},
        {u"資料\\圖片.png", u"資料", u"圖片.png", u"圖片", u"png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.text).toUtf8());
        const FilePath p = path(c.text);
        EXPECT_EQ(p.parentDirectory(), String(c.parent));
        EXPECT_EQ(p.fileName(), String(c.name));
        EXPECT_EQ(p.fileName(FilePath::NO_EXTENSION), String(c.stem));
        EXPECT_EQ(p.extension(), String(c.extension));
        EXPECT_EQ(p.split(FilePath::NO_EXTENSION), std::make_tuple(String(c.parent), String(c.stem), String(c.extension)));
        EXPECT_EQ(p.split(), std::make_tuple(String(c.parent), String(c.name), String(c.extension)));
    }
}

TEST(FilePathTest, ComparesCodeUnitsExactly) {
    EXPECT_NE(path(u"D:/a/b.txt"), path(u"D:\\a\\b.txt"));
    EXPECT_EQ(path(u"D:/a/b.txt"), path(u"D:/a/b.txt"));
    EXPECT_NE(path(u"a"), path(u"A"));

    EXPECT_TRUE(path(u"a") < path(u"ab"));
    EXPECT_FALSE(path(u"ab") < path(u"a"));
    EXPECT_TRUE(path(u"B") < path(u"a"));
    EXPECT_FALSE(path(u"a") < path(u"a"));
    EXPECT_TRUE(path(u"") < path(u"a"));
    // Unsigned code units: U+00E9 < U+4E2D < U+E000, and a surrogate (U+D83D) below U+FF21.
    EXPECT_TRUE(path(u"\u00e9") < path(u"\u4e2d"));
    EXPECT_TRUE(path(u"\u4e2d") < path(u"\ue000"));
    EXPECT_TRUE(path(u"\U0001F600") < path(u"\uff21"));
    EXPECT_TRUE(path(u"z") < path(u"\u00e9"));
}

TEST(FilePathTest, GenericAndNativeFormsConvertOnlySeparators) {
    const FilePath mixed = path(u"C:\\данные/数据\\a b.TXT");
    EXPECT_EQ(mixed.genericStr(), String(u"C:/данные/数据/a b.TXT"));
    EXPECT_EQ(mixed.nativeStr(), String(u"C:/данные/数据/a b.TXT"));
    EXPECT_EQ(mixed.nativeUtf8(), std::string(reinterpret_cast<const char*>(u8"C:/данные/数据/a b.TXT")));
    EXPECT_EQ(FilePath(mixed.genericStr()).nativeStr(), mixed.nativeStr());
    // The stored text itself is never rewritten.
    EXPECT_EQ(mixed.str(), String(u"C:\\данные/数据\\a b.TXT"));
    EXPECT_EQ(String(FilePath::NATIVE_SEPARATOR), String(u"/"));
}

TEST(FilePathTest, ClearEmptiesTheText) {
    FilePath p = path(u"a/b");
    EXPECT_FALSE(p.isEmpty());
    p.clear();
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p, FilePath());
}

TEST(FilePathTest, FileAccessExceptionNamesThePathInGenericForm) {
    const Exception error = Exception::fileAccess(path(u"C:\\x\\файл.txt"));
    EXPECT_EQ(error.getMessage(), String(u"Cannot open/read/write file 'C:/x/файл.txt'"));
}

class FilePathNormalizedTest : public ::testing::Test {
protected:
    TestDirectory m_dir;
};

TEST_F(FilePathNormalizedTest, ResolvesExistingPathsThroughTheFileSystem) {
    namespace fs = std::filesystem;
    const fs::path root = m_dir.native();
    fs::create_directories(root / "real" / "sub");
    std::ofstream(root / "real" / "sub" / "f.txt") << "x";
    fs::create_directory_symlink(root / "real", root / "link");
    const String expected = String::fromUtf8((root / "real" / "sub" / "f.txt").string());

    const String base = m_dir.path().str();
    const char16_t* spellings[] = {u"/link/sub/f.txt", u"/real/./sub/../sub//f.txt", u"\\link\\sub\\f.txt",
                                   u"/link/sub/../sub/f.txt"};
    for (const char16_t* spelling : spellings) {
        SCOPED_TRACE(String(spelling).toUtf8());
        EXPECT_EQ(FilePath(base + spelling).normalized(), FilePath(expected));
    }
}

TEST_F(FilePathNormalizedTest, MissingPathsResolveTheExistingPartAndTheRestByText) {
    namespace fs = std::filesystem;
    const fs::path root = m_dir.native();
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "link");
    const String realDir = String::fromUtf8((root / "real").string());
    const String base = m_dir.path().str();

    EXPECT_EQ(FilePath(base + u"/link/new/../нов.txt").normalized(), FilePath(realDir + u"/нов.txt"));
    EXPECT_EQ(FilePath(base + u"\\link\\a\\b\\").normalized(), FilePath(realDir + u"/a/b"));
    EXPECT_EQ(FilePath(u"/no-such-root-dir/x/../y").normalized(), FilePath(u"/no-such-root-dir/y"));
    EXPECT_EQ(FilePath(u"/../..").normalized(), FilePath(u"/"));
    EXPECT_TRUE(FilePath().normalized().isEmpty());
}

TEST_F(FilePathNormalizedTest, RelativePathsStartAtTheWorkingDirectory) {
    const std::filesystem::path previous = std::filesystem::current_path();
    ASSERT_EQ(::chdir(m_dir.native().c_str()), 0);
    const String cwd = String::fromUtf8(std::filesystem::current_path().string());
    const FilePath relative = path(u"missing\\файл.txt").normalized();
    const FilePath dot = path(u".").normalized();
    std::filesystem::current_path(previous);

    EXPECT_EQ(relative, FilePath(cwd + u"/missing/файл.txt"));
    EXPECT_EQ(dot, FilePath(cwd));
}

} // namespace
} // namespace Velmix
