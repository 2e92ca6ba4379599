// Render start-up of scattered copies: the translation of an instancer that places 1,000,000
// copies of one small mesh (the expansion into entries, the shared geometry group and one core
// instance per copy), on the host's thread and with the parallel translation. Reports the time
// of one translation, the resident memory the core scene adds per copy (bytes_per_copy) and the
// peak it reached (peak_MiB).

#include "PluginBenchHost.h"

#include "core/api/ICore.h"
#include "host/Instancers.h"
#include "host/Node.h"
#include "host/ParamBlock2.h"
#include "hostplugin/core/MaxEnvironment.h"
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/TestScenes.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>

namespace Velmix {
namespace {

constexpr int COPIES = 1000000;

/// A host with the plug-in started and the scene built once: a sphere of 56 triangles out of
/// sight, copied by a matrix instancer 1,000,000 times in a turning row.
struct HostScene : Bench::PluginBenchHost {
    HostScene() : PluginBenchHost("velmix-scattered-bench") {
        started = started && host->assignRendererByName(u"VelmixRenderer");
        renderer = started ? static_cast<VelmixMax*>(host->GetCurrentRenderer(false)) : nullptr;
        camera = Testing::addCamera(*host, u"Cam", Host::Point3(0, -400, 300), Host::Point3(0, 0, 0));
        Host::INode* pebble = Testing::addSphere(*host, u"Pebble", 0.5f, Host::Point3(0, 0, -1e6f), 8);
        pebble->SetMtl(Testing::standardMaterial(u"Stone", Host::Color(0.5f, 0.5f, 0.5f)));
        auto* instancer = new Host::MatrixInstancer();
        host->CreateObjectNode(instancer, u"Field");
        Host::IParamBlock2* block = instancer->GetParamBlock(0);
        block->SetValue(Host::MatrixInstancer::SOURCE, 0, pebble);
        block->SetValue(Host::MatrixInstancer::COUNT, 0, COPIES);
        block->SetValue(Host::MatrixInstancer::SPACING, 0, 0.001f);
        block->SetValue(Host::MatrixInstancer::TURN, 0, 0.01f);
    }
    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
};

HostScene& hostScene() {
    static HostScene scene;
    return scene;
}

void BM_ScatteredCopiesStartUp(benchmark::State& state) {
    HostScene& scene = hostScene();
    if (!scene.renderer) {
        state.SkipWithError("the renderer plug-in did not start");
        return;
    }
    MaxSettings& settings = scene.renderer->settings();
    settings.set(RendererSetting::MULTITHREADED_PARSING, PropertyValue(state.range(0) != 0));
    ICore* core = MaxEnvironment::get()->mainCore();
    std::int64_t addedKiB = 0, peakKiB = 0;
    malloc_trim(0);
    for (auto _ : state) {
        const std::int64_t before = Bench::resetPeak();
        IScene* coreScene = core->createScene();
        RenderParams params;
        Host::RendParams rp;
        rp.width = 640;
        rp.height = 480;
        params.setupFromOpen(scene.renderer, scene.host->GetRootNode(), scene.camera, rp, 0, nullptr, settings);
        setupViewAndShutter(params, 0, Host::FrameRendParams(), Host::ViewParams(), settings);
        {
            SceneParser parser(TranslationContext{core, coreScene, &settings}, params, nullptr);
            parser.translateAll();
        }
        addedKiB = std::max(addedKiB, Bench::statusKiB("VmRSS") - before);
        peakKiB = std::max(peakKiB, Bench::statusKiB("VmHWM") - before);
        state.PauseTiming();
        core->destroyScene(coreScene);
        scene.host->ProcessEvents();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["copies"] = COPIES;
    state.counters["bytes_per_copy"] = double(addedKiB) * 1024.0 / COPIES;
    state.counters["peak_MiB"] = double(peakKiB) / 1024.0;
}

BENCHMARK(BM_ScatteredCopiesStartUp)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Velmix
