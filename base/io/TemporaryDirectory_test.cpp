#include "base/io/TemporaryDirectory.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace Velmix {
namespace {

// A folder of its own under TMPDIR: a new name each time, for the owner only, removed with its
// contents at the end; a TMPDIR where nothing can be made is an error, not another folder.
TEST(TemporaryDirectoryTest, PrivateFolderUnderTmpdirRemovedAtTheEnd) {
    const TemporaryDirectory outer("velmix-outer-");
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", outer.native().c_str(), 1);
    std::filesystem::path made;
    {
        const TemporaryDirectory first("velmix-x-");
        const TemporaryDirectory second("velmix-x-");
        made = first.native();
        EXPECT_EQ(made.parent_path(), outer.native());
        EXPECT_EQ(made.filename().string().rfind("velmix-x-", 0), 0u);
        EXPECT_NE(second.native(), made);
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::filesystem::create_directories(made / "a" / "b");
        std::ofstream((made / "a" / "b" / "file").string()) << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_TRUE(std::filesystem::is_empty(outer.native()));

    setenv("TMPDIR", (outer.native() / "missing").c_str(), 1);
    EXPECT_THROW(TemporaryDirectory("velmix-x-"), Exception);
    old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
}

} // namespace
} // namespace Velmix
