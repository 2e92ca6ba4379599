// Denoiser: how long the end-of-frame denoising of a 1920 x 1080 frame takes, "Full" (the
// feature-guided two-level non-local-means filter) and "Fireflies" (outlier removal alone), on
// one worker and on 32.
//
// The frame: 8 samples per pixel of a picture of soft gradients, discs and stripes with Gaussian
// noise of sigma 0.3 per sample, and guides (visible diffuse, normals, hybrid) that follow its
// shapes, as a render would leave them in the frame buffer.

#include "base/thread/Scheduler.h"
#include "core/structs/FrameSettings.h"
#include "core/common/Stats.h"
#include "core/components/adaptivity/UniformError.h"
#include "core/components/denoising/NonLocalMeans.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"
#include "core/core/RenderSession.h"
#include "core/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace Velmix {
namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr int SAMPLES = 8;

// Frame's constructor calls this, so the scheduler is complete before the static Frame is and,
// statics being destroyed in reverse order, outlives the session that points to it.
Scheduler& scheduler() {
    static Scheduler instance(String(u"_VELMIX_DenoiserBench_WorkerThread"));
    return instance;
}

struct Frame {
    Frame()
        : settings(Testing::frameSettings(W, H, false, 2)), frameBuffer(&stats, false),
          session(&scene, &settings, &frameBuffer, &logger, HostRenderInfo(), &stats, &scheduler()) {
        Testing::ensureOutputPool();
        frameBuffer.setup(FrameSettings::read(settings), Array<SharedPtr<IRenderElement>>());
        // One slot per render element, addressed by the indices looked up below, which must stay
        // under 32. Slots not written remain zero.
        std::vector<Float4> values(32);
        const auto index = [&](const char16_t* name) { return findRenderElementIndex(frameBuffer, name); };
        const int sqr = index(u"SqrBeauty");
        // Each row pairs a guide with the element for its squares; the rows must keep the order of
        // the guides array in the loop.
        const int pairs[3][2] = {{index(u"VisibleDiffuse"), index(u"SqrVisibleDiffuse")},
                                 {index(u"VisibleNormals"), index(u"SqrVisibleNormals")},
                                 {index(u"Hybrid"), index(u"SqrHybrid")}};
        // The fixed seed repeats the same noise in every run of the program, so timings compare on
        // equal input.
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.f, 0.3f);
        // Eight passes over the whole frame, about 16.6 million samples in all.
        for (int s = 0; s < SAMPLES; ++s) {
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const float fx = float(x) / W;
                    const float fy = float(y) / H;
                    // One disc of radius 90 in the middle of each 300-pixel tile: pixel (450, 150)
                    // is a centre. Discs win over stripes, and the frame's right and bottom edges
                    // cut the last ones.
                    const bool disc = std::hypot(float(x % 300) - 150.f, float(y % 300) - 150.f) < 90.f;
                    const bool stripe = (x / 40) % 2 == 0;
                    const Float4 albedo = disc     ? Float4(0.8f, 0.3f, 0.2f, 0.f)
                                          : stripe ? Float4(0.3f, 0.6f, 0.3f, 0.f)
                                                   : Float4(0.5f, 0.5f, 0.6f, 0.f);
                    const Float4 normal = disc ? Float4(0.f, 0.6f, 0.8f, 0.f) : Float4(0.f, 0.f, 1.f, 0.f);
                    // Brightness grows from 0.4 at the top left towards 1 at the bottom right.
                    // Pixel (960, 540) lies on a stripe and gets the factor 0.55, so its colour is
                    // (0.165, 0.33, 0.165).
                    const Float4 truth = albedo * (0.4f + 0.6f * fx * fy);
                    const Float4 c(truth[0] + noise(random), truth[1] + noise(random),
                                   truth[2] + noise(random), 0.f);
                    // Squares of this very noisy sample: a variance follows from the mean of the
                    // squares less the square of the mean, which works only if both come from the
                    // same samples.
                    values[std::size_t(sqr)] = Float4(c[0] * c[0], c[1] * c[1], c[2] * c[2], 1.f);
                    // The guides carry no noise and repeat in each pass. The third is the mean of
                    // the other two, on a disc (0.4, 0.45, 0.5).
                    const Float4 guides[3] = {albedo, normal, (albedo + normal) * 0.5f};
                    for (int g = 0; g < 3; ++g) {
                        const Float4 v = guides[g];
                        values[std::size_t(pairs[g][0])] = Float4(v[0], v[1], v[2], 1.f);
                        values[std::size_t(pairs[g][1])] = Float4(v[0] * v[0], v[1] * v[1], v[2] * v[2], 1.f);
                    }
                    frameBuffer.addSample(Pixel(x, y), c, 1.f, 1.f, values.data());
                }
            }
        }
    }

    Scene scene;
    Testing::MapSettings settings;
    Testing::RecordingLogger logger;
    Stats stats;
    FrameBuffer frameBuffer;
    // Declared last because members are built in declaration order and the session takes the
    // addresses of those above; the frame buffer likewise needs stats before it.
    RenderSession session;
};

// Filled once on first use, before the timed loop, and shared by both benchmarks.
Frame& frame() {
    static Frame f;
    return f;
}

void run(benchmark::State& state, bool full) {
    Frame& f = frame();
    scheduler().setParallelWorkerThreadsCount(int(state.range(0)));
    const PixelRect region(0, 0, W, H);
    bool done = true;
    for (auto _ : state) {
        // A new denoiser for each iteration, so its construction and destruction count towards the
        // time.
        SharedPtr<Abstract::Adaptivity> denoiser;
        if (full) {
            denoiser = makeShared<NonLocalMeans>(f.session, 5, region, 1.f);
        } else {
            denoiser = makeShared<UniformError>(f.session, 5, region, 0);
        }
        const Optional<Bitmap<Float4, 1>> out = denoiser->denoise(f.frameBuffer, 1.f);
        // One failed run keeps this false to the end, whatever later runs return.
        done = done && out.hasValue();
        benchmark::DoNotOptimize(out);
    }
    // Comes before the error check, so the worker limit does not carry over to the next benchmark
    // even after a failure.
    scheduler().resetParallelWorkerThreadsCount();
    if (!done) {
        state.SkipWithError("a run returned no image");
    }
    // One frame is 2.0736 million pixels, so a single iteration of 2 seconds reports about 1.04.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(W) * H * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

void BM_Full(benchmark::State& state) {
    run(state, true);
}

void BM_Fireflies(benchmark::State& state) {
    run(state, false);
}

// The argument is the worker count that run reads. Wall-clock time is needed because work on the
// scheduler's threads is missing from the calling thread's CPU time. Each of the two repetitions
// denoises one frame.
BENCHMARK(BM_Full)
    ->Arg(1)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);
BENCHMARK(BM_Fireflies)
    ->Arg(1)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(2);

} // namespace
} // namespace Velmix
