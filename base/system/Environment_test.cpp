#include "base/system/Environment.h"

#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace Velmix::WinApi {
namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentTest : public ::testing::Test {
protected:
    void set(const char* name, const char* value) {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? Optional<std::string>(std::string(old)) : Optional<std::string>();
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }

    TestDirectory m_dir;
    std::map<std::string, Optional<std::string>> m_saved;
};

TEST_F(EnvironmentTest, VariablesAreEmptyWhenUnsetOrEmpty) {
    set("VELMIX_TEST_VAR", "значение 值");
    EXPECT_EQ(getEnvironmentVariable(u"VELMIX_TEST_VAR").get(), String(u"значение 值"));
    set("VELMIX_TEST_VAR", "");
    EXPECT_FALSE(getEnvironmentVariable(u"VELMIX_TEST_VAR").hasValue());
    set("VELMIX_TEST_VAR", nullptr);
    EXPECT_FALSE(getEnvironmentVariable(u"VELMIX_TEST_VAR").hasValue());
}

TEST_F(EnvironmentTest, KnownFoldersFollowXdgVariablesAndEndWithSlash) {
    const std::string home = m_dir.native().string();
    set("HOME", home.c_str());
    set("XDG_DATA_HOME", nullptr);
    set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(getKnownFolder(KnownFolder::LOCAL_APP_DATA).get(), m_dir / u".local/share/");
    EXPECT_EQ(getKnownFolder(KnownFolder::ROAMING_APP_DATA).get(), m_dir / u".config/");
    EXPECT_EQ(getKnownFolder(KnownFolder::DOCUMENTS).get(), m_dir / u"Documents/");
    EXPECT_EQ(getKnownFolder(KnownFolder::DESKTOP).get(), m_dir / u"Desktop/");
    EXPECT_EQ(getKnownFolder(KnownFolder::PROFILE).get(), m_dir.path() / String(u"/"));

    set("XDG_DATA_HOME", "/data/данные/");
    set("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(getKnownFolder(KnownFolder::LOCAL_APP_DATA).get(), FilePath(u"/data/данные/"));
    EXPECT_EQ(getKnownFolder(KnownFolder::ROAMING_APP_DATA).get(), m_dir / u".config/");

    std::filesystem::create_directories(m_dir.native() / ".config");
    std::ofstream(m_dir.native() / ".config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
           "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    EXPECT_EQ(getKnownFolder(KnownFolder::DESKTOP).get(), m_dir / u"Рабочий стол/");
    EXPECT_EQ(getKnownFolder(KnownFolder::DOCUMENTS).get(), FilePath(u"/srv/docs/"));
}

TEST(EnvironmentDetailTest, UserDirsConfigLines) {
    const std::string home = "/home/u";
    struct Case {
        const char* content;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", u"/home/u/Docs"},
        {"  XDG_DOCUMENTS_DIR=/abs/path", u"/abs/path"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/no\"\nXDG_DOCUMENTS_DIR=\"$HOME/yes\"", u"/home/u/yes"},
        {"XDG_DOCUMENTS_DIRX=\"$HOME/no\"", u""},
        {"XDG_DOCUMENTS_DIR=\"relative\"", u""},
        {"XDG_DOCUMENTS_DIR=", u""},
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Detail::userDirFromConfig(c.content, "XDG_DOCUMENTS_DIR", home), String(c.expected)) << c.content;
    }
}

TEST_F(EnvironmentTest, TempDirectoryEndsWithSlash) {
    set("TMPDIR", "/var/tmp");
    EXPECT_EQ(getTempDirectory().get(), FilePath(u"/var/tmp/"));
    set("TMPDIR", "not/absolute");
    EXPECT_EQ(getTempDirectory().get(), FilePath(u"/tmp/"));
    set("TMPDIR", nullptr);
    EXPECT_EQ(getTempDirectory().get(), FilePath(u"/tmp/"));
}

TEST(EnvironmentErrorTest, LastErrorMessageAndElevation) {
    errno = ENOENT;
    EXPECT_EQ(getLastErrorMessage(), String(u"No such file or directory"));
    errno = 0;
    EXPECT_TRUE(getLastErrorMessage().isEmpty());
    EXPECT_EQ(isUacElevated(), ::geteuid() == 0);
}

} // namespace
} // namespace Velmix::WinApi
