// The own acceleration structures: the SAH build over a million-triangle group and nearest-hit
// queries of ten million random rays through the instance hierarchy on every core.
//   build/bin/OwnBvh_bench --benchmark_repetitions=3
// Before timing, 200 rays are checked against the brute-force structure.

#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "core/api/TriangleData.h"
#include "core/scene/Scene.h"
#include "core/scene/bvh/Bvh.h"
#include "core/scene/bvh/InstanceBvh.h"
#include "core/scene/bvh/NaiveAccStructure.h"
#include "core/scene/bvh/SahBvhBuilder.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/materials/Material.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/HitList.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace Velmix;

constexpr int TRIANGLES = 1000000;
constexpr std::int64_t RAYS = 10000000;
constexpr std::int64_t RAYS_PER_TASK = 5000;

class PlainMaterial final : public Abstract::Material {
public:
    String getName() const override { return String(u"Plain"); }
    Rgb evalEmission(const IShadeContext&) const override { return Rgb(0.f, 0.f, 0.f); }
    void applyBump(ShadeContext&) const override {}
    void prepare(const FrameSettings&) override {}
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
};

class NoStop final : public Detail::BuildControl {
public:
    bool isStopped() const override { return false; }
    void reportProgress(float) override {}
};

Scheduler& scheduler() {
    static Scheduler instance(String(u"_VELMIX_Bench_Bvh_WorkerThread"));
    return instance;
}

/// A soup of a million small triangles in the cube [-1, 1]^3, with one instance.
struct Soup {
    Scene scene;
    GeometryGroup* group = nullptr;
    SceneInstance* instance = nullptr;

    Soup() {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> inCube(-1.f, 1.f);
        std::uniform_real_distribution<float> size(0.002f, 0.02f);
        group = static_cast<GeometryGroup*>(scene.createGeometryGroup(-1));
        group->getNormals().push(Dir(0.f, 0.f, 1.f));
        Stack<Pos>& vertices = group->getVertices();
        vertices.reserve(3 * TRIANGLES);
        for (int i = 0; i < TRIANGLES; ++i) {
            const Pos centre(inCube(rng), inCube(rng), inCube(rng));
            const float s = size(rng);
            for (int c = 0; c < 3; ++c) {
                vertices.push(centre + Dir(inCube(rng), inCube(rng), inCube(rng)) * s);
            }
        }
        for (int i = 0; i < TRIANGLES; ++i) {
            TriangleData data;
            data.vertexIndices.setValue(IndexTriple(3 * i, 3 * i + 1, 3 * i + 2));
            data.normalIndices.setValue(IndexTriple(0, 0, 0));
            group->addPrimitive(data);
        }
        instance = static_cast<SceneInstance*>(group->addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 0, nullptr));
        IMaterialSet set;
        set.materials[0] = makeShared<PlainMaterial>();
        instance->addMaterial(set);
    }
};

Soup& soup() {
    static Soup instance;
    return instance;
}

/// The next number of a splitmix64 sequence, as a float in [-1, 1).
float nextUnit(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return float(z >> 40) * (2.f / 16777216.f) - 1.f;
}

/// Ray r: from a point on the sphere of radius 3 towards a point inside the cube.
void rayOf(std::int64_t r, ShadeContext& c) {
    std::uint64_t state = std::uint64_t(r);
    const Dir from = normalize(Dir(nextUnit(state), nextUnit(state), nextUnit(state)));
    const Pos origin = Pos(0.f, 0.f, 0.f) + from * 3.f;
    const Pos target(nextUnit(state), nextUnit(state), nextUnit(state));
    c.rayOrigin = origin;
    c.rayDirection = normalize(target - origin);
    c.rayStart = 0.f;
    c.rayEnd = std::numeric_limits<float>::infinity();
    c.primitive = nullptr;
}

AutoPtr<Abstract::AccStructure> buildHierarchy(GeometryGroup& group) {
    NoStop control;
    return AutoPtr<Abstract::AccStructure>(
        SahBvhBuilder().build(nullptr, group, Detail::SahSplitter::Parameters(), control).release());
}

void BM_BuildOwnBvh(benchmark::State& state) {
    GeometryGroup& group = *soup().group;
    for (auto _ : state) {
        AutoPtr<Abstract::AccStructure> bvh = buildHierarchy(group);
        benchmark::DoNotOptimize(bvh.get());
    }
    state.SetItemsProcessed(state.iterations() * TRIANGLES);
}
BENCHMARK(BM_BuildOwnBvh)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The instance hierarchy over the soup, checked once against the brute-force structure.
const InstanceBvh& hierarchy() {
    static InstanceBvh top;
    static bool built = false;
    if (!built) {
        built = true;
        NoStop control;
        top.build(soup().scene, nullptr,
                  wrapFunction<AutoPtr<Abstract::AccStructure>(GeometryGroup&)>(buildHierarchy), control);
        const NaiveAccStructure naive(nullptr, *soup().group);
        for (std::int64_t r = 0; r < 200; ++r) {
            ShadeContext fast;
            ShadeContext slow;
            rayOf(r, fast);
            rayOf(r, slow);
            HitList none;
            top.intersect(fast, none);
            naive.intersect(slow, *soup().instance, none);
            if (fast.primitive != slow.primitive || (fast.primitive && fast.distance() != slow.distance())) {
                std::fprintf(stderr, "OwnBvh_bench: ray %lld disagrees with the brute-force structure\n", (long long)r);
                std::abort();
            }
        }
    }
    return top;
}

/// Ten million rays on every worker (argument 0), or a million on one worker (argument 1).
void BM_TraceRandomRays(benchmark::State& state) {
    const InstanceBvh& top = hierarchy();
    const bool single = state.range(0) == 1;
    const std::int64_t rays = single ? RAYS / 10 : RAYS;
    if (single) {
        scheduler().setParallelWorkerThreadsCount(1);
    }
    std::atomic<std::int64_t> hits{0};
    for (auto _ : state) {
        parallelFor(std::int64_t(0), rays / RAYS_PER_TASK, 1, TASK_PRIORITY_DEFAULT, scheduler(), Optional<int>(),
                    [&](std::int64_t chunk) {
                        ShadeContext c;
                        std::int64_t found = 0;
                        for (std::int64_t r = chunk * RAYS_PER_TASK; r < (chunk + 1) * RAYS_PER_TASK; ++r) {
                            rayOf(r, c);
                            HitList none;
                            top.intersect(c, none);
                            found += c.primitive != nullptr;
                        }
                        hits += found;
                    });
    }
    state.SetItemsProcessed(state.iterations() * (rays / RAYS_PER_TASK) * RAYS_PER_TASK);
    state.counters["hit_fraction"] = double(hits.load()) / double(state.iterations() * (rays / RAYS_PER_TASK) * RAYS_PER_TASK);
    state.counters["threads"] = scheduler().parallelWorkerThreadsCount();
    scheduler().resetParallelWorkerThreadsCount();
}
BENCHMARK(BM_TraceRandomRays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
