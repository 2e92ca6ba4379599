#include "core/core/RenderSession.h"

#include "core/scene/embree/EmbreeDevice.h"
#include "core/shading/TracingTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using Testing::TraceWorld;

TEST(RenderSessionTest, TheStateWordMovesBetweenRunningStoppedAndCancelled) {
    TraceWorld world;
    RenderSession& session = world.session;
    EXPECT_EQ(session.state(), RenderSession::RUNNING);
    session.requestStop();
    EXPECT_EQ(session.state(), RenderSession::STOP_REQUESTED);
    session.cancel();
    EXPECT_EQ(session.state(), RenderSession::CANCELLED);
    session.requestStop();
    EXPECT_EQ(session.state(), RenderSession::CANCELLED);
    session.resetStop();
    EXPECT_TRUE(session.isRunning());

    // Written on one thread while others read it.
    std::atomic<bool> seen{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (session.isRunning()) {
            }
            seen = true;
        });
    }
    session.requestStop();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_TRUE(seen);
}

TEST(RenderSessionTest, EveryFrameRebuildsTheColourMappingAndPreparesTheScene) {
    TraceWorld world;
    GeometryGroup& g = world.group();
    TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
    TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, 2.f)), Testing::traceMaterial());
    RenderSession& session = world.session;
    EXPECT_FALSE(session.colorMapping().contrastEnabled);
    EXPECT_TRUE(session.renderInfo().sceneFile.isEmpty());
    EXPECT_TRUE(session.renderInfo().hostXml.isEmpty());

    session.onFrame();
    EXPECT_FLOAT_EQ(session.colorMapping().exposure, 1.f);
    EXPECT_FLOAT_EQ(session.tracer().geometryBounds().maximum[2], 2.f);
    ShadeContext c = world.context(Pos(0.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f));
    EXPECT_TRUE(session.tracer().intersect(c));

    world.settings.set(340, PropertyValue(1.f));
    world.lowerFlags();
    session.onFrame();
    EXPECT_FLOAT_EQ(session.colorMapping().exposure, 2.f);
    EXPECT_FLOAT_EQ(session.colorMapping().matrix(0, 0), 2.f);

    // A setting of the wrong type fails the frame; the session stays open for the next one.
    world.settings.set(101, PropertyValue(1.5f));
    EXPECT_THROW(session.onFrame(), Exception);
    world.settings.set(101, PropertyValue(2));
    EXPECT_NO_THROW(session.onFrame());
}

TEST(RenderSessionTest, EndingASessionReleasesItsEmbreeScenes) {
    const int before = embreeSceneCount.load();
    {
        TraceWorld world;
        GeometryGroup& g = world.group();
        TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
        TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
        world.session.onFrame();
        EXPECT_GT(embreeSceneCount.load(), before);
    }
    EXPECT_EQ(embreeSceneCount.load(), before);
}

} // namespace
} // namespace Velmix
