#include "base/system/Registry.h"

#include "base/io/TestDirectory.h"
#include "base/platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Velmix::WinApi {
namespace {

// Points the store at a fresh configuration folder for the test's lifetime.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        m_hadConfig = saved != nullptr;
        m_savedConfig = saved ? saved : "";
        ::setenv("XDG_CONFIG_HOME", m_dir.native().c_str(), 1);
    }
    void TearDown() override {
        m_hadConfig ? ::setenv("XDG_CONFIG_HOME", m_savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    }

    TestDirectory m_dir;
    bool m_hadConfig = false;
    std::string m_savedConfig;
};

TEST_F(RegistryTest, StoreLivesInTheConfigurationFolder) {
    ASSERT_TRUE(writeRegistryInt(RegistryRoot::CURRENT_USER, u"Software/VelmixRenderer", u"x", 1));
    EXPECT_EQ(RegistryStore::defaultFile(), m_dir / u"velmix/registry");
    // Key paths are stored with "\" under their root.
    EXPECT_TRUE(RegistryStore(m_dir / u"velmix/registry").hasKey(u"HKEY_CURRENT_USER\\Software\\VelmixRenderer"));
}

TEST_F(RegistryTest, ReadersAcceptOnlyTheirTypes) {
    const RegistryRoot hklm = RegistryRoot::LOCAL_MACHINE;
    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Test", u"Text", u"Данные"));
    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Test", u"Expand", u"%TEMP%\\x", true));
    ASSERT_TRUE(writeRegistryInt(hklm, u"SOFTWARE/Test", u"Seven", 7));
    ASSERT_TRUE(writeRegistryInt(hklm, u"SOFTWARE/Test", u"AllOnes", 0xFFFFFFFFu));
    ASSERT_TRUE(writeRegistryUint64(hklm, u"SOFTWARE/Test", u"Big", 0x123456789ABCDEFull));

    EXPECT_FALSE(readRegistryInt(hklm, u"SOFTWARE/Test", u"Text").hasValue());
    EXPECT_FALSE(readRegistryInt(hklm, u"SOFTWARE/Test", u"Big").hasValue());
    EXPECT_EQ(readRegistryInt(hklm, u"SOFTWARE/Test", u"Seven").get(), 7);
    EXPECT_EQ(readRegistryInt(hklm, u"SOFTWARE/Test", u"AllOnes").get(), -1);

    EXPECT_EQ(readRegistryUint64(hklm, u"SOFTWARE/Test", u"Seven").get(), 7u);
    EXPECT_EQ(readRegistryUint64(hklm, u"SOFTWARE/Test", u"AllOnes").get(), 0xFFFFFFFFull);
    EXPECT_EQ(readRegistryUint64(hklm, u"SOFTWARE/Test", u"Big").get(), 0x123456789ABCDEFull);
    EXPECT_FALSE(readRegistryUint64(hklm, u"SOFTWARE/Test", u"Text").hasValue());

    EXPECT_EQ(readRegistryString(hklm, u"SOFTWARE/Test", u"Text").get(), String(u"Данные"));
    EXPECT_EQ(readRegistryString(hklm, u"SOFTWARE/Test", u"Expand").get(), String(u"%TEMP%\\x"));
    EXPECT_FALSE(readRegistryString(hklm, u"SOFTWARE/Test", u"Seven").hasValue());

    EXPECT_FALSE(readRegistryString(hklm, u"SOFTWARE/Test", u"Missing").hasValue());
    EXPECT_FALSE(readRegistryString(hklm, u"SOFTWARE/Missing", u"Text").hasValue());
    EXPECT_FALSE(readRegistryString(RegistryRoot::CURRENT_USER, u"SOFTWARE/Test", u"Text").hasValue());
}

TEST_F(RegistryTest, StringStopsAtItsFirstZeroCharacter) {
    RegistryStore::Value value;
    value.name = u"Zero";
    value.type = RegistryStore::TYPE_SZ;
    value.data = Array<std::uint8_t>{'a', 0, 0, 0, 'b', 0};
    ASSERT_TRUE(RegistryStore(RegistryStore::defaultFile()).write(u"HKEY_LOCAL_MACHINE\\K", value));
    EXPECT_EQ(readRegistryString(RegistryRoot::LOCAL_MACHINE, u"K", u"Zero").get(), String(u"a"));
}

TEST_F(RegistryTest, EnumerationShowsEveryValueInOrder) {
    const RegistryRoot hkcu = RegistryRoot::CURRENT_USER;
    ASSERT_TRUE(writeRegistryString(hkcu, u"Software/List", u"b", u"x"));
    ASSERT_TRUE(writeRegistryInt(hkcu, u"Software/List", u"a", 258));
    ASSERT_TRUE(writeRegistryInt(hkcu, u"Software/List/Sub", u"hidden", 1));

    struct Seen {
        std::string name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    std::vector<Seen> seen;
    const auto collect = wrapFunction<void(const IRegistryValue&)>([&](const IRegistryValue& value) {
        const Array<std::uint8_t> data = value.data();
        seen.push_back({value.name().toUtf8(), value.type(), std::vector<std::uint8_t>(data.begin(), data.end())});
    });
    enumerateRegistryValues(hkcu, u"Software/List", collect);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "b");
    EXPECT_EQ(seen[0].type, 1u);
    EXPECT_EQ(seen[0].data, (std::vector<std::uint8_t>{'x', 0, 0, 0}));
    EXPECT_EQ(seen[1].name, "a");
    EXPECT_EQ(seen[1].type, 4u);
    EXPECT_EQ(seen[1].data, (std::vector<std::uint8_t>{2, 1, 0, 0}));

    seen.clear();
    enumerateRegistryValues(hkcu, u"Software/Missing", collect);
    EXPECT_TRUE(seen.empty());
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
    const RegistryRoot hkcu = RegistryRoot::CURRENT_USER;
    ASSERT_TRUE(writeRegistryInt(hkcu, u"Software/Del", u"a", 1));
    ASSERT_TRUE(writeRegistryInt(hkcu, u"Software/Del/Sub", u"b", 2));
    EXPECT_TRUE(deleteRegistryValue(hkcu, u"Software/Del", u"a"));
    EXPECT_FALSE(readRegistryInt(hkcu, u"Software/Del", u"a").hasValue());
    EXPECT_TRUE(deleteRegistryKey(hkcu, u"Software/Del"));
    EXPECT_FALSE(readRegistryInt(hkcu, u"Software/Del/Sub", u"b").hasValue());
    EXPECT_FALSE(deleteRegistryKey(hkcu, u"Software/Del"));
}

TEST_F(RegistryTest, HostInstallationFoldersTryEveryLanguageInOrder) {
    const RegistryRoot hklm = RegistryRoot::LOCAL_MACHINE;
    EXPECT_FALSE(maxInstallPath(2016).hasValue());

    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Autodesk/3zuRev/18.0/MAX-1:40C", u"Installdir", u"C:\\fr\\"));
    EXPECT_EQ(maxInstallPath(2016).get(), FilePath(u"C:\\fr\\"));
    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Autodesk/3zuRevDesign/18.0/MAX-1:409", u"Installdir", u"C:\\en"));
    EXPECT_EQ(maxInstallPath(2016).get(), FilePath(u"C:\\en"));
    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Autodesk/3zuRevDesign/18.0", u"Installdir", u"C:\\design"));
    EXPECT_EQ(maxInstallPath(2016).get(), FilePath(u"C:\\design"));
    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Autodesk/3zuRev/18.0", u"InstallDir", u"C:\\plain"));
    EXPECT_EQ(maxInstallPath(2016).get(), FilePath(u"C:\\plain"));
    EXPECT_FALSE(maxInstallPath(2017).hasValue());

    EXPECT_FALSE(backburnerInstallPath(2016).hasValue());
    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Autodesk/backburner/2016.0", u"InstallDir", u"C:\\bb64"));
    EXPECT_EQ(backburnerInstallPath(2016).get(), FilePath(u"C:\\bb64"));
    ASSERT_TRUE(writeRegistryString(hklm, u"SOFTWARE/Wow6432Node/Autodesk/backburner/2016.0", u"InstallDir",
                                    u"C:\\bb32"));
    EXPECT_EQ(backburnerInstallPath(2016).get(), FilePath(u"C:\\bb32"));
}

} // namespace
} // namespace Velmix::WinApi
