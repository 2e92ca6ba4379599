#include "nodeserver/window/NodeWindow.h"

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/gui/NativeHandles.h"
#include "base/platform/gui/WindowTesting.h"
#include "base/platform/net/Socket.h"
#include "base/system/ChildProcess.h"
#include "base/system/Lib.h"
#include "core/api/DrWire.h"
#include "nodeserver/DrNode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

namespace Velmix::Gantrel {
namespace {

wxAppConsole* createGuiApp() {
    return isDisplayUsable() ? new wxApp : nullptr;
}

/// The window's node binds the fixed TCP ports in the machine's own network (its virtual display
/// may be reachable only from there), where another run of this test may hold them, and a port
/// that is taken opens a modal error box. Runs on one machine take turns through a lock file, and
/// the ports are waited for; false when they stayed taken.
class FixedPortsTurn {
public:
    FixedPortsTurn() : m_fd(::open("/tmp/velmix-gantrel-window-test.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666)) {}
    ~FixedPortsTurn() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool wait(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        while (!portsFree()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

private:
    static bool portsFree() {
        const Net::TcpServer remote(Net::Endpoint{Net::Endpoint::ANY, DrWire::REMOTE_PORT});
        const Net::TcpServer loopback(Net::Endpoint{Net::Endpoint::LOOPBACK, DrWire::LOOPBACK_PORT});
        return remote.isOk() && loopback.isOk();
    }

    int m_fd;
};

std::string readText(const FilePath& path) {
    std::ifstream in(path.nativeUtf8(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The node server's window under a virtual display (the entry Gantrel_window_tests_xvfb); without
/// a display (the entry Gantrel_window_tests_nodisplay) the program Gantrel, as a user starts it.
class NodeWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TestDirectory();
        ::setenv("XDG_DATA_HOME", s_dir->path().nativeUtf8().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", s_dir->path().nativeUtf8().c_str(), 1);
        wxApp::SetInitializerFunction(createGuiApp);
        Lib::startup();
    }
    static void TearDownTestSuite() {
        Lib::shutdown();
        delete s_dir;
    }
    /// No display: the graphical application did not start, as for a user without one.
    static bool headless() { return !isGuiRunning(); }
    static inline TestDirectory* s_dir = nullptr;
};

TEST_F(NodeWindowTest, TheWindowShowsTheLogAndSetsTheRetainChoice) {
    if (headless()) {
        // Gantrel started without --noGui runs without its window and says so in its log and on
        // its output; a stop signal ends it with code 0.
        TestDirectory home;
        ChildProcessOptions options;
        options.program = FilePath(u"" GANTREL_EXE);
        options.environment.push({u"XDG_DATA_HOME", home.path().nativeStr()});
        options.environment.push({u"XDG_CONFIG_HOME", home.path().nativeStr()});
        options.outputFile = home.path() / u"out.txt";
        const AutoPtr<ChildProcess> gantrel = ChildProcess::start(options);
        const FilePath log = home.path() / u"VelmixRenderer/DrData/DrLog.txt";
        ASSERT_TRUE(Testing::pumpUntil([&] { return readText(log).find(" on ports ") != std::string::npos; }, 30000))
            << readText(home.path() / u"out.txt");
        ::kill(gantrel->pid(), SIGTERM);
        EXPECT_EQ(gantrel->wait(30000), Optional<int>(0));
        const std::string text = readText(log);
        const std::size_t started = text.find("   Gantrel started\n");
        const std::size_t said = text.find("No display: Gantrel runs without its window\n");
        EXPECT_NE(started, std::string::npos) << text;
        EXPECT_NE(said, std::string::npos) << text;
        EXPECT_LT(started, said) << text;
        EXPECT_NE(text.find("Gantrel stops (signal)"), std::string::npos) << text;
        EXPECT_NE(readText(home.path() / u"out.txt").find("No display: Gantrel runs without its window"),
                  std::string::npos);
        return;
    }
    FixedPortsTurn turn;
    ASSERT_TRUE(turn.wait(std::chrono::seconds(240)))
        << "TCP ports " << DrWire::LOOPBACK_PORT << " and " << DrWire::REMOTE_PORT
        << " stayed taken by another program on this machine";
    DrWindow* window = new DrWindow();
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(fromWxString(window->GetTitle()), String(u"Velmix Renderer Gantrel | 1.4 (hotfix 1)"));
    window->flushLog();
    const std::string text = fromWxString(window->logView()->GetValue()).toUtf8();
    EXPECT_NE(text.find("   Gantrel started\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Running Velmix Gantrel build "), std::string::npos) << text;
    EXPECT_NE(text.find(" on ports UDP19666, TCP19668, loopback TCP19667\n"), std::string::npos) << text;

    ASSERT_NE(window->node(), nullptr);
    EXPECT_FALSE(window->retainBox()->GetValue());
    window->retainBox()->SetValue(true);
    wxCommandEvent toggled(wxEVT_CHECKBOX, window->retainBox()->GetId());
    toggled.SetInt(1);
    toggled.SetEventObject(window->retainBox());
    window->retainBox()->GetEventHandler()->ProcessEvent(toggled);
    EXPECT_TRUE(window->node()->config().retainExr.load());

    // A close requested from another thread closes the window at the next flush.
    window->log().requestClose();
    window->flushLog();
    Testing::pumpEvents(200);
    EXPECT_TRUE(Io::fileExists(getDataFolder() / u"DrLog.txt"));
}

} // namespace
} // namespace Velmix::Gantrel
