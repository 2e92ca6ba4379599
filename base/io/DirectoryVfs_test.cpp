#include "base/io/DirectoryVfs.h"

#include "base/common/SharedPtr.h"
#include "base/io/SystemVfs.h"
#include "base/io/TestDirectory.h"
#include "base/io/TestStreams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Velmix::Io {
namespace {

class VfsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir.native() / "scene" / "tex");
        std::filesystem::create_directories(m_dir.native() / "scene" / "sub");
        std::ofstream(m_dir.native() / "scene" / "tex" / "wood.png", std::ios::binary) << "wood";
        std::ofstream(m_dir.native() / "scene" / "a.png", std::ios::binary) << "a";
    }

    /// Both implementations, with the path each gives for a name below the scene folder.
    struct Vfs {
        SharedPtr<Abstract::VirtualFileSystem> vfs;
        std::function<FilePath(const char16_t*)> path;
    };
    std::vector<Vfs> implementations() const {
        const FilePath scene = m_dir / u"scene";
        return {
            {makeShared<DirectoryVfs>(scene), [](const char16_t* name) { return FilePath(name); }},
            {makeShared<SystemVfs>(), [scene](const char16_t* name) { return scene / String(name); }},
        };
    }

    static std::string readAll(BinaryInputStream& in) {
        std::string bytes;
        char block[16];
        while (const std::int64_t n = in.read(block, sizeof(block))) {
            bytes.append(block, size_t(n));
        }
        return bytes;
    }

    TestDirectory m_dir;
};

TEST_F(VfsTest, DirectoryRootJoinsEveryPath) {
    // Root without separator: one is inserted; root with a separator and a path starting with one:
    // one of them is dropped. Windows separators reach the file system as "/".
    const DirectoryVfs plain(m_dir / u"scene");
    EXPECT_EQ(readAll(*plain.openForReading(FilePath(u"tex/wood.png"))), "wood");
    const DirectoryVfs trailing(m_dir.path() / String(u"scene\\"));
    EXPECT_EQ(readAll(*trailing.openForReading(FilePath(u"\\tex\\wood.png"))), "wood");
    EXPECT_TRUE(trailing.fileExists(FilePath(u"\\tex\\wood.png")));
    EXPECT_EQ(trailing.root(), m_dir.path() / String(u"scene\\"));
    // An absolute path is appended to the root like any other.
    EXPECT_FALSE(plain.fileExists(m_dir / u"scene/a.png"));
}

TEST_F(VfsTest, BothImplementationsAnswerAlike) {
    for (const Vfs& v : implementations()) {
        SCOPED_TRACE(v.path(u"").str().toUtf8());
        const Abstract::VirtualFileSystem& vfs = *v.vfs;

        AutoPtr<SeekableBinaryInputStream> wood = vfs.openForReading(v.path(u"tex/wood.png"));
        EXPECT_EQ(wood->tellg(), 0);
        EXPECT_EQ(readAll(*wood), "wood");
        wood->seekg(1, SeekOrigin::BEGINNING);
        EXPECT_EQ(readAll(*wood), "ood");

        EXPECT_TRUE(vfs.fileExists(v.path(u"a.png")));
        EXPECT_FALSE(vfs.fileExists(v.path(u"tex")));
        EXPECT_FALSE(vfs.fileExists(v.path(u"missing.png")));

        const FilePath missing = v.path(u"missing.png");
        const std::string message =
            "Cannot open/read/write file '" + (m_dir / u"scene/missing.png").genericStr().toUtf8() + "'";
        EXPECT_EQ(thrownMessage([&] { vfs.openForReading(missing); }), message);
        EXPECT_EQ(thrownMessage([&] { vfs.fileId(missing); }), message);

        EXPECT_EQ(vfs.fileId(v.path(u"a.png")), vfs.fileId(v.path(u"sub/../a.png")));
        EXPECT_NE(vfs.fileId(v.path(u"a.png")), vfs.fileId(v.path(u"tex/wood.png")));

        // Two streams on one file read side by side.
        AutoPtr<SeekableBinaryInputStream> first = vfs.openForReading(v.path(u"tex/wood.png"));
        AutoPtr<SeekableBinaryInputStream> second = vfs.openForReading(v.path(u"tex/wood.png"));
        char x = 0, y = 0;
        first->read(&x, 1);
        first->read(&x, 1);
        second->read(&y, 1);
        EXPECT_EQ(x, 'o');
        EXPECT_EQ(y, 'w');
    }
}

} // namespace
} // namespace Velmix::Io
