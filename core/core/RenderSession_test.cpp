/*
 * Exercises a session from its state changes to its destruction, mostly through the one that a
 * TraceWorld carries. The frame tests change a setting or the scene, call onFrame or readSettings
 * and look at the result, because a changed setting shows in the session only once it is read
 * again. Each test builds its own world, so they share no session. The Embree scene counter lies
 * outside the worlds, which is why the last test compares it with its value at the start.
 */
#include "core/core/RenderSession.h"
#include "core/structs/FrameSettings.h"

#include "core/api/SettingIds.h"
#include "core/cameras/Camera.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"
#include "core/components/renderElements/RenderElement.h"
#include "core/scene/embree/EmbreeDevice.h"
#include "core/shading/SceneTracer.h"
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
    // A stop request after a cancel must not weaken it: the state stays cancelled until resetStop.
    session.requestStop();
    EXPECT_EQ(session.state(), RenderSession::CANCELLED);
    session.resetStop();
    EXPECT_TRUE(session.isRunning());

    // Written on one thread while others read it.
    std::atomic<bool> seen{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            // The readers spin without a lock, so a state change that never reached one of them
            // would show as a join that does not return, not as a failed expectation.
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
    // The quad lies at z = 0 and its instance moves it by 2, so the bounds end at z = 2 and the
    // ray from z = 5 along negative z hits it.
    EXPECT_FLOAT_EQ(session.tracer().geometryBounds().maximum[2], 2.f);
    ShadeContext c = world.context(Pos(0.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f));
    EXPECT_TRUE(session.tracer().intersect(c));

    world.settings.set(Setting::COLOR_MAP_SIMPLE_EXPOSURE, PropertyValue(1.f));
    world.lowerFlags();
    session.onFrame();
    // The setting is not the factor itself: a value of 1 gives an exposure of 2, which also
    // appears on the diagonal of the colour matrix.
    EXPECT_FLOAT_EQ(session.colorMapping().exposure, 2.f);
    EXPECT_FLOAT_EQ(session.colorMapping().matrix(0, 0), 2.f);

    // A setting of the wrong type fails the frame; the session stays open for the next one.
    world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(1.5f));
    // Types are checked while the record is read, so the exception leaves onFrame before
    // prepareFrame replaces anything.
    EXPECT_THROW(session.onFrame(), Exception);
    world.settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(2));
    EXPECT_NO_THROW(session.onFrame());
}

TEST(RenderSessionTest, ANodeOfADistributedFrameDrawsItsOwnSamples) {
    TraceWorld world;
    world.settings.set(Setting::SYSTEM_RANDOM_SEED, PropertyValue(1234));
    // Reading alone is enough here, since the seed is settled when the record is stored and no
    // scene has to be prepared.
    world.session.readSettings();
    EXPECT_EQ(world.session.frameSettings().system.randomSeed, 1234);
    // A fixed seed on every machine would repeat the master's samples: a node takes a fresh one.
    world.session.setDistinctSamples(true);
    // Setting the flag leaves the stored record as it was, so the settings are read again. The
    // host's own setting keeps 1234; only the session's record gets 0.
    world.session.readSettings();
    EXPECT_EQ(world.session.frameSettings().system.randomSeed, 0);
}

TEST(RenderSessionTest, EachFrameTakesTheFrameBuffersElementsAndMakesItsCamera) {
    TraceWorld world;
    FrameBuffer frameBuffer(&world.stats, false);
    world.settings.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(true)); // adaptivity adds side elements
    frameBuffer.setup(FrameSettings::read(world.settings), Testing::elements({Testing::element(u"Albedo", u"First"),
                                                         Testing::element(u"ZDepth", u"Second")}));
    // Declared after the frame buffer and therefore destroyed before it, as the session holds only
    // a plain pointer to it.
    RenderSession session(&world.scene, &world.settings, &frameBuffer, &world.logger, HostRenderInfo(), &world.stats,
                          &Testing::testScheduler());
    session.onFrame();
    const Array<SharedPtr<IRenderElement>> expected = frameBuffer.getElements();
    // Two elements were asked for, so a count of at least 3 proves that side elements are present
    // and that the loop below compares them too.
    ASSERT_GE(expected.size(), 3);
    ASSERT_EQ(session.renderElements().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // Compares addresses: the session must share the frame buffer's own elements, not hold
        // equal copies.
        EXPECT_EQ(static_cast<IRenderElement*>(session.renderElements()[i].get()), expected[i].get()) << i;
    }
    EXPECT_EQ(session.renderElements()[0]->getInstanceName(), String(u"First"));
    EXPECT_EQ(session.renderElements()[1]->getInstanceName(), String(u"Second"));

    // The camera follows the image size of each frame.
    world.scene.camera.createPerspective(AnimatedType<Pos>(Pos(0.f, -10.f, 0.f)), AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)),
                                         AnimatedType<Dir>(Dir(0.f, 0.f, 1.f)), AnimatedType<float>(0.8f));
    world.settings.set(Setting::IMAGE_WIDTH, PropertyValue(200));
    world.settings.set(Setting::IMAGE_HEIGHT, PropertyValue(100));
    session.onFrame();
    Vector2 centre;
    // The camera looks at the origin, so that point lands in the middle of the film: x = 100 for a
    // width of 200, and 200 once the width is 400. A camera kept from the earlier frame would
    // still give 100.
    session.camera()->projectToFilm(centre, 0.5f, Pos(0.f, 0.f, 0.f), Vector2(0.5f, 0.5f));
    EXPECT_NEAR(centre.x, 100.f, 1e-3f);
    world.settings.set(Setting::IMAGE_WIDTH, PropertyValue(400));
    world.settings.set(Setting::IMAGE_HEIGHT, PropertyValue(200));
    session.onFrame();
    session.camera()->projectToFilm(centre, 0.5f, Pos(0.f, 0.f, 0.f), Vector2(0.5f, 0.5f));
    EXPECT_NEAR(centre.x, 200.f, 1e-3f);
}

TEST(RenderSessionTest, EndingASessionReleasesItsEmbreeScenes) {
    const int before = embreeSceneCount.load();
    {
        TraceWorld world;
        GeometryGroup& g = world.group();
        TraceWorld::quad(g, -1.f, -1.f, 1.f, 1.f, 0.f);
        TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
        world.session.onFrame();
        // Without this check the final comparison would also pass if the frame had built no Embree
        // scene at all. The inner block ends next and destroys the world with its session before
        // the count is read again.
        EXPECT_GT(embreeSceneCount.load(), before);
    }
    EXPECT_EQ(embreeSceneCount.load(), before);
}

} // namespace
} // namespace Velmix
