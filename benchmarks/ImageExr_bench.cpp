// Writing and reading a 4096 x 4096 RGBA float EXR through saveImage and Image, with OpenEXR's
// thread count 0 (the caller's thread only) and one thread per logical processor.
// Besides the time, each case reports the peak of resident memory above what the process held
// before the call (peak_extra_MB), measured by resetting the kernel's high-water mark.

#include "base/image/BitmapIterator.h"
#include "base/image/Image.h"
#include "base/image/ImageWriter.h"
#include "base/io/FilePath.h"
#include "benchmarks/BenchSupport.h"

#include <ImfThreading.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace Velmix;

constexpr int SIZE = 4096;

/// A smooth procedural picture, computed on request (no storage of its own).
class Gradient : public Abstract::BitmapIterator {
public:
    Pixel getSize() const override { return Pixel(SIZE, SIZE); }
    Rgb getPixel(const Pixel& p, float& alpha) override {
        alpha = 1.f;
        return Rgb(float(p.x) / SIZE, float(p.y) / SIZE, float((p.x ^ p.y) & 255) / 255.f);
    }
};

FilePath benchFile() {
    return FilePath(String::fromUtf8(Bench::tempPath("velmix_bench_4096.exr")));
}

int threadsFor(const benchmark::State& state) {
    return state.range(0) == 0 ? 0 : int(std::thread::hardware_concurrency());
}

void BM_SaveExr(benchmark::State& state) {
    Imf::setGlobalThreadCount(threadsFor(state));
    Gradient picture;
    std::int64_t peak = 0;
    for (auto _ : state) {
        const std::int64_t before = Bench::resetPeak();
        saveImage(benchFile(), picture, true, ImageFormat::EXR);
        peak = std::max(peak, Bench::statusKiB("VmHWM") - before);
    }
    state.counters["threads"] = threadsFor(state);
    state.counters["peak_extra_MB"] = double(peak) / 1024.0;
    state.counters["Mpixel/s"] = benchmark::Counter(double(SIZE) * SIZE * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_LoadExr(benchmark::State& state) {
    Imf::setGlobalThreadCount(threadsFor(state));
    Gradient picture;
    saveImage(benchFile(), picture, true, ImageFormat::EXR);
    std::int64_t peak = 0;
    for (auto _ : state) {
        const std::int64_t before = Bench::resetPeak();
        {
            const Image image(benchFile(), ImageFormat::EXR);
            benchmark::DoNotOptimize(image.data().data());
            if (image.getRgba(SIZE - 1, 0)[0] < 0.99f) {
                state.SkipWithError("the picture did not come back");
            }
            peak = std::max(peak, Bench::statusKiB("VmHWM") - before);
        }
    }
    state.counters["threads"] = threadsFor(state);
    state.counters["peak_extra_MB"] = double(peak) / 1024.0;
    state.counters["Mpixel/s"] = benchmark::Counter(double(SIZE) * SIZE * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
    std::remove(benchFile().genericStr().toUtf8().c_str());
}

BENCHMARK(BM_SaveExr)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadExr)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
