// Closest-hit rays through the scene tracer and through bare Embree on the same 1-million-triangle
// scene (VELMIX_BENCH_TRIANGLES changes the size): random triangles about one unit wide in a
// 100-unit cube, one instance. Rays start on a sphere around the cube and aim at random points
// inside it. One iteration traces 10 million rays (VELMIX_BENCH_RAYS), on one thread or split over
// every logical processor.
//
// The tracer's figure includes what it adds to Embree for every ray: the ray set-up with its
// relative epsilon and ray counter, the filter callback on every candidate (grazing guard,
// material lookup) and the completion of the hit (world-space surface, facing and limited
// normals, transparency). Bare Embree traces the same triangles with the same scene flags and no
// callbacks. The list rows cast the rays as path tracing does: collecting queries that gather the
// surfaces along the ray, sort them and complete the nearest.

#include "core/scene/embree/EmbreeDevice.h"
#include "core/scene/embree/EmbreeSceneFlags.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/TracingTesting.h"
#include "core/structs/FrameSettings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

std::int64_t fromEnvironment(const char* name, std::int64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoll(text, nullptr, 10) : fallback;
}

const std::int64_t RAYS = fromEnvironment("VELMIX_BENCH_RAYS", 10000000);
const int TRIANGLES = int(fromEnvironment("VELMIX_BENCH_TRIANGLES", 1000000));

/// A small fast generator; every thread has its own.
struct Random {
    std::uint32_t state;
    explicit Random(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) * (1.f / 16777216.f);
    }
    float signedNext() { return 2.f * next() - 1.f; }
};

/// Ray i of a thread's share: from a sphere of radius 120 towards a point in the cube.
void makeRay(Random& random, Pos& origin, Dir& direction) {
    Dir out(random.signedNext(), random.signedNext(), random.signedNext());
    out = normalize(out);
    origin = Pos(0.f, 0.f, 0.f) + out * 120.f;
    const Pos target(50.f * random.signedNext(), 50.f * random.signedNext(), 50.f * random.signedNext());
    direction = normalize(target - origin);
}

/// The benchmark scene, built once: the tracer's world and a bare Embree scene over the same
/// vertices.
struct BenchScene {
    BenchScene() {
        Testing::TraceWorld& w = *world;
        GeometryGroup& g = w.group();
        Random random(7);
        g.normals.push(Dir(0.f, 0.f, 1.f));
        for (int i = 0; i < TRIANGLES; ++i) {
            const Pos c(50.f * random.signedNext(), 50.f * random.signedNext(), 50.f * random.signedNext());
            const int base = g.vertices.size();
            for (int k = 0; k < 3; ++k) {
                g.vertices.push(c + Dir(random.signedNext(), random.signedNext(), random.signedNext()));
            }
            g.addPrimitive(Testing::triangle(base, base + 1, base + 2));
        }
        Testing::TraceWorld::instance(g, AffineTm::IDENTITY, Testing::traceMaterial());
        w.prepare();

        const EmbreeSceneFlags flags = EmbreeSceneFlags::fromSettings(w.session.frameSettings());
        bare = flags.newScene();
        RTCGeometry mesh = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, g.vertices.data(), 0, sizeof(Pos),
                                   unsigned(g.vertices.size()));
        auto* indices = static_cast<std::uint32_t*>(
            rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, unsigned(TRIANGLES)));
        for (int i = 0; i < 3 * TRIANGLES; ++i) {
            indices[i] = std::uint32_t(i);
        }
        rtcCommitGeometry(mesh);
        rtcAttachGeometry(bare, mesh);
        rtcReleaseGeometry(mesh);
        rtcCommitScene(bare);
    }
    ~BenchScene() { releaseEmbreeScene(bare); }

    std::unique_ptr<Testing::TraceWorld> world = std::make_unique<Testing::TraceWorld>();
    RTCScene bare = nullptr;
};

BenchScene& benchScene() {
    static BenchScene scene;
    return scene;
}

/// Casts count rays of the thread's seed through the scene tracer with query (tracer, context:
/// whether it hit); returns the hits.
template <typename Query>
std::int64_t castRays(BenchScene& scene, int thread, std::int64_t count, Query query) {
    Testing::TraceWorld& w = *scene.world;
    ShadeContext c = w.context(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f));
    c.threadIndex = thread;
    const SceneTracer& tracer = w.session.tracer();
    Random random(std::uint32_t(thread + 1));
    std::int64_t hits = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        makeRay(random, c.rayOrigin, c.rayDirection);
        c.primitive = nullptr;
        hits += query(tracer, c) ? 1 : 0;
    }
    return hits;
}

/// Closest-hit queries.
std::int64_t traceRays(BenchScene& scene, int thread, std::int64_t count) {
    return castRays(scene, thread, count, [](const SceneTracer& tracer, ShadeContext& c) { return tracer.intersect(c); });
}

/// The same rays as path tracing casts them: collecting queries whose nearest entry is completed.
std::int64_t traceListRays(BenchScene& scene, int thread, std::int64_t count) {
    HitRecord list[HIT_LIST_CAPACITY];
    return castRays(scene, thread, count, [&list](const SceneTracer& tracer, ShadeContext& c) {
        return tracer.intersectFiltered(c, list, 1) > 0;
    });
}

/// The same rays through bare Embree.
std::int64_t embreeRays(BenchScene& scene, int thread, std::int64_t count) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    Random random(std::uint32_t(thread + 1));
    std::int64_t hits = 0;
    alignas(16) RTCRayHit rayHit;
    Pos origin;
    Dir direction;
    for (std::int64_t i = 0; i < count; ++i) {
        makeRay(random, origin, direction);
        rayHit.ray.org_x = origin.x();
        rayHit.ray.org_y = origin.y();
        rayHit.ray.org_z = origin.z();
        rayHit.ray.dir_x = direction.x();
        rayHit.ray.dir_y = direction.y();
        rayHit.ray.dir_z = direction.z();
        rayHit.ray.tnear = 0.f;
        rayHit.ray.tfar = std::numeric_limits<float>::infinity();
        rayHit.ray.time = 0.5f;
        rayHit.ray.mask = std::uint32_t(-1);
        rayHit.ray.flags = 0;
        rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene.bare, &context, &rayHit);
        hits += rayHit.hit.geomID != RTC_INVALID_GEOMETRY_ID ? 1 : 0;
    }
    return hits;
}

template <std::int64_t (*TRACE)(BenchScene&, int, std::int64_t)>
void run(benchmark::State& state) {
    BenchScene& scene = benchScene();
    const int threads = state.range(0) == 0 ? int(std::thread::hardware_concurrency()) : int(state.range(0));
    std::int64_t hits = 0;
    for (auto _ : state) {
        std::vector<std::thread> workers;
        std::vector<std::int64_t> counts(threads, 0);
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] { counts[t] = TRACE(scene, t, RAYS / threads); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        hits = 0;
        for (const std::int64_t c : counts) {
            hits += c;
        }
    }
    state.SetItemsProcessed(state.iterations() * (RAYS / threads) * threads);
    state.counters["hit_fraction"] = double(hits) / double((RAYS / threads) * threads);
    state.counters["threads"] = threads;
}

void BM_SceneTracer(benchmark::State& state) { run<traceRays>(state); }
void BM_BareEmbree(benchmark::State& state) { run<embreeRays>(state); }
void BM_SceneTracerList(benchmark::State& state) { run<traceListRays>(state); }

// Alternating order; argument 0 means one thread per logical processor.
BENCHMARK(BM_BareEmbree)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneTracer)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneTracerList)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareEmbree)->Arg(0)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneTracer)->Arg(0)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Velmix
