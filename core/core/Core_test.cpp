#include "core/core/Core.h"

#include "base/common/Exception.h"
#include "core/api/IDistributedRender.h"
#include "core/api/IWxVfb.h"
#include "core/api/Scene.h"
#include "core/api/TestingHosts.h"
#include "core/ui/DistributedRender.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Velmix {
namespace {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        PropertyDescriptor::clearRegistry();
        PropertyDescriptor::registerCoreDescriptors();
    }
    void TearDown() override { PropertyDescriptor::clearRegistry(); }
};

TEST_F(CoreTest, WithoutSessionTheStateOperationsDoNothing) {
    Core core(u"Main");
    core.cancelRender();
    EXPECT_FALSE(core.isCancelled());
    EXPECT_FALSE(core.isStopRequested());
    core.stopRender();
    EXPECT_FALSE(core.isStopRequested());
    core.resetStop();
    EXPECT_FALSE(core.isStopRequested());
    EXPECT_FALSE(core.isInRenderFrame());
    EXPECT_EQ(core.session(), nullptr);
}

// Settings that throw from the n-th request on.
class FailingSettings : public Testing::MapSettings {
public:
    FailingSettings(int failAt, bool standardException) : m_failAt(failAt), m_standard(standardException) {}
    PropertyValue get(int id) const override {
        requested.push_back(id);
        if (int(requested.size()) == m_failAt) {
            if (m_standard) {
                throw std::runtime_error("host failure");
            }
            throw Exception("host failure");
        }
        return PropertyValue(0);
    }
    mutable std::vector<int> requested;

private:
    int m_failAt;
    bool m_standard;
};

TEST_F(CoreTest, CheckSettingsAsksEverySceneSettingUntilTheFirstException) {
    Core core(u"Main");
    FailingSettings all(0, false);
    core.checkSettings(&all);
    // Every registered setting but the working directory, in registration order.
    ASSERT_EQ(all.requested.size(), 139u);
    EXPECT_EQ(all.requested.front(), 803);
    EXPECT_EQ(all.requested.back(), 725);
    for (int id : all.requested) {
        EXPECT_NE(id, 822);
    }

    FailingSettings third(3, false);
    core.checkSettings(&third);
    EXPECT_EQ(third.requested, (std::vector<int>{803, 807, 806}));

    FailingSettings other(2, true);
    EXPECT_THROW(core.checkSettings(&other), std::runtime_error);
}

TEST_F(CoreTest, ErrorFilterIsSharedByAllCores) {
    Core first(u"Main");
    Core second(u"MtlRender");
    EXPECT_EQ(first.getErrorFilter(), ErrorFilter{});
    first.setErrorFilter(ErrorFilter::fromValue(0x0001));
    EXPECT_EQ(second.getErrorFilter().showErrors, 1);
    EXPECT_EQ(second.getErrorFilter().showWarnings, 0);
    EXPECT_EQ(second.getErrorFilter().toValue(), 0x0001);
    second.setErrorFilter(ErrorFilter{});
    second.clearIgnoredMessages();
    EXPECT_EQ(first.getErrorFilter().toValue(), 0x0101);
}

TEST_F(CoreTest, OwnedObjectsAndStandIns) {
    Core core(u"Main");
    EXPECT_EQ(core.getStats(), &core.stats());
    EXPECT_EQ(core.getStats()->getCurrentStage(), 0);
    ASSERT_NE(core.getVfb(), nullptr);
    EXPECT_EQ(core.getVfb()->getClientSize(), Pixel(0, 0));
    ASSERT_NE(core.getDistributedRender(), nullptr);
    EXPECT_EQ(core.getDistributedRender()->pollLocalServer(), IDistributedRender::DR_NOT_CONNECTED);
    EXPECT_EQ(core.getDistributedRender()->getNodeCount(), 0);
    core.distributedRender().finishFrame(true);

    core.destroyScene(nullptr);
    core.destroyFrameBuffer(nullptr);
    core.checkScene(nullptr);
    // Parts of the core not built yet say so.
    try {
        core.renderFrame();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.getMessage().contains(u"ICore::renderFrame is not available yet")) << e.what();
    }
    EXPECT_THROW(core.createFrameBuffer(), Exception);
}

TEST_F(CoreTest, ScenesOfAllCoresAreCountedTogether) {
    const int before = Core::activeSceneCount();
    Core first(u"Main");
    Core second(u"MtlRender");
    IScene* a = first.createScene();
    IScene* b = second.createScene();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(dynamic_cast<Scene*>(b), nullptr);
    EXPECT_EQ(Core::activeSceneCount(), before + 2);
    // A scene may be destroyed through any core.
    second.destroyScene(a);
    EXPECT_EQ(Core::activeSceneCount(), before + 1);
    first.destroyScene(b);
    EXPECT_EQ(Core::activeSceneCount(), before);
}

} // namespace
} // namespace Velmix
