// Scatter instance generation: instances generated per second on 1 and 32 worker threads (a plane
// of 20,000 triangles, two scattered objects, "Congruent" and "Halton"), the same with a density
// map, and collision removal; memory per instance is the peak the generation adds to the process
// (the instance table, reset high-water mark) over the instance count, beside the record's size.
// $VELMIX_BENCH_INSTANCES sets the count (default 1,000,000).

#include "hostutils/Scatter/ScatterGeneration.h"

#include "base/system/Lib.h"
#include "base/thread/Scheduler.h"
#include "benchmarks/BenchSupport.h"
#include "host/materials/MtlBase.h"
#include "host/materials/ShadeContext.h"
#include "host/objects/Object.h"
#include "hostutils/testing/PlaneMesh.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Velmix;

namespace {

int wantedInstances() {
    const char* n = std::getenv("VELMIX_BENCH_INSTANCES");
    return n && *n ? std::atoi(n) : 1000000;
}

/// Dark in a band of the plane, light elsewhere.
class BandTex : public Host::Texmap {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x5ca7, 2); }
    void GetClassName(Host::MSTR& name) override { name = u"BandTex"; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return nullptr; }
    float EvalMono(Host::ShadeContext& sc) override { return sc.P().x > 0.f && sc.P().x < 20.f ? 0.f : 1.f; }
};

struct Started {
    Started() { Lib::startup(); }
    ~Started() { Lib::shutdown(); }
};

/// Arguments: worker threads, randomType, density map (0/1), collision removal (0/1).
void BM_ScatterGenerate(benchmark::State& state) {
    static Started started;
    static BandTex band;
    Scheduler& scheduler = Scheduler::highPriorityInstance();
    scheduler.setParallelWorkerThreadsCount(int(state.range(0)));
    const Host::Mesh plane = Testing::planeMesh(100.f, 100);
    ScatterData data;
    ScatterParams params;
    params.randomType = int(state.range(1));
    params.collisionDetect = state.range(3) != 0;
    params.count = params.collisionDetect ? wantedInstances() / 10 : wantedInstances();
    params.rotateRange = Float4(0.f, 0.f, 6.283f, 0.f);
    params.scaleRange = Float4(0.5f, 0.5f, 0.5f, 0.f);
    std::int64_t peakKiB = 0;
    std::int64_t generated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data.clear();
        data.addDistributionMesh(plane, AffineTm::IDENTITY, state.range(2) ? &band : nullptr, nullptr, nullptr, nullptr, 1.f);
        data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(-0.1f, -0.1f, 0.f, 0.f),
                                Float4(0.1f, 0.1f, 0.3f, 0.f), 1.f);
        data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(-0.05f, -0.05f, 0.f, 0.f),
                                Float4(0.05f, 0.05f, 0.1f, 0.f), 2.f);
        const std::int64_t before = Bench::resetPeak();
        state.ResumeTiming();
        data.generateInstances(params);
        state.PauseTiming();
        peakKiB = std::max<std::int64_t>(peakKiB, Bench::statusKiB("VmHWM") - before);
        generated += params.count;
        benchmark::DoNotOptimize(data.instances.data());
        state.ResumeTiming();
    }
    scheduler.resetParallelWorkerThreadsCount();
    state.counters["instances_per_s"] = benchmark::Counter(double(generated), benchmark::Counter::kIsRate);
    state.counters["kept"] = double(data.instances.size());
    state.counters["record_bytes"] = double(sizeof(ScatterInstance));
    state.counters["peak_bytes_per_instance"] = double(peakKiB) * 1024 / double(params.count);
}

} // namespace

BENCHMARK(BM_ScatterGenerate)
    ->ArgNames({"threads", "halton", "densityMap", "collisions"})
    ->Args({1, 0, 0, 0})
    ->Args({32, 0, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({32, 1, 0, 0})
    ->Args({1, 1, 1, 0})
    ->Args({32, 1, 1, 0})
    ->Args({32, 1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
