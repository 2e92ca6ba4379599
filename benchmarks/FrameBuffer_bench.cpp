// Frame-buffer throughput: samples added from many threads at once (each sample updates the
// beauty, the host's elements and the adaptivity features), and the readout of a 1920 x 1080
// frame as colour-mapped float and 8-bit bitmaps, and the merge of a node's partial image (a
// 256 x 256 EXR dump, as a distributed render's master receives it).

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/thread/Scheduler.h"
#include "core/structs/FrameSettings.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferTesting.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>
#include <thread>

namespace Velmix {
namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

/// 1920 x 1080 with two host elements and adaptivity on (beauty, 2 elements, SqrBeauty).
std::unique_ptr<FrameBuffer> makeFrame() {
    auto fb = std::make_unique<FrameBuffer>(nullptr, false);
    fb->setup(FrameSettings::read(Testing::frameSettings(WIDTH, HEIGHT, true, 0)),
              Testing::elements({Testing::element(u"Albedo", u"A"), Testing::element(u"Normals", u"N")}));
    return fb;
}

FrameBuffer& sharedFrame() {
    static const std::unique_ptr<FrameBuffer> frame = makeFrame();
    return *frame;
}

/// Element values for the combined list: Albedo, Normals, SqrBeauty, SamplingFocus (virtual).
const Float4 ELEMENT_VALUES[4] = {Float4(0.5f, 0.4f, 0.3f, 1.f), Float4(0.5f, 0.5f, 1.f, 1.f),
                                  Float4(0.2f, 0.2f, 0.2f, 1.f), Float4(0.f, 0.f, 0.f, 0.f)};

/// Each thread walks its own strip of the frame pixel by pixel, as the engines' tasks walk their
/// ranges; strips meet only at their ends.
void BM_AddSampleStrips(benchmark::State& state) {
    FrameBuffer& fb = sharedFrame();
    const std::int64_t pixels = std::int64_t(WIDTH) * HEIGHT;
    std::int64_t i = pixels / state.threads() * state.thread_index();
    for (auto _ : state) {
        for (int k = 0; k < 1024; ++k) {
            i = i + 1 < pixels ? i + 1 : 0;
            fb.addSample(Pixel(int(i % WIDTH), int(i / WIDTH)), Float4(0.25f, 0.5f, 0.75f, 0.f), 1.f, 1.f,
                         ELEMENT_VALUES);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_AddSampleStrips)->ThreadRange(1, 32)->UseRealTime();

/// Every thread adds to the same 64 pixels: the worst case for the compare-and-swap loop.
void BM_AddSampleContended(benchmark::State& state) {
    FrameBuffer& fb = sharedFrame();
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) {
            fb.addSample(Pixel(i & 63, 7), Float4(0.25f, 0.5f, 0.75f, 0.f), 1.f, 1.f, ELEMENT_VALUES);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_AddSampleContended)->ThreadRange(1, 32)->UseRealTime();

/// A filled frame for the readouts.
FrameBuffer& filledFrame() {
    static const std::unique_ptr<FrameBuffer> frame = [] {
        std::unique_ptr<FrameBuffer> fb = makeFrame();
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const float v = float(x) / WIDTH * 2.f;
                fb->addSample(Pixel(x, y), Float4(v, 0.5f * v, float(y) / HEIGHT, 0.f), 1.f, 1.f,
                              ELEMENT_VALUES);
            }
        }
        fb->setRenderStamp(u"Velmix | pass 12 | 0:01:05", true);
        return fb;
    }();
    return *frame;
}

void BM_ColorMappedReadout(benchmark::State& state) {
    Scheduler::createHighPriorityInstance();
    FrameBuffer& fb = filledFrame();
    const int flags = int(state.range(0));
    for (auto _ : state) {
        Bitmap<Float4, 1> out = fb.getBitmap(-1, flags, PixelRect());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(WIDTH) * HEIGHT);
}
// Colour-mapped with stamp and flipped rows, in parallel (55 without the denoised flag: 23) and
// on the calling thread alone (22).
BENCHMARK(BM_ColorMappedReadout)->Arg(23)->Arg(22)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DisplayReadout(benchmark::State& state) {
    Scheduler::createHighPriorityInstance();
    FrameBuffer& fb = filledFrame();
    const int flags = int(state.range(0));
    for (auto _ : state) {
        Bitmap<RgbBytes, 1> out = fb.getDisplayBitmap(-1, 1, 1, flags, PixelRect());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(WIDTH) * HEIGHT);
}
BENCHMARK(BM_DisplayReadout)->Arg(23)->Arg(22)->UseRealTime()->Unit(benchmark::kMillisecond);

/// One whole-frame dump of a filled 256 x 256 frame (beauty, 2 elements, adaptivity) merged into
/// a frame of the same set-up: the master's work for every image a node sends.
void BM_MergeDump(benchmark::State& state) {
    constexpr int SIZE = 256;
    const FrameSettings settings = FrameSettings::read(Testing::frameSettings(SIZE, SIZE, true, 0));
    const auto elements = Testing::elements({Testing::element(u"Albedo", u"A"), Testing::element(u"Normals", u"N")});
    FrameBuffer source(nullptr, false);
    source.setup(settings, elements);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const float v = float((x * 7 + y * 13) % 97) / 97.f;
            source.addSample(Pixel(x, y), Float4(v, 0.5f * v, 1.f - v, 0.f), 1.f, 1.f, ELEMENT_VALUES);
        }
    }
    TestDirectory dir;
    const FilePath path = dir / u"dump.exr";
    if (!source.saveExr(path, IFrameBuffer::ExrStats(), PixelRect(0, 0, SIZE, SIZE))) {
        state.SkipWithError("the dump could not be written");
        return;
    }
    std::ifstream in(path.nativeUtf8(), std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Stack<std::uint8_t, HeapAllocator, int> bytes;
    for (char c : data) {
        bytes.push(std::uint8_t(c));
    }
    FrameBuffer target(nullptr, false);
    target.setup(settings, elements);
    for (auto _ : state) {
        benchmark::DoNotOptimize(target.accumulateFromExr(bytes));
    }
    state.counters["dump_bytes"] = double(bytes.size());
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}
BENCHMARK(BM_MergeDump)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The same frame written as one whole-frame dump and cleared: a node's work for every image it
/// sends.
void BM_SaveDump(benchmark::State& state) {
    constexpr int SIZE = 256;
    const FrameSettings settings = FrameSettings::read(Testing::frameSettings(SIZE, SIZE, true, 0));
    const auto elements = Testing::elements({Testing::element(u"Albedo", u"A"), Testing::element(u"Normals", u"N")});
    FrameBuffer node(nullptr, true);
    node.setup(settings, elements);
    TestDirectory dir;
    const FilePath path = dir / u"dump.exr";
    const PixelRect frame(0, 0, SIZE, SIZE);
    for (auto _ : state) {
        state.PauseTiming();
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const float v = float((x * 7 + y * 13) % 97) / 97.f;
                node.addSample(Pixel(x, y), Float4(v, 0.5f * v, 1.f - v, 0.f), 1.f, 1.f, ELEMENT_VALUES);
            }
        }
        state.ResumeTiming();
        if (!node.saveExr(path, IFrameBuffer::ExrStats(), frame)) {
            state.SkipWithError("the dump could not be written");
            return;
        }
        node.clearRegion(frame, false);
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
}
BENCHMARK(BM_SaveDump)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Velmix
