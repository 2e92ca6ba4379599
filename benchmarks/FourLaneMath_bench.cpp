// Lanes per second of the four-lane functions against a scalar std:: loop over the same values.
// A four-lane function that falls back to scalar code shows up as no faster than its std:: row.

#include "base/geometry/FourLaneMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using Velmix::Float4;

constexpr int LANES = 4096;

/// Inputs in [lo, hi), spread evenly and shuffled by a fixed stride so no pattern helps.
std::vector<float> inputs(float lo, float hi) {
    std::vector<float> v(LANES);
    for (int i = 0; i < LANES; ++i) {
        const int j = (i * 1543) % LANES;
        v[i] = lo + (hi - lo) * float(j) / float(LANES);
    }
    return v;
}

template <typename F>
void runFourLane(benchmark::State& state, float lo, float hi, F f) {
    const std::vector<float> in = inputs(lo, hi);
    std::vector<float> out(LANES);
    for (auto _ : state) {
        for (int i = 0; i < LANES; i += 4) {
            f(Float4::loadUnaligned(&in[i])).storeUnaligned(&out[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LANES);
}

template <typename F>
void runScalar(benchmark::State& state, float lo, float hi, F f) {
    const std::vector<float> in = inputs(lo, hi);
    std::vector<float> out(LANES);
    for (auto _ : state) {
        for (int i = 0; i < LANES; ++i) {
            out[i] = f(in[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LANES);
}

void FourLane_sincos(benchmark::State& state) {
    runFourLane(state, -100.f, 100.f, [](const Float4& x) {
        const auto [s, c] = Velmix::sincos(x);
        return s + c;
    });
}

void Scalar_std_sin_cos(benchmark::State& state) {
    runScalar(state, -100.f, 100.f, [](float x) { return std::sin(x) + std::cos(x); });
}

void FourLane_exp(benchmark::State& state) {
    runFourLane(state, -80.f, 80.f, [](const Float4& x) { return Velmix::exp(x); });
}

void Scalar_std_exp(benchmark::State& state) {
    runScalar(state, -80.f, 80.f, [](float x) { return std::exp(x); });
}

void FourLane_log(benchmark::State& state) {
    runFourLane(state, 1e-3f, 1e6f, [](const Float4& x) { return Velmix::log(x); });
}

void Scalar_std_log(benchmark::State& state) {
    runScalar(state, 1e-3f, 1e6f, [](float x) { return std::log(x); });
}

void FourLane_powApprox(benchmark::State& state) {
    runFourLane(state, 1e-3f, 10.f, [](const Float4& x) { return Velmix::powApprox(x, Float4(1.f / 2.2f)); });
}

void Scalar_std_pow(benchmark::State& state) {
    runScalar(state, 1e-3f, 10.f, [](float x) { return std::pow(x, 1.f / 2.2f); });
}

// Each four-lane function beside its scalar reference, alternating.
BENCHMARK(FourLane_sincos);
BENCHMARK(Scalar_std_sin_cos);
BENCHMARK(FourLane_exp);
BENCHMARK(Scalar_std_exp);
BENCHMARK(FourLane_log);
BENCHMARK(Scalar_std_log);
BENCHMARK(FourLane_powApprox);
BENCHMARK(Scalar_std_pow);

} // namespace
