// Library start-up and shut-down and the making of cores, in a program whose environment holds no
// display: everything here must work headless.

#include "core/core/CoreLib.h"

#include "base/system/Lib.h"
#include "base/thread/Scheduler.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/PropertyDescriptor.h"
#include "core/common/CoreLog.h"
#include "core/common/TestingHosts.h"
#include "core/scene/embree/EmbreeDevice.h"
#include "core/shaders/imageTexture/ImageTextureCache.h"
#include "core/ui/WxAssertHandler.h"

#include <gtest/gtest.h>

#include <OpenEXR/ImfThreading.h>
#include <wx/app.h>

#include <cstdlib>
#include <set>
#include <string>

namespace Velmix {
namespace {

TEST(CoreLibNoDisplay, EnvironmentHasNoDisplay) {
    const char* display = std::getenv("DISPLAY");
    EXPECT_TRUE(display == nullptr || *display == 0);
}

TEST(CoreLibNoDisplay, StartUpAndShutDown) {
    EXPECT_EQ(ICore::getLibVersion(), String(u"1.4 (hotfix 1)"));
    EXPECT_TRUE(ICore::is3zurevVersion());

    ICore::initLib(ApplicationId::HOST);
    EXPECT_EQ(getApplicationId(), ApplicationId::HOST);
    EXPECT_EQ(Lib::startupCount(), 1);
    // The toolkit runs as a console application without a display.
    ASSERT_NE(wxAppConsole::GetInstance(), nullptr);
    EXPECT_FALSE(wxAppConsole::GetInstance()->IsGUI());
    EXPECT_EQ(wxTheAssertHandler, &onWxAssertFailure);
    EXPECT_EQ(PropertyDescriptor::descriptorsCount(), 140);
    EXPECT_EQ(PropertyDescriptor::descriptorsHash(), 4873679u);
    EXPECT_NE(embreeDevice(), nullptr);
    EXPECT_EQ(Imf::globalThreadCount(), Utils::getLogicalProcessorCount());
    EXPECT_TRUE(ImageTextureCache::isSweepTimerRunning());
    EXPECT_EQ(ICore::getLibVersion(), String(u"1.4 (hotfix 1)"));
    // The base library's global scheduler is up.
    EXPECT_GE(Scheduler::highPriorityInstance().maxParallelWorkerThreadsCount(), 1);

    ICore::shutdownLib();
    EXPECT_EQ(Lib::startupCount(), 0);
    EXPECT_EQ(PropertyDescriptor::descriptorsCount(), 0);
    EXPECT_EQ(PropertyDescriptor::descriptorsHash(), 4873679u);
    EXPECT_EQ(Imf::globalThreadCount(), 0);
    EXPECT_FALSE(ImageTextureCache::isSweepTimerRunning());
}

TEST(CoreLibNoDisplay, ASecondStartUpRegistersEachSettingOnce) {
    ICore::initLib(ApplicationId::HOST);
    ICore::initLib(ApplicationId::HOST);
    EXPECT_EQ(PropertyDescriptor::descriptorsCount(), 140);
    EXPECT_EQ(PropertyDescriptor::descriptorsHash(), 4873679u);
    std::set<std::string> keys;
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        EXPECT_TRUE(keys.insert(PropertyDescriptor::getNth(i)->key.toUtf8()).second) << i;
    }
    ICore::shutdownLib();
    ICore::shutdownLib();
    EXPECT_EQ(Lib::startupCount(), 0);
    EXPECT_EQ(PropertyDescriptor::descriptorsCount(), 0);
    // After a shut-down the next start-up registers them all again.
    ICore::initLib(ApplicationId::HOST);
    EXPECT_EQ(PropertyDescriptor::descriptorsCount(), 140);
    ICore::shutdownLib();
}

TEST(CoreLibNoDisplay, CoresAndLibraryInALoop) {
    for (int round = 0; round < 3; ++round) {
        ICore::initLib(ApplicationId::HOST);
        ICore* main = ICore::createInstance(u"Main");
        ICore* preview = ICore::createInstance(u"MtlRender");
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->getScheduler(), preview->getScheduler());
        EXPECT_EQ(main->getScheduler()->maxParallelWorkerThreadsCount(), Utils::getLogicalProcessorCount());
        ICore::destroyInstance(preview);
        ICore::destroyInstance(main);
        ICore::destroyInstance(nullptr);
        ICore::shutdownLib();
    }
    EXPECT_EQ(Lib::startupCount(), 0);
}

TEST(CoreLibNoDisplay, WindowCallbacks) {
    int events = 0;
    ICore::setWindowEventCallback(
        makeFunction<void(WindowHandle, WindowEvent)>([&events](WindowHandle, WindowEvent) { ++events; }));
    ICore::initLib(ApplicationId::HOST);
    // GTK keeps no hidden timer window, so start-up and shut-down announce none.
    EXPECT_TRUE(getTimerWindow().isNull());
    EXPECT_EQ(events, 0);

    int dummy = 0;
    EXPECT_TRUE(getMainWindowHandle().isNull());
    const SharedPtr<MainWindowHandleProvider> provider =
        makeFunction<WindowHandle()>([&dummy] { return WindowHandle(&dummy); });
    ICore::setMainWindowHandleProvider(provider);
    EXPECT_EQ(provider.useCount(), 2);
    EXPECT_EQ(getMainWindowHandle(), WindowHandle(&dummy));
    // A replacement releases the previous provider.
    ICore::setMainWindowHandleProvider(makeFunction<WindowHandle()>([] { return WindowHandle(); }));
    EXPECT_EQ(provider.useCount(), 1);
    EXPECT_TRUE(getMainWindowHandle().isNull());

    notifyWindowEvent(WindowHandle(&dummy), WindowEvent::CONTENT_CHANGING);
    EXPECT_EQ(events, 1);

    // Shut-down releases both.
    const SharedPtr<MainWindowHandleProvider> kept = makeFunction<WindowHandle()>([] { return WindowHandle(); });
    ICore::setMainWindowHandleProvider(kept);
    ICore::shutdownLib();
    EXPECT_EQ(kept.useCount(), 1);
    notifyWindowEvent(WindowHandle(&dummy), WindowEvent::CLOSING);
    EXPECT_EQ(events, 1);
}

TEST(CoreLibNoDisplay, EmbreeErrorsReachTheCoreLog) {
    ICore::initLib(ApplicationId::HOST);
    Testing::RecordingLogger logger;
    CoreLog::attach(&logger);
    const std::uint64_t before = embreeErrorCount();
    // An unknown geometry type is refused.
    RTCGeometry geometry = rtcNewGeometry(embreeDevice(), RTCGeometryType(12345));
    EXPECT_EQ(geometry, nullptr);
    CoreLog::detach(&logger);
    EXPECT_EQ(embreeErrorCount(), before + 1);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].type, LogMessage::ERROR);
    EXPECT_TRUE(logger.messages[0].text.startsWith(u"Embree ")) << logger.messages[0].text.toUtf8();
    EXPECT_TRUE(logger.messages[0].text.contains(u"invalid geometry type")) << logger.messages[0].text.toUtf8();
    ICore::shutdownLib();
}

} // namespace
} // namespace Velmix
