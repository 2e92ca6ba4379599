// Render start-up of scattered copies: the translation of an instancer that places 1,000,000
// copies of one small mesh (the expansion into entries, the shared geometry group and one core
// instance per copy), on the host's thread and with the parallel translation; and of a scatter
// of the utilities plug-in with 1,000,000 instances on a box (its update for the render
// included). Reports the time of one translation, the resident memory the core scene adds per
// copy (bytes_per_copy) and the peak it reached (peak_MiB).

#include "PluginBenchHost.h"
#include "TranslationTiming.h"

#include "host/app/FunctionPublishing.h"
#include "host/objects/HostText.h"
#include "host/objects/Instancers.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/testing/TestScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace Velmix {
namespace {

constexpr int COPIES = 1000000;

/// A host with the plug-ins started and the scene built once: a sphere of 56 triangles out of
/// sight, copied by a matrix instancer in a turning row and by a scatter on a box (each benchmark
/// gives one of them the copies and the other none).
struct HostScene : Bench::PluginBenchHost {
    HostScene() : PluginBenchHost("velmix-scattered-bench") {
        started = started && host->assignRendererByName(u"VelmixRenderer");
        renderer = started ? static_cast<VelmixMax*>(host->GetCurrentRenderer(false)) : nullptr;
        camera = Testing::addCamera(*host, u"Cam", Host::Point3(0, -400, 300), Host::Point3(0, 0, 0));
        Host::INode* pebble = Testing::addSphere(*host, u"Pebble", 0.5f, Host::Point3(0, 0, -1e6f), 8);
        pebble->SetMtl(Testing::standardMaterial(u"Stone", Host::Color(0.5f, 0.5f, 0.5f)));
        instancer = new Host::MatrixInstancer();
        host->CreateObjectNode(instancer, u"Field");
        Host::IParamBlock2* block = instancer->GetParamBlock(0);
        block->SetValue(Host::MatrixInstancer::SOURCE, 0, pebble);
        block->SetValue(Host::MatrixInstancer::SPACING, 0, 0.001f);
        block->SetValue(Host::MatrixInstancer::TURN, 0, 0.01f);
        // The scatter, on a box of the utilities plug-in's when that plug-in loads.
        Host::MSTR error;
        if (!started || !host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error)) {
            return;
        }
        Testing::addBox(*host, u"Ground", 1000.f, Host::Point3(0, 0, -500));
        scatter = call("fakehost.createObject(\"VxScatter\", \"Scatter\")") &&
                  call("fakehost.setObjectParameter(\"Scatter\", \"distributionObjects\", \"Ground\")") &&
                  call("fakehost.setObjectParameter(\"Scatter\", \"scatteredObjects\", \"Pebble\")");
    }
    static bool call(const std::string& expression) {
        return Host::CallPublishedFunction(Host::toHost(String::fromUtf8(expression))).ok;
    }
    /// Copies made by the instancer and by the scatter; false when the scatter cannot be set.
    bool setCopies(int instanced, int scattered) {
        instancer->GetParamBlock(0)->SetValue(Host::MatrixInstancer::COUNT, 0, instanced);
        return scatter &&
               call("fakehost.setObjectParameter(\"Scatter\", \"count\", \"" + std::to_string(scattered) + "\")");
    }
    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
    Host::MatrixInstancer* instancer = nullptr;
    bool scatter = false;
};

HostScene& hostScene() {
    static HostScene scene;
    return scene;
}

void measureStartUp(benchmark::State& state, int instanced, int scattered) {
    HostScene& scene = hostScene();
    if (!scene.renderer) {
        state.SkipWithError("the renderer plug-in did not start");
        return;
    }
    if (!scene.setCopies(instanced, scattered) && scattered > 0) {
        state.SkipWithError("the utilities plug-in's scatter cannot be made");
        return;
    }
    const Bench::TranslationMemory memory = Bench::timeTranslation(state, *scene.host, *scene.renderer, scene.camera);
    state.counters["copies"] = COPIES;
    state.counters["bytes_per_copy"] = double(memory.addedKiB) * 1024.0 / COPIES;
    state.counters["peak_MiB"] = double(memory.peakKiB) / 1024.0;
}

void BM_ScatteredCopiesStartUp(benchmark::State& state) { measureStartUp(state, COPIES, 0); }
void BM_ScatterStartUp(benchmark::State& state) { measureStartUp(state, 0, COPIES); }

BENCHMARK(BM_ScatterStartUp)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScatteredCopiesStartUp)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Velmix
