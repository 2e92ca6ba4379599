/*
 * Exercises the plug-in environment through a running plug-in: the reading and writing of
 * SystemSettings.ini, the slave flag's effect on settings, the choice of frame-buffer window, work
 * posted between threads, and what start-up and shut-down leave behind. The tests reach the
 * environment through the global pointer, so the helpers below work only while the plug-in runs.
 * Tests that stop and restart the plug-in therefore fetch the environment anew after each start
 * and copy beforehand whatever they need while it is down.
 */
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include "base/common/Exception.h"
#include "core/api/ConfFile.h"
#include "core/api/ICore.h"
#include "core/api/SettingIds.h"
#include "host/materials/MtlBrowserFilter.h"
#include "host/objects/HostText.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Velmix {
namespace {

using Testing::RendererFixture;
using Testing::startRendererPlugin;
using Testing::stopRendererPlugin;

// Takes a full path and needs no environment, so it also works after the plug-in has stopped. A
// file that cannot be opened yields an empty string, which shows up as a failed text search in the
// caller.
std::string readFile(const FilePath& path) {
    std::ifstream in(path.nativeUtf8());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MaxEnvironmentTest : public RendererFixture {
public:
    // Dereferences the global pointer without a check: call it only between a successful start and
    // the next stop.
    MaxEnvironment& environment() { return *MaxEnvironment::get(); }
    FilePath iniPath() { return environment().workingDirectory() / "SystemSettings.ini"; }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a following loadSystemSettings opens it.
    void writeIni(const std::string& text) { std::ofstream(iniPath().nativeUtf8()) << text; }
    std::string readIni() {
        std::ifstream in(iniPath().nativeUtf8());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(MaxEnvironmentTest, SystemSettingsFileLinesAreReadAsTheFormatSays) {
    writeIni("# comment\n"
             "   # indented comment\n"
             "errorwindowshowerrors = false\n"
             "ErrorWindowShowWarnings = False\n"
             "VfbSidebarActive = False\n"
             "Spaced = \"a value with blanks\"\n"
             "Quoted = \"say \\\"hi\\\"\"\n"
             "Empty = \n"
             "NoEquals value\n"
             "TwoWords = first second\n"
             "Later = one\n"
             "Later = two\n"
             "Broken = \"unterminated\n"
             "AfterBroken = lost\n");
    // Loading adds to the map the running environment already has; the keys checked below come
    // from the text just written.
    environment().loadSystemSettings();
    struct Case {
        const char* key;
        const char* value;
    };
    // Keys are looked up in another letter case than the file's, while values keep theirs ("False"
    // stays "False"). An unquoted value ends at the first blank, so "first second" gives "first",
    // and of two equal keys the later line wins. The unterminated quote on "Broken" ends the
    // reading, so "AfterBroken" is not reached. An empty result alone cannot tell a stored empty
    // value from an absent key.
    const Case cases[] = {
        {"ErrorWindowShowErrors", "false"}, {"errorWindowShowWarnings", "False"},
        {"Spaced", "a value with blanks"},  {"Quoted", "say \"hi\""},
        {"Empty", ""},                      {"NoEquals", ""},
        {"TwoWords", "first"},              {"Later", "two"},
        {"Broken", ""},                     {"AfterBroken", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(environment().getSystemSetting(c.key), String(c.value)) << c.key;
    }
    // A value written is read back whole.
    environment().setSystemSetting("Quoted", "\"in\" quotes and blanks");
    environment().saveSystemSettings();
    const std::string text = readIni();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the comment line comes first.
    EXPECT_EQ(text.rfind("# Velmix system-wide settings - dialog status, etc.\n", 0), 0u);
    EXPECT_NE(text.find("Quoted = \"\\\"in\\\" quotes and blanks\"\n"), std::string::npos) << text;
    // Shows that "Empty" was stored as an entry with an empty value, which the lookup above could
    // not tell from a missing key.
    EXPECT_NE(text.find("Empty = \n"), std::string::npos);
    // Changes the value in memory only, so the text compared last can have come only from the
    // file.
    environment().setSystemSetting("Quoted", "x");
    environment().loadSystemSettings();
    EXPECT_EQ(environment().getSystemSetting("Quoted"), String("\"in\" quotes and blanks"));
}

// The settings read the slave flag from the environment that runs, and none once it is shut
// down: a slave's forced values hold only while the slave's environment exists.
TEST_F(MaxEnvironmentTest, SettingsReadTheRunningEnvironmentsSlaveFlagUntilItShutsDown) {
    MaxSettings settings;
    // The settings object outlives both restarts below. Its own value stays 5 throughout, and what
    // get returns depends on the environment running at that moment.
    settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(5));
    EXPECT_EQ(SettingsEnvironment::current(), MaxEnvironment::get());
    EXPECT_EQ(settings.get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 5);

    stopRendererPlugin();
    host->setNetRender(true);
    // The variable and the host's network-render state are set before the start and taken back
    // straight after it, ahead of the assertions, so a failed start does not leave them set for
    // later tests. That isDrSlave still holds afterwards shows the flag is kept from start-up.
    setenv("VelmixDrSlave", "SlaveMode", 1);
    const bool started = startRendererPlugin();
    unsetenv("VelmixDrSlave");
    host->setNetRender(false);
    ASSERT_TRUE(started);
    ASSERT_TRUE(environment().isDrSlave());
    EXPECT_EQ(SettingsEnvironment::current(), MaxEnvironment::get());
    // The slave's forced 0 hides the stored 5 without overwriting it, as the return to 5 after the
    // stop proves.
    EXPECT_EQ(settings.get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 0);

    stopRendererPlugin();
    EXPECT_EQ(SettingsEnvironment::current(), nullptr);
    EXPECT_EQ(settings.get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 5);
    ASSERT_TRUE(startRendererPlugin());
    EXPECT_FALSE(environment().isDrSlave());
    EXPECT_EQ(settings.get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 5);
}

TEST_F(MaxEnvironmentTest, TheFrameBufferWindowFollowsTheSettingsAndTheHost) {
    MaxSettings settings;
    settings.set(RendererSetting::VFB_TYPE, PropertyValue(2));
    // Docking is asked for from the start but has no effect until the render is also interactive:
    // the first choice is kind 2, and the same settings with IS_INTERACTIVE give kind 3.
    settings.set(RendererSetting::INTERACTIVE_DOCKED_VFB, PropertyValue(true));
    environment().selectFbWindow(settings);
    EXPECT_EQ(environment().fbWindow()->kind(), 2);
    settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(true));
    environment().selectFbWindow(settings);
    Abstract::FbWindow* docked = environment().fbWindow();
    EXPECT_EQ(docked->kind(), 3);
    // The docked panel stays for the next docked render and goes for the host's window.
    environment().selectFbWindow(settings);
    EXPECT_EQ(environment().fbWindow(), docked);
    settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(false));
    settings.set(RendererSetting::VFB_TYPE, PropertyValue(1));
    environment().selectFbWindow(settings);
    EXPECT_EQ(environment().fbWindow()->kind(), 1);
    // Without the host's rendered-frame window every render gets a fresh host window.
    host->setShowVfb(false);
    // The settings are unchanged since the last call and the kind stays 1, so only the host's
    // switch can account for the different window object.
    Abstract::FbWindow* before = environment().fbWindow();
    environment().selectFbWindow(settings);
    EXPECT_NE(environment().fbWindow(), before);
    EXPECT_EQ(environment().fbWindow()->kind(), 1);
}

TEST_F(MaxEnvironmentTest, WorkPostedFromAnyThreadRunsOnTheHostsThreadInOrder) {
    std::vector<int> order;
    // The loop counter is captured by value, since each task runs long after its iteration has
    // ended. The vector needs no lock: the worker only posts, and the tasks that write to it run
    // in ProcessEvents on the test's own thread.
    std::thread worker([this, &order] {
        for (int i = 0; i < 3; ++i) {
            environment().postTask([&order, i] { order.push_back(i); });
        }
    });
    worker.join();
    // Posting only queues the work; nothing runs until the host handles its messages.
    EXPECT_TRUE(order.empty());
    host->ProcessEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(MaxEnvironmentTest, StartUpAndShutDownWriteTheConfigurationFilesAndKeepTheErrorFilter) {
    // Copied by value because the environment that owns the path is gone after the stop below,
    // where the path is still needed.
    const FilePath folder = environment().workingDirectory();
    EXPECT_TRUE(std::filesystem::exists((folder / ConfFile::defaultFileName()).nativeUtf8()));
    // Errors stay shown and warnings are switched off. The choice must reach the file at shut-down
    // as "false" and come back into the new core at the next start.
    environment().mainCore()->setErrorFilter(ErrorFilter{1, 0});
    stopRendererPlugin();
    EXPECT_NE(readFile(folder / "SystemSettings.ini").find("ErrorWindowShowWarnings = false"), std::string::npos);
    ASSERT_TRUE(startRendererPlugin());
    EXPECT_EQ(environment().mainCore()->getErrorFilter(), (ErrorFilter{1, 0}));
    // The host's material browser gets the product's filter while the plug-in runs.
    auto* manager = static_cast<Host::IMtlBrowserFilter_Manager*>(
        Host::GetCOREInterface(Host::IMtlBrowserFilter_Manager::ID));
    // One filter after a stop and a second start: a registration left over from the first run
    // would make the count two.
    ASSERT_EQ(manager->GetNumberFilters(), 1);
    EXPECT_EQ(Host::MSTR(manager->GetFilter(0)->FilterName()), u"VelmixMtlFilter");
}

} // namespace
} // namespace Velmix
