// UHD cache: how long the precomputation of a 1920 x 1080 frame takes with the default settings
// (a million camera paths over the image, at most 200000 records of 512 / 16 samples each) and
// how much memory the cache holds, and how fast a finished cache answers lookups.
//
// The scene: a floor of 20 x 20 under a sky of radiance 1, with a sphere light and twelve boxes
// and spheres of diffuse greys from 0.2 to 0.8, seen from above at an angle. Everything runs on
// one worker per logical processor, as a render's precomputation does.

#include "core/api/SettingIds.h"
#include "core/gi/GiSolvers.h"
#include "core/gi/uhdCache/UhdCacheGiSolver.h"
#include "core/shading/PathTesting.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace Velmix {
namespace {

using Testing::PathWorld;

/// Resident memory of the process in bytes.
double residentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

class BenchScene : public PathWorld {
public:
    BenchScene() {
        // The UHD cache as the GI solver (the path world starts without one).
        settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(int(GiSolverKind::UHD_CACHE)));
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(1920));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(1080));
        floor(-10.f, -10.f, 10.f, 10.f, 0.f, Testing::nativeMaterial(Testing::diffuseData(0.5f)));
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> place(-6.f, 6.f);
        std::uniform_real_distribution<float> grey(0.2f, 0.8f);
        for (int i = 0; i < 12; ++i) {
            const float size = 0.5f + 0.1f * float(i % 5);
            const auto material = Testing::nativeMaterial(Testing::diffuseData(grey(rng)));
            const Pos at(place(rng), place(rng), size);
            if (i % 2) {
                box(at, size, material);
            } else {
                sphere(at, size, material);
            }
        }
        sphereLight(Pos(3.f, -2.f, 6.f), 0.7f, Rgb(20.f, 18.f, 15.f));
        environment(Rgb(1.f, 1.f, 1.f));
        CameraData& camera = scene.camera;
        camera.origin = AnimatedType<Pos>(Pos(0.f, -16.f, 9.f));
        camera.target = AnimatedType<Pos>(Pos(0.f, 0.f, 0.f));
        camera.xVect = AnimatedType<Dir>(Dir(1.f, 0.f, 0.f));
        const Dir view = normalize(Dir(0.f, 16.f, -9.f));
        camera.yVect = AnimatedType<Dir>(normalize(cross(Dir(1.f, 0.f, 0.f), view)));
        // The frame's sampler and camera; then the light doubles and a shading core over them.
        session.onFrame();
        build();
    }

    UhdCacheGiSolver& solver() {
        return *dynamic_cast<UhdCacheGiSolver*>(session.shadingCore()->primary.get());
    }
};

BenchScene& scene() {
    static BenchScene s;
    return s;
}

void BM_Precompute(benchmark::State& state) {
    BenchScene& world = scene();
    double records = 0.0, memory = 0.0, resident = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        world.session.createShadingCore();
        const double before = residentBytes();
        state.ResumeTiming();
        world.session.shadingCore()->precomputeGi();
        state.PauseTiming();
        records = double(world.solver().cache().recordCount());
        memory = double(world.solver().memoryUsage());
        resident = residentBytes() - before;
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["memoryUsage_MB"] = memory / 1e6;
    state.counters["residentGrowth_MB"] = resident / 1e6;
    state.counters["paths/s"] =
        benchmark::Counter(1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Precompute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The query points of the lookup benchmarks: one diffuse bounce of BOUNCE_LENGTH from a camera
/// hit at CAMERA_DISTANCE, so that a lookup searches within (CAMERA_DISTANCE + BOUNCE_LENGTH) /
/// radiusDivisor.
constexpr float CAMERA_DISTANCE = 18.f;
constexpr float BOUNCE_LENGTH = 4.f;

/// The benchmark scene's cache, precomputed anew.
const UhdCache& finishedCache() {
    BenchScene& world = scene();
    world.session.createShadingCore();
    world.session.shadingCore()->precomputeGi();
    return world.solver().cache();
}

/// count records picked at random and, per record, its position shifted a little on the floor's
/// plane; the same for the same count.
std::vector<std::pair<const UhdRecord*, Float4>> queryPoints(const UhdCache& cache, std::size_t count) {
    std::vector<std::pair<const UhdRecord*, Float4>> points(count);
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::int64_t> pick(0, cache.recordCount() - 1);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    for (auto& [record, position] : points) {
        record = &cache.record(pick(rng));
        position = Float4(record->position[0] + jitter(rng), record->position[1] + jitter(rng),
                          record->position[2], BOUNCE_LENGTH);
    }
    return points;
}

/// Lookups of a finished cache at points of the floor and the objects, reached by one diffuse
/// bounce from a camera hit, from one thread, going round the given number of points: a few
/// points repeated stay in the processor's caches and branch history, as a render's do not.
void BM_Lookup(benchmark::State& state) {
    const UhdCache& cache = finishedCache();
    // Query points: the records' own positions, shifted a little, seen along their views.
    const auto queries = queryPoints(cache, std::size_t(state.range(0)));
    std::vector<ShadeContext> roots(queries.size()), points(queries.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const UhdRecord& r = *queries[i].first;
        roots[i].position = Pos(Float4(0.f, 0.f, 0.f, CAMERA_DISTANCE));
        ShadeContext& c = points[i];
        c.parent = &roots[i];
        c.depth = 1;
        c.directionPdf = 0.3f;
        c.position = Pos(queries[i].second);
        c.shadingNormal = Dir(r.normal[0], r.normal[1], r.normal[2]);
        c.rayDirection = Dir(-r.view[0], -r.view[1], -r.view[2]);
        c.bsdfState.diffuse = Rgb(0.5f, 0.5f, 0.5f);
        c.bsdfState.nonSpecularAverage = c.bsdfState.roughAlbedo = 0.5f;
    }
    std::size_t i = 0;
    std::int64_t answered = 0;
    for (auto _ : state) {
        Float4 colour;
        float scalar = 0.f;
        answered += cache.lookup(points[i], false, colour, scalar) == UhdCache::ANSWERED;
        benchmark::DoNotOptimize(colour);
        i = (i + 1) % points.size();
    }
    state.counters["answered"] = double(answered) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup)->ArgName("points")->Arg(256)->Arg(65536);

/// The nearest-record search alone, at the points and with the radius of BM_Lookup's lookups.
void BM_FindNearest(benchmark::State& state) {
    const UhdCache& cache = finishedCache();
    std::vector<Float4> points;
    for (const auto& query : queryPoints(cache, std::size_t(state.range(0)))) {
        points.push_back(query.second);
    }
    const float radius = (CAMERA_DISTANCE + BOUNCE_LENGTH) / cache.parameters().radiusDivisor;
    std::size_t i = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        UhdCache::Neighbour out[UhdCache::MAX_INTERPOLATION];
        found += cache.findNearest(points[i], radius, cache.parameters().interpolationCount, out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % points.size();
    }
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["records"] = double(cache.recordCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindNearest)->ArgName("points")->Arg(256)->Arg(65536);

} // namespace
} // namespace Velmix
