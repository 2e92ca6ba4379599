#include "core/components/adaptivity/UniformError.h"
#include "core/structs/FrameSettings.h"

#include "base/thread/Scheduler.h"
#include "core/common/Stats.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"
#include "core/core/RenderSession.h"
#include "core/scene/Scene.h"

#include <gtest/gtest.h>

#include <random>

namespace Velmix {
namespace {

Scheduler& scheduler() {
    static Scheduler instance(String(u"_VELMIX_AdaptivityTest_WorkerThread"));
    return instance;
}

/// A frame buffer with the adaptivity's side elements and a session over it (node: the frame
/// buffer of a distributed-rendering node).
struct World {
    explicit World(int width, int height, bool node = false)
        : settings(Testing::frameSettings(width, height, true)), frameBuffer(&stats, node),
          session(&scene, &settings, &frameBuffer, &logger, HostRenderInfo(), &stats, &scheduler()) {
        Testing::ensureOutputPool();
        frameBuffer.setup(FrameSettings::read(settings), Array<SharedPtr<IRenderElement>>());
        sqrIndex = findRenderElementIndex(frameBuffer, u"SqrBeauty");
        values.resize(std::size_t(frameBuffer.getElementCount() + 4));
    }

    /// One sample of grey value v at pixel (x, y), with its square for the SqrBeauty buffer.
    void add(int x, int y, float v) {
        for (Float4& e : values) {
            e = Float4();
        }
        values[std::size_t(sqrIndex)] = Float4(v * v, v * v, v * v, 1.f);
        frameBuffer.addSample(Pixel(x, y), Float4(v, v, v, 0.f), 1.f, 1.f, values.data());
    }

    Scene scene;
    Testing::MapSettings settings;
    Testing::RecordingLogger logger;
    Stats stats;
    FrameBuffer frameBuffer;
    RenderSession session;
    int sqrIndex = 0;
    std::vector<Float4> values;
};

SharedPtr<UniformError> makeAdaptivity(World& world, const PixelRect& region) {
    SharedPtr<UniformError> a = makeShared<UniformError>(world.session, 5, region, 0);
    a->adaptivityEnabled = true;
    a->importance.resize(region.width(), region.height());
    a->importance.fill(1.f);
    return a;
}

TEST(UniformError, ANodeEstimatesTheNoiseOfAllItRenderedAsALoneRenderDoes) {
    // The same samples in a lone render's frame buffer and in a node's, which sends bands of its
    // image now and then (each sent band starts again from nothing).
    const int w = 16, h = 8;
    World lone(w, h);
    World node(w, h, true);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(0.f, 1.f);
    for (int pass = 0; pass < 24; ++pass) {
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                const float v = x < w / 2 ? 0.25f + 0.1f * noise(rng) : noise(rng) * noise(rng);
                lone.add(x, y, v);
                node.add(x, y, v);
            }
        }
        if (pass % 5 == 2) {
            node.frameBuffer.clearSentRegion(PixelRect(0, 0, w, h));
        } else if (pass % 5 == 4) {
            node.frameBuffer.clearSentRegion(PixelRect(0, pass % 2 == 0 ? 0 : h / 2, w, h));
        }
    }
    SharedPtr<UniformError> alone = makeAdaptivity(lone, PixelRect(0, 0, w, h));
    SharedPtr<UniformError> onNode = makeAdaptivity(node, PixelRect(0, 0, w, h));
    const float error = alone->update(lone.frameBuffer, 0);
    EXPECT_GT(error, 0.05f);
    EXPECT_NEAR(onNode->update(node.frameBuffer, 0), error, 1e-4f * error);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            EXPECT_NEAR(onNode->importance(x, y), alone->importance(x, y), 1e-3f * alone->importance(x, y))
                << x << "," << y;
        }
    }
    // The node's image still reads as zeros for everyone else.
    EXPECT_EQ(node.frameBuffer.getBitmap(IFrameBuffer::ELEMENT_BEAUTY, 0, PixelRect())(3, 3)[0], 0.f);
}

TEST(UniformError, NoisyHalfOfTheImageGetsMoreImportance) {
    const int w = 24, h = 12;
    World world(w, h);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(0.f, 1.f);
    for (int pass = 0; pass < 20; ++pass) {
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                world.add(x, y, x < w / 2 ? 0.5f : noise(rng));
            }
        }
    }
    SharedPtr<UniformError> a = makeAdaptivity(world, PixelRect(0, 0, w, h));
    int notified = 0;
    SharedPtr<Function<void()>> observer = makeFunction<void()>([&] { ++notified; });
    Abstract::ImportanceModifier::addObserver(a->observers, WeakPtr<Function<void()>>(observer));

    const float error = a->update(world.frameBuffer, 0);
    EXPECT_GT(error, 0.05f);
    EXPECT_LT(error, 1.f);
    EXPECT_EQ(notified, 1);
    double flat = 0, noisy = 0;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            (x < w / 2 ? flat : noisy) += a->importance(x, y);
        }
    }
    EXPECT_GT(noisy, 1.5 * flat);
    EXPECT_NEAR((flat + noisy) / (w * h), 1.0, 1e-3);

    // apply multiplies the importance into an engine's map.
    Bitmap<float, 1> map(w, h);
    map.fill(2.f);
    EXPECT_TRUE(a->apply(PixelRect(0, 0, w, h), map));
    EXPECT_FLOAT_EQ(map(w - 1, 0), 2.f * a->importance(w - 1, 0));

    // A stop request measures the error, keeps the map and still notifies.
    const Bitmap<float, 1> before = a->importance;
    EXPECT_NEAR(a->update(world.frameBuffer, 1), error, 1e-6f);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(a->importance(w - 1, h - 1), before(w - 1, h - 1));
    EXPECT_EQ(a->importance(0, 0), before(0, 0));
}

TEST(UniformError, FlatImageHasNoErrorAndDisabledAdaptivityAppliesNothing) {
    World world(6, 4);
    for (int pass = 0; pass < 6; ++pass) {
        for (int x = 0; x < 6; ++x) {
            for (int y = 0; y < 4; ++y) {
                world.add(x, y, 0.25f);
            }
        }
    }
    // A region inside the frame: only its pixels count.
    SharedPtr<UniformError> a = makeAdaptivity(world, PixelRect(1, 1, 5, 3));
    EXPECT_NEAR(a->update(world.frameBuffer, 0), 0.f, 1e-3f);
    EXPECT_EQ(a->importance.getWidth(), 4);
    EXPECT_FLOAT_EQ(a->importance(3, 1), 1.f);

    a->adaptivityEnabled = false;
    Bitmap<float, 1> map(4, 2);
    map.fill(3.f);
    EXPECT_FALSE(a->apply(PixelRect(1, 1, 5, 3), map));
    EXPECT_EQ(map(0, 0), 3.f);
}

TEST(UniformError, EmptyRegionGivesZeroErrorAndAnEmptyMap) {
    World world(4, 4);
    world.add(1, 1, 1.f);
    SharedPtr<UniformError> a = makeAdaptivity(world, PixelRect(2, 2, 2, 4));
    EXPECT_EQ(a->update(world.frameBuffer, 0), 0.f);
    EXPECT_TRUE(a->importance.isEmpty());
    EXPECT_FALSE(a->denoise(world.frameBuffer, 1.f).hasValue());
}

TEST(ImportanceModifier, ObserversReuseExpiredSlotsAndSkipDeadOnes) {
    Stack<WeakPtr<Function<void()>>> list;
    int calls = 0;
    SharedPtr<Function<void()>> a = makeFunction<void()>([&] { ++calls; });
    {
        SharedPtr<Function<void()>> gone = makeFunction<void()>([&] { calls += 100; });
        Abstract::ImportanceModifier::addObserver(list, WeakPtr<Function<void()>>(gone));
        Abstract::ImportanceModifier::addObserver(list, WeakPtr<Function<void()>>(a));
    }
    Abstract::ImportanceModifier::notifyObservers(list);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list.size(), 2);
    SharedPtr<Function<void()>> b = makeFunction<void()>([&] { calls += 10; });
    Abstract::ImportanceModifier::addObserver(list, WeakPtr<Function<void()>>(b));
    EXPECT_EQ(list.size(), 2);
    Abstract::ImportanceModifier::notifyObservers(list);
    EXPECT_EQ(calls, 12);
}

} // namespace
} // namespace Velmix
