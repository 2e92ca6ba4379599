// Direct lighting: how fast the solvers hand batches of 64 pairs to the lights at a new shading
// point (the estimate cache is filled once per batch), how many shading points per second the
// grouped solver serves over a Cornell box's ceiling light with 1 or 17 pairs each (estimates,
// picks and the real lights' sampling), how fast the environment light draws a
// batch of 64 directions with each sampler, and how long building an environment light of
// resolution 1000 takes. The lights of the solver benchmark write their samples without any
// geometry, so the figures are the solvers' own cost.

#include "core/directLighting/CombinedDirectSolver.h"
#include "core/directLighting/DirectSolverTesting.h"
#include "core/directLighting/GroupDirectSolverNew.h"
#include "core/scene/lights/EnviroTesting.h"
#include "core/scene/lights/FastCompensatedSampler.h"
#include "core/scene/lights/FastSampler.h"
#include "core/scene/lights/LightTesting.h"
#include "core/scene/lights/PreciseSampler.h"
#include "core/scene/lights/UniformSampler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <thread>

namespace Velmix {
namespace {

using Testing::BatchArrays;
using Testing::TestLight;
using Testing::TraceWorld;

/// count lights of uneven power on ten instances, in one material per ten lights' block.
struct SolverScene {
    explicit SolverScene(int count) {
        materials[0] = Testing::traceMaterial();
        materials[1] = Testing::traceMaterial();
        GeometryGroup& g = world.group();
        TraceWorld::quad(g, -5.f, -5.f, 5.f, 5.f, 0.f);
        std::vector<SceneInstance*> instances;
        for (int i = 0; i < 10; ++i) {
            instances.push_back(
                &TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, float(i))), materials[0]));
        }
        world.prepare();
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> power(0.2f, 5.f);
        std::uniform_real_distribution<float> place(-4.f, 4.f);
        for (int i = 0; i < count; ++i) {
            owned.push_back(
                std::make_unique<TestLight>(i, power(rng), Pos(place(rng), place(rng), 1.f + place(rng))));
            owned.back()->instance = instances[std::size_t(i % 10)];
            owned.back()->material = materials[(i / 10) % 2].get();
            entries.push_back(LightEntry{owned.back().get(), nullptr});
        }
    }

    TraceWorld world;
    SharedPtr<Abstract::Material> materials[2];
    std::vector<std::unique_ptr<TestLight>> owned;
    std::vector<LightEntry> entries;
};

/// range(0): 0 combined, 1 grouped; range(1): number of lights.
void BM_SolverSampleLights(benchmark::State& bench) {
    static std::unique_ptr<SolverScene> scene;
    static AutoPtr<Abstract::DirectLightingSolver> solver;
    if (bench.thread_index() == 0) {
        scene = std::make_unique<SolverScene>(int(bench.range(1)));
        if (bench.range(0) == 0) {
            solver.reset(new CombinedDirectSolver(scene->world.session));
        } else {
            solver.reset(new GroupDirectSolverNew(scene->world.session));
        }
        solver->build(
            ArrayView<const LightEntry>(scene->entries.data(), std::int64_t(scene->entries.size())));
    }
    BatchArrays arrays(Pos(0.5f, -0.3f, 0.7f), normalize(Dir(0.2f, 0.1f, 1.f)));
    std::mt19937 rng(unsigned(bench.thread_index()) + 1);
    arrays.draw(rng, 64);
    std::int64_t written = 0;
    for (auto _ : bench) {
        LightEstimateCache cache;
        written += solver->sampleLights(arrays.batch, 64, cache);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * 64);
    bench.counters["written"] = benchmark::Counter(double(written) / double(bench.iterations() * 64),
                                                   benchmark::Counter::kAvgThreads);
}

/// The ceiling light of a Cornell box: a quad of two diffuse triangle lights (projection and
/// lobe mixture, as the light factory makes them) on one instance and material, so one group of
/// the grouped solver, and receivers on the floor and the walls below it.
struct CeilingScene {
    CeilingScene() {
        material = Testing::traceMaterial();
        GeometryGroup& g = world.group();
        TraceWorld::quad(g, -5.f, -5.f, 5.f, 5.f, 0.f);
        SceneInstance& instance = TraceWorld::instance(g, AffineTm::IDENTITY, material);
        world.prepare();
        const Pos a(2.13f, 2.27f, 5.48f);
        const Pos b(3.43f, 2.27f, 5.48f);
        const Pos c(3.43f, 3.32f, 5.48f);
        const Pos d(2.13f, 3.32f, 5.48f);
        const Rgb colour(17.f, 12.f, 4.f);
        for (const auto& corners : {std::array<Pos, 3>{a, c, b}, std::array<Pos, 3>{a, d, c}}) {
            owned.push_back(Testing::makeLight(Testing::Method::REPROJECT_BIDIR,
                                               Testing::worldTriangle(corners[0], corners[1], corners[2]),
                                               Testing::cosineSampler(), colour));
            owned.back()->instance = &instance;
            owned.back()->material = material.get();
            entries.push_back(LightEntry{owned.back().get(), nullptr});
        }
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> place(0.f, 5.5f);
        for (int i = 0; i < RECEIVERS; ++i) {
            // Floor, back wall, left and right wall in turn.
            const float s = place(rng);
            const float t = place(rng);
            switch (i % 4) {
            case 0: receivers[i] = {Pos(s, t, 0.f), Dir(0.f, 0.f, 1.f)}; break;
            case 1: receivers[i] = {Pos(s, 5.59f, t), Dir(0.f, -1.f, 0.f)}; break;
            case 2: receivers[i] = {Pos(0.f, s, t), Dir(1.f, 0.f, 0.f)}; break;
            default: receivers[i] = {Pos(5.56f, s, t), Dir(-1.f, 0.f, 0.f)}; break;
            }
        }
    }

    static constexpr int RECEIVERS = 256;
    TraceWorld world;
    SharedPtr<Abstract::Material> material;
    std::vector<AutoPtr<Abstract::Light>> owned;
    std::vector<LightEntry> entries;
    std::pair<Pos, Dir> receivers[RECEIVERS];
};

/// range(0): pairs per shading point (1 as at most path vertices, 17 as at the first bounce at
/// the default GI ratio). Every iteration is a new shading point: estimates, picks and the
/// lights' own sampling.
void BM_ShadingPointLights(benchmark::State& bench) {
    static std::unique_ptr<CeilingScene> scene;
    static std::unique_ptr<GroupDirectSolverNew> solver;
    if (bench.thread_index() == 0) {
        scene = std::make_unique<CeilingScene>();
        solver = std::make_unique<GroupDirectSolverNew>(scene->world.session);
        solver->build(ArrayView<const LightEntry>(scene->entries.data(), std::int64_t(scene->entries.size())));
    }
    const int pairs = int(bench.range(0));
    BatchArrays arrays;
    std::mt19937 rng(unsigned(bench.thread_index()) + 1);
    arrays.draw(rng, 64);
    std::int64_t written = 0;
    int next = 0;
    for (auto _ : bench) {
        const auto& [position, normal] = scene->receivers[next];
        next = (next + 1) % CeilingScene::RECEIVERS;
        arrays.batch.position = position;
        arrays.batch.normal = normal;
        arrays.batch.randoms = arrays.randoms + (next & 31);
        LightEstimateCache cache;
        written += solver->sampleLights(arrays.batch, pairs, cache);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["written"] = benchmark::Counter(double(written) / double(bench.iterations() * pairs),
                                                   benchmark::Counter::kAvgThreads);
}

/// A bright spot over a smooth sky and a dark ground, as a host's sky map would give it (no
/// shared state between the threads that evaluate it).
class SkyMap : public Abstract::Map {
public:
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        alpha = 1.f;
        const Dir travel = -ctx.getRay().direction;
        const float spot = std::pow(std::max(-dot(travel, normalize(Dir(0.3f, 0.2f, 0.9f))), 0.f), 200.f);
        return travel.z() < 0.f ? Rgb(0.4f - 0.2f * travel.z() + 40.f * spot, 0.5f, 0.8f) : Rgb(0.1f, 0.08f, 0.05f);
    }
    float evalMono(const IShadeContext&, void*, float& alpha) const override { return alpha = 1.f, 0.f; }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return String(u"SkyMap"); }
};

SharedPtr<Abstract::Map> skyMap() { return SharedPtr<Abstract::Map>(new SkyMap()); }

AutoPtr<Abstract::EnviroLight> environmentLight(Testing::EnviroWorld& w, int kind) {
    switch (kind) {
    case 0:
        return AutoPtr<Abstract::EnviroLight>(w.light<UniformSampler>().release());
    case 1:
        return AutoPtr<Abstract::EnviroLight>(w.light<FastSampler>().release());
    case 2:
        return AutoPtr<Abstract::EnviroLight>(w.light<PreciseSampler>().release());
    default:
        return AutoPtr<Abstract::EnviroLight>(w.light<FastCompensatedSampler>().release());
    }
}

/// range(0): 0 uniform, 1 fast, 2 precise, 3 compensated.
void BM_EnvironmentSampleIllumination(benchmark::State& bench) {
    static std::unique_ptr<Testing::EnviroWorld> world;
    static AutoPtr<Abstract::EnviroLight> light;
    if (bench.thread_index() == 0) {
        world = std::make_unique<Testing::EnviroWorld>();
        world->environment(Rgb(0.3f, 0.3f, 0.3f), bench.range(0) == 0 ? nullptr : skyMap());
        light = environmentLight(*world, int(bench.range(0)));
    }
    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f));
    std::mt19937 rng(unsigned(bench.thread_index()) + 1);
    arrays.draw(rng, 64);
    std::int64_t kept = 0;
    for (auto _ : bench) {
        kept += light->sampleIllumination(arrays.batch, 64);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * 64);
    bench.counters["kept"] =
        benchmark::Counter(double(kept) / double(bench.iterations() * 64), benchmark::Counter::kAvgThreads);
}

/// range(0): 1 fast, 2 precise, 3 compensated; resolution 1000 (1410 x 709 directions).
void BM_EnvironmentBuild(benchmark::State& bench) {
    Testing::EnviroWorld world;
    world.environment(Rgb(0.3f, 0.3f, 0.3f), skyMap());
    for (auto _ : bench) {
        benchmark::DoNotOptimize(environmentLight(world, int(bench.range(0))).get());
    }
    bench.SetItemsProcessed(bench.iterations() * 1410 * 709);
}

const int THREADS = int(std::max(1u, std::thread::hardware_concurrency()));

BENCHMARK(BM_SolverSampleLights)
    ->ArgNames({"grouped", "lights"})
    ->ArgsProduct({{0, 1}, {10, 1000}})
    ->Threads(1)
    ->Threads(THREADS)
    ->UseRealTime();
BENCHMARK(BM_ShadingPointLights)->ArgName("pairs")->Arg(1)->Arg(17)->Threads(1)->Threads(THREADS)->UseRealTime();
BENCHMARK(BM_EnvironmentSampleIllumination)
    ->ArgNames({"sampler"})
    ->DenseRange(0, 3)
    ->Threads(1)
    ->Threads(THREADS)
    ->UseRealTime();
BENCHMARK(BM_EnvironmentBuild)
    ->ArgNames({"sampler"})
    ->DenseRange(1, 3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace Velmix
