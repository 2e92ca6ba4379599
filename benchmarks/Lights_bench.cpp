// Light samples per second: batches of 64 random pairs handed to sampleIllumination of one light,
// as the direct-lighting solver does at a hit, for each area method on a triangle close to the
// receiver and on a sphere, with the diffuse, cosine-power and goniometric emission. One
// iteration counts 64 candidates; hits evaluate emittedRadiance of one point per iteration.

#include "core/scene/lights/LightTesting.h"

#include <benchmark/benchmark.h>

#include <random>
#include <thread>

namespace Velmix {
namespace {

using Testing::Method;

const Pos A(-1.f, -1.f, 0.f);
const Pos B(0.f, 1.2f, 0.f);
const Pos C(1.f, -1.f, 0.f);
const Rgb COLOR(1.f, 1.f, 1.f);

/// range(0): method; range(1): 0 triangle, 1 sphere; range(2): 0 cosine, 1 cosine power 50,
/// 2 goniometric beam.
AutoPtr<Abstract::Light> makeLight(const benchmark::State& bench) {
    const auto method = Method(bench.range(0));
    const auto build = [&](const auto& primitive) {
        switch (bench.range(2)) {
        case 0:
            return Testing::makeLight(method, primitive, Testing::cosineSampler(), COLOR);
        case 1:
            return Testing::makeLight(method, primitive, Testing::powerCosSampler(50.f), COLOR);
        default:
            return Testing::makeLight(method, primitive, Testing::gonioSampler(Testing::beamProfile()), COLOR);
        }
    };
    return bench.range(1) == 0 ? build(Testing::worldTriangle(A, B, C)) : build(Testing::worldSphere(Pos(0.f, 0.f, 0.6f), 0.5f));
}

void BM_SampleIllumination(benchmark::State& bench) {
    const AutoPtr<Abstract::Light> light = makeLight(bench);
    Testing::Receiver receiver(Pos(0.2f, 0.1f, -0.5f), Dir(0.f, 0.f, 1.f));
    std::mt19937 rng(unsigned(bench.thread_index()) + 1);
    std::uniform_real_distribution<float> u(0.f, 0.99999988f);
    for (int i = 0; i < Testing::Receiver::CAPACITY; ++i) {
        receiver.randoms[i] = Vector2(u(rng), u(rng));
    }
    std::int64_t kept = 0;
    for (auto _ : bench) {
        kept += light->sampleIllumination(receiver.batch, Testing::Receiver::CAPACITY);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * Testing::Receiver::CAPACITY);
    bench.counters["kept"] = benchmark::Counter(double(kept) / double(bench.iterations() * Testing::Receiver::CAPACITY),
                                                benchmark::Counter::kAvgThreads);
}

void BM_EmittedRadiance(benchmark::State& bench) {
    const AutoPtr<Abstract::Light> light = makeLight(bench);
    Testing::Receiver receiver(Pos(0.2f, 0.1f, -0.5f), Dir(0.f, 0.f, 1.f));
    std::mt19937 rng(7);
    const int kept = receiver.sample(*light, rng);
    if (kept == 0) {
        bench.SkipWithError("no sample");
        return;
    }
    const Pos x = receiver.points[0];
    const Dir n = bench.range(1) == 0 ? Dir(0.f, 0.f, -1.f) : normalize(x - Pos(0.f, 0.f, 0.6f));
    for (auto _ : bench) {
        benchmark::DoNotOptimize(light->emittedRadiance(0.5f, x, n, receiver.batch.position));
    }
    bench.SetItemsProcessed(bench.iterations());
}

const int THREADS = int(std::max(1u, std::thread::hardware_concurrency()));

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"method", "sphere", "emission"});
    for (int method : {0, 1, 2}) {
        for (int emission : {0, 1, 2}) {
            b->Args({method, 0, emission});
        }
    }
    for (int method : {0, 1}) {
        for (int emission : {0, 1, 2}) {
            b->Args({method, 1, emission});
        }
    }
}

BENCHMARK(BM_SampleIllumination)->Apply(arguments)->Threads(1)->Threads(THREADS)->UseRealTime();
BENCHMARK(BM_EmittedRadiance)->Apply(arguments)->Threads(1)->UseRealTime();

} // namespace
} // namespace Velmix
