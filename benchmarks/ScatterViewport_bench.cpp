// A scatter drawn in the viewport: the peak resident memory and the time of one draw as fakehost's
// "--draw-viewport" makes it (the host's redraw into its recording and the picture drawn from
// that) of a scatter of 1,000,000 and of 20,000,000 pebbles on a box, in every preview, beside
// the memory and time of generating the instances. The utilities plug-in is loaded from its
// shared object into a headless host inside the program.
//
// Each draw runs under an address-space limit of the process's size before it plus
// DRAW_LIMIT_MIB, each generation under one of GENERATION_LIMIT_MIB: a draw (or generation) that
// needs more fails its case with an error instead of making the shared machine swap. The peaks
// are the kernel's high-water mark (reset through /proc/self/clear_refs) over the resident size
// before: draw_peak_MiB for a draw, generate_peak_MiB for its scatter's generation;
// process_peak_MiB is the whole process's high-water mark while drawing.

#include "benchmarks/BenchSupport.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/HostApplication.h"
#include "host/objects/HostText.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/Viewports.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>

using namespace Velmix;

namespace {

constexpr std::int64_t DRAW_LIMIT_MIB = 1024;
constexpr std::int64_t GENERATION_LIMIT_MIB = 4096;

/// The address space held to the process's present size plus extraMiB while it lives.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::int64_t extraMiB) {
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit limit = m_saved;
        const std::int64_t size = Bench::statusKiB("VmSize");
        if (size > 0) {
            limit.rlim_cur = rlim_t(size + extraMiB * 1024) * 1024;
            setrlimit(RLIMIT_AS, &limit);
        }
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }

private:
    rlimit m_saved{};
};

bool call(const std::string& expression, std::string* answer = nullptr) {
    const Host::CallOutcome outcome = Host::CallPublishedFunction(Host::toHost(String::fromUtf8(expression)));
    if (answer) {
        *answer = Host::fromHost(outcome.text).toUtf8();
    }
    return outcome.ok;
}

/// The host with the utilities plug-in and the scene: a box of side 100, a sphere of radius 2
/// scattered over it, and a camera the viewport looks through (640 x 480).
struct ViewportScene {
    ViewportScene() {
        // Few malloc arenas, so that the address-space limits leave room for what is allocated.
        mallopt(M_ARENA_MAX, 2);
        folder = std::filesystem::path(Bench::tempPath("velmix-scatter-viewport-bench"));
        std::filesystem::create_directories(folder);
        Host::HostApplication::Options options;
        options.configDirectory = FilePath(String::fromUtf8(folder.string())) / "plugcfg";
        options.output = nullptr;
        host = std::make_unique<Host::HostApplication>(options);
        Host::MSTR error;
        ready = host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error) &&
                call("fakehost.createBox(\"Ground\", 100)") && call("fakehost.createSphere(\"Pebble\", 2)") &&
                call("fakehost.createObject(\"VxScatter\", \"Scatter\")") &&
                call("fakehost.setObjectParameter(\"Scatter\", \"distributionObjects\", \"Ground\")") &&
                call("fakehost.setObjectParameter(\"Scatter\", \"scatteredObjects\", \"Pebble\")") &&
                call("fakehost.createCamera(\"Cam\", 0.8)") && call("fakehost.moveNode(\"Cam\", [0, -150, 120])") &&
                call("fakehost.lookAt(\"Cam\", [0, 0, 0])");
        if (ready) {
            host->viewport().camera = host->GetINodeByName(u"Cam");
        }
    }
    ~ViewportScene() {
        host->resetScene();
        host.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// Generates count instances unless the scatter has them; false (with the reason) when the
    /// generation did not make them.
    bool generate(int count, std::string& reason) {
        if (count == instances) {
            return true;
        }
        malloc_trim(0);
        const std::int64_t before = Bench::resetPeak();
        const auto started = std::chrono::steady_clock::now();
        std::string made;
        {
            AddressSpaceLimit limit(GENERATION_LIMIT_MIB);
            call("fakehost.setObjectParameter(\"Scatter\", \"count\", \"" + std::to_string(count) + "\")");
        }
        generateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        generatePeakKiB = Bench::statusKiB("VmHWM") - before;
        call("ScatterOps.getNumInstances(\"Scatter\")", &made);
        if (made != std::to_string(count)) {
            reason = "the scatter made " + made + " instances of " + std::to_string(count) + " within " +
                     std::to_string(GENERATION_LIMIT_MIB) + " MiB";
            instances = -1;
            return false;
        }
        instances = count;
        return true;
    }

    std::filesystem::path folder;
    std::unique_ptr<Host::HostApplication> host;
    bool ready = false;
    int instances = 0;
    double generateSeconds = 0.0;
    std::int64_t generatePeakKiB = 0;
};

ViewportScene& viewportScene() {
    static ViewportScene scene;
    return scene;
}

/// Arguments: instances, preview (0 none, 1 dots, 2 boxes, 3 wire boxes, 4 full meshes, 5 point
/// clouds).
void BM_ScatterViewportDraw(benchmark::State& state) {
    ViewportScene& scene = viewportScene();
    if (!scene.ready) {
        state.SkipWithError("the utilities plug-in's scatter cannot be made");
        return;
    }
    std::string reason;
    if (!scene.generate(int(state.range(0)), reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    if (!call("fakehost.setObjectParameter(\"Scatter\", \"previzType\", \"" + std::to_string(state.range(1)) + "\")")) {
        state.SkipWithError("the preview cannot be set");
        return;
    }
    Host::HostApplication& host = *scene.host;
    std::int64_t drawPeakKiB = 0;
    std::int64_t processPeakKiB = 0;
    std::size_t primitives = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host.viewport().getGW()->clearRecording();
        // What the last draw freed goes back to the system, so that every draw's peak counts.
        malloc_trim(0);
        const std::int64_t before = Bench::resetPeak();
        state.ResumeTiming();
        try {
            AddressSpaceLimit limit(DRAW_LIMIT_MIB);
            host.RedrawViews(host.GetTime());
            Host::GraphicsWindow& gw = *host.viewport().getGW();
            const Host::UiPicture picture = Host::DrawViewport(gw, gw.recording());
            benchmark::DoNotOptimize(picture);
            primitives = gw.recording().primitives.size();
        } catch (const std::bad_alloc&) {
            state.SkipWithError(("the draw needed more than " + std::to_string(DRAW_LIMIT_MIB) + " MiB").c_str());
            break;
        }
        state.PauseTiming();
        processPeakKiB = std::max(processPeakKiB, Bench::statusKiB("VmHWM"));
        drawPeakKiB = std::max(drawPeakKiB, Bench::statusKiB("VmHWM") - before);
        // The recording is the viewport's until the next draw; it is not part of the next case.
        host.viewport().getGW()->clearRecording();
        state.ResumeTiming();
    }
    state.counters["instances"] = double(state.range(0));
    state.counters["primitives"] = double(primitives);
    state.counters["draw_peak_MiB"] = double(drawPeakKiB) / 1024.0;
    state.counters["process_peak_MiB"] = double(processPeakKiB) / 1024.0;
    state.counters["generate_peak_MiB"] = double(scene.generatePeakKiB) / 1024.0;
    state.counters["generate_s"] = scene.generateSeconds;
}

} // namespace

BENCHMARK(BM_ScatterViewportDraw)
    ->ArgNames({"instances", "preview"})
    ->ArgsProduct({{1000000, 20000000}, {1, 2, 3, 4, 5}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
