// Requests that wait until no render job is open: each runs once the last job closed, at most one
// per run and the production render first, and the count of open jobs stays balanced when the
// renderer refuses a job.

#include "hostplugin/velmixApi/PendingRenderRequests.h"

#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/objects/Notifications.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using namespace Testing;

// The production renderer is not Velmix here: an interactive start that runs says so in the log,
// which shows which request ran and when.
class PendingRenderRequestsTest : public RendererFixture {
public:
    void TearDown() override {
        PendingRenderRequests::instance() = PendingRenderRequests();
        RendererFixture::TearDown();
    }
    int dockedStarts() { return logged("Interactive rendering in the docked panel cannot be started"); }
    int windowStarts() { return logged("Interactive rendering cannot be started"); }
    PendingRenderRequests& requests = PendingRenderRequests::instance();
};

// Every request of the record: what it does once no job is open, and that it waits while one is.
TEST_F(PendingRenderRequestsTest, EachRequestRunsOnceTheLastJobClosed) {
    const struct {
        const char* request;
        bool PendingRenderRequests::*flag;
        int docked, window;
    } rows[] = {
        {"production render", &PendingRenderRequests::productionRenderPending, 0, 0},
        {"interactive in the docked panel", &PendingRenderRequests::dockedInteractivePending, 1, 0},
        {"interactive in a window", &PendingRenderRequests::windowInteractivePending, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        const int docked = dockedStarts(), window = windowStarts();
        requests.renderOpened();
        requests.*row.flag = true;
        requests.schedule();
        requests.schedule();
        host->ProcessEvents();
        EXPECT_TRUE(requests.*row.flag) << "waits while a job is open";
        EXPECT_TRUE(requests.endsInteractiveSession());
        requests.renderClosed();
        host->ProcessEvents();
        EXPECT_FALSE(requests.*row.flag);
        EXPECT_FALSE(requests.endsInteractiveSession());
        EXPECT_EQ(dockedStarts() - docked, row.docked);
        EXPECT_EQ(windowStarts() - window, row.window);
    }
    // The stop request ends the session and is cleared when its job closes; it starts nothing.
    requests.renderOpened();
    requests.stopRequested = true;
    EXPECT_TRUE(requests.endsInteractiveSession());
    requests.renderClosed();
    EXPECT_FALSE(requests.stopRequested);
}

TEST_F(PendingRenderRequestsTest, OneRequestRunsPerRunTheProductionRenderFirst) {
    requests.renderOpened();
    requests.productionRenderPending = true;
    requests.dockedInteractivePending = true;
    requests.windowInteractivePending = true;
    // Many schedules while the job is open post nothing; its closing posts one run.
    for (int i = 0; i < 3; ++i) {
        requests.schedule();
    }
    requests.renderClosed();
    host->ProcessEvents();
    EXPECT_FALSE(requests.productionRenderPending);
    EXPECT_TRUE(requests.dockedInteractivePending);
    EXPECT_TRUE(requests.windowInteractivePending);
    EXPECT_EQ(dockedStarts(), 0);
    requests.schedule();
    host->ProcessEvents();
    EXPECT_FALSE(requests.dockedInteractivePending);
    EXPECT_TRUE(requests.windowInteractivePending);
    EXPECT_EQ(dockedStarts(), 1);
    requests.schedule();
    host->ProcessEvents();
    EXPECT_FALSE(requests.windowInteractivePending);
}

TEST_F(PendingRenderRequestsTest, ARunThatArrivesAfterANewJobOpenedDoesNothing) {
    requests.renderOpened();
    requests.dockedInteractivePending = true;
    requests.renderClosed();
    // The run is posted; a new job opens before it arrives.
    requests.renderOpened();
    host->ProcessEvents();
    EXPECT_TRUE(requests.dockedInteractivePending);
    EXPECT_EQ(dockedStarts(), 0);
    requests.renderClosed();
    host->ProcessEvents();
    EXPECT_FALSE(requests.dockedInteractivePending);
    EXPECT_EQ(dockedStarts(), 1);
}

// A production render asked for while the interactive session runs is refused and deferred; the
// host still closes the refused job, which must not count off the session's job: the request runs
// only after the session closed, and the count never goes below 0.
TEST_F(PendingRenderRequestsTest, ARefusedJobIsNotCountedOffAndTheCountStaysBalanced) {
    VelmixMax* renderer = makeRenderer();
    MaxEnvironment* environment = MaxEnvironment::get();
    RenderRecord session;
    session.core = environment->mainCore();
    environment->setActiveRender(&session);
    renderer->settings().set(RendererSetting::IS_INTERACTIVE, PropertyValue(true));
    requests.renderOpened();

    Host::ViewParams view;
    Host::RendParams production;
    EXPECT_FALSE(renderer->Open(host->GetRootNode(), nullptr, &view, production, nullptr));
    EXPECT_TRUE(requests.productionRenderPending);
    renderer->Close(nullptr);
    EXPECT_EQ(requests.openRenders, 1) << "the session's job is still open";
    host->ProcessEvents();
    EXPECT_TRUE(requests.productionRenderPending) << "no production render inside the session";

    // The session ends: its job closes, and the production render runs.
    environment->setActiveRender(nullptr);
    renderer->settings().set(RendererSetting::IS_INTERACTIVE, PropertyValue(false));
    renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
    host->SetRendWidth(8);
    host->SetRendHeight(6);
    host->GetRendFileBI().SetName(u"");
    int rendered = 0;
    auto count = [](void* param, Host::NotifyInfo*) { ++*static_cast<int*>(param); };
    Host::RegisterNotification(count, &rendered, Host::NOTIFY_POST_RENDER);
    requests.renderClosed();
    host->ProcessEvents();
    Host::UnRegisterNotification(count, &rendered, Host::NOTIFY_POST_RENDER);
    EXPECT_FALSE(requests.productionRenderPending);
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(requests.openRenders, 0) << "the production job was opened and closed";

    // A close without an open job leaves the count at 0, and later requests still run.
    requests.renderClosed();
    EXPECT_EQ(requests.openRenders, 0);
    requests.dockedInteractivePending = true;
    requests.schedule();
    EXPECT_EQ(logged("cannot be started: the docked panel is not shown"), 1);
    EXPECT_FALSE(requests.dockedInteractivePending);
}

} // namespace
} // namespace Velmix
