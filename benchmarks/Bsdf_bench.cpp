// BSDF sampling plus evaluation per second: a batch of 64 directions sampled and the same number of
// light directions evaluated, as the shading core does at every hit, for the Lambert BSDF and
// the modular BSDF with its lobe models. One iteration counts 64 sample + evaluate pairs; the
// set-up of the modular BSDF at a point is measured alone, one point per iteration.

#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LambertBsdf.h"
#include "core/scene/materials/bsdf/ModularBsdf.h"

#include <benchmark/benchmark.h>

#include <random>
#include <thread>

namespace Velmix {
namespace {

constexpr int BATCH = 64;

ColorOrMap grey(float v) { return ColorOrMap(Rgb(v, v, v), nullptr); }

struct Batch {
    Vector2 u[BATCH];
    Dir lights[BATCH];
    Dir dirs[BATCH];
    BsdfValue values[BATCH];
    float pdfs[BATCH];

    Batch() {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> uni(0.f, 0.999f);
        for (int i = 0; i < BATCH; ++i) {
            u[i] = Vector2(uni(rng), uni(rng));
            lights[i] = normalize(Dir(uni(rng) - 0.5f, uni(rng) - 0.5f, uni(rng)));
        }
    }
};

void run(benchmark::State& bench, const Abstract::Bsdf& bsdf, const BsdfState& state, const Dir& wo) {
    Batch b;
    for (auto _ : bench) {
        const int n = bsdf.sample(state, wo, b.u, BATCH, b.dirs, b.values, b.pdfs);
        benchmark::DoNotOptimize(n);
        bsdf.evaluate(state, wo, b.lights, BATCH, b.values, b.pdfs);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * BATCH);
}

const Dir N(0.f, 0.f, 1.f);
const Dir WO = normalize(Dir(0.4f, 0.1f, 0.9f));

void BM_Lambert(benchmark::State& bench) {
    NativeMtlData d;
    d.diffuse = grey(0.7f);
    const NativeMtl mtl(d, 0);
    const auto& bsdf = dynamic_cast<const LambertBsdf&>(*mtl.getBsdf());
    const Testing::StubShadeContext ctx;
    BsdfState state;
    bsdf.fill(state, -WO, N, ctx, nullptr);
    state.shadingNormal = state.geometricNormal = N;
    run(bench, bsdf, state, WO);
}

/// bsdfType 0-3 (Phong, Ward, Ashikhmin, GGX); glass adds a rough refraction lobe.
NativeMtlData modularRecord(const benchmark::State& bench) {
    NativeMtlData d;
    d.reflect.bsdfType = int(bench.range(0));
    d.reflect.color = grey(1.f);
    d.reflect.glossiness = grey(0.6f);
    d.reflect.ior = grey(1.5f);
    if (bench.range(1)) {
        d.refract.color = grey(1.f);
        d.refract.glossiness = grey(0.7f);
        d.refract.glassMode = int(GlassMode::Caustics);
    } else {
        d.diffuse = grey(0.5f);
    }
    return d;
}

ModularBsdf::Point modularPoint(const IShadeContext& ctx) {
    ModularBsdf::Point p{ctx};
    p.rayDirection = -WO;
    p.shadingNormal = p.geometricNormal = N;
    p.behindRefractIor = p.behindFresnelIor = 1.5f;
    return p;
}

void BM_Modular(benchmark::State& bench) {
    const NativeMtl mtl(modularRecord(bench), 0);
    const auto& bsdf = dynamic_cast<const ModularBsdf&>(*mtl.getBsdf());
    const Testing::StubShadeContext ctx;
    BsdfState state;
    bsdf.fill(state, modularPoint(ctx), nullptr);
    state.shadingNormal = state.geometricNormal = N;
    run(bench, bsdf, state, WO);
}

/// The modular BSDF's set-up at a shading point (colours, energy split, frame, lobes), per point.
void BM_ModularFill(benchmark::State& bench) {
    const NativeMtl mtl(modularRecord(bench), 0);
    const auto& bsdf = dynamic_cast<const ModularBsdf&>(*mtl.getBsdf());
    const Testing::StubShadeContext ctx;
    const ModularBsdf::Point p = modularPoint(ctx);
    BsdfState state;
    for (auto _ : bench) {
        bsdf.fill(state, p, nullptr);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations());
}

const int THREADS = int(std::max(1u, std::thread::hardware_concurrency()));

/// Each reflection model over diffuse, and GGX glass.
void modularMaterials(benchmark::internal::Benchmark* b) {
    b->ArgNames({"model", "glass"});
    for (int model : {0, 1, 2, 3}) {
        b->Args({model, 0});
    }
    b->Args({3, 1});
}

BENCHMARK(BM_Lambert)->Threads(1)->Threads(THREADS)->UseRealTime();
BENCHMARK(BM_Modular)->Apply(modularMaterials)->Threads(1)->Threads(THREADS)->UseRealTime();
BENCHMARK(BM_ModularFill)->Apply(modularMaterials)->Threads(1)->UseRealTime();

} // namespace
} // namespace Velmix
