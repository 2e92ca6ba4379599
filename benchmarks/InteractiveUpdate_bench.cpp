// Interactive rendering of a host scene of 1,000 nodes (spheres of 32 segments, ten Standard
// materials, one camera) through the renderer plug-in: the time from an edit to the end of the
// first pass that shows it. BM_InteractiveNodeMove moves one node (its instance alone moves);
// BM_InteractiveFullRetranslation changes the host's time, which translates the whole scene
// again. Each iteration is one edit in one running session, of one pass per run at 64 x 48;
// translated_nodes is what the last update translated.

#include "PluginBenchHost.h"

#include "core/api/ICore.h"
#include "core/api/IStats.h"
#include "host/app/HostApplication.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/core/InteractiveSession.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Velmix {
namespace {

constexpr int NODES = 1000;
constexpr int EDITS = 12;

/// A host with the plug-in started and the scene built, kept for every run of the program.
struct HostScene : Bench::PluginBenchHost {
    HostScene() : PluginBenchHost("velmix-interactive-bench") {
        started = started && host->assignRendererByName(u"VelmixRenderer");
        renderer = started ? static_cast<VelmixMax*>(host->GetCurrentRenderer(false)) : nullptr;
        if (!renderer) {
            return;
        }
        camera = Testing::addCamera(*host, u"Cam", Host::Point3(600, -500, 400), Host::Point3(600, 300, 0));
        const std::array<Host::Mtl*, Bench::PAINTS> materials = Bench::paintMaterials();
        for (int i = 0; i < NODES; ++i) {
            Host::INode* node =
                Testing::addSphere(*host, Host::toHost(String::fromUtf8("Ball " + std::to_string(i))).c_str(), 10.f,
                                   Host::Point3(float(i % 40) * 30.f, float(i / 40) * 25.f, 0), 32);
            node->SetMtl(materials[std::size_t(i % Bench::PAINTS)]);
            nodes.push_back(node);
        }
        host->viewport().camera = camera;
        host->SetRendWidth(64);
        host->SetRendHeight(48);
        MaxSettings& settings = renderer->settings();
        settings.set(RendererSetting::INTERACTIVE_PASS_LIMIT, PropertyValue(1));
        // Every edit restarts at once: the figure is the update's, not the interrupt rule's wait.
        settings.set(RendererSetting::INTERACTIVE_MIN_RENDER_TIME, PropertyValue(0));
        host->ProcessEvents();
    }
    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
    std::vector<Host::INode*> nodes;
};

HostScene& hostScene() {
    static HostScene scene;
    return scene;
}

/// Runs one interactive session; after its first run, each of EDITS edits is made once the run
/// before it has finished, and timed until the run that follows it has finished its pass.
/// Answers the seconds of each edit, empty when the session did not run.
std::vector<double> timeEdits(HostScene& scene, const std::function<void(int)>& edit, int& translated) {
    using Clock = std::chrono::steady_clock;
    InteractiveStatus& status = interactiveStatus();
    std::vector<double> seconds;
    int runsAtEdit = 0;
    bool editing = false;
    Clock::time_point start;
    scene.host->setIdleHook([&] {
        if (!status.IsWaiting() || status.RunsStarted() <= runsAtEdit) {
            return;
        }
        if (editing) {
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            translated = status.TranslatedNodes();
            editing = false;
        }
        if (int(seconds.size()) == EDITS) {
            scene.renderer->StopRendering();
            return;
        }
        runsAtEdit = status.RunsStarted();
        editing = true;
        start = Clock::now();
        edit(int(seconds.size()));
    });
    const int result = startInteractiveSession(false);
    scene.host->setIdleHook(nullptr);
    scene.host->ProcessEvents();
    if (result != InteractiveStart::STARTED || int(seconds.size()) != EDITS) {
        seconds.clear();
    }
    return seconds;
}

void reportEdits(benchmark::State& state, const std::vector<double>& seconds, int translated) {
    if (seconds.empty()) {
        state.SkipWithError("the interactive session did not run its edits");
        for (auto _ : state) {
        }
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        state.SetIterationTime(seconds[next++ % seconds.size()]);
    }
    state.counters["nodes"] = NODES;
    state.counters["translated_nodes"] = translated;
}

void BM_InteractiveNodeMove(benchmark::State& state) {
    HostScene& scene = hostScene();
    if (!scene.renderer) {
        state.SkipWithError("the renderer plug-in did not start");
        return;
    }
    Host::INode* moved = scene.nodes[NODES / 2];
    int translated = -1;
    const std::vector<double> seconds = timeEdits(
        scene,
        [&](int i) {
            Host::Matrix3 tm = moved->GetNodeTM(0);
            tm.SetTrans(tm.GetTrans() + Host::Point3(0, 0, i % 2 ? -5.f : 5.f));
            moved->SetNodeTM(0, tm);
        },
        translated);
    reportEdits(state, seconds, translated);
}

void BM_InteractiveFullRetranslation(benchmark::State& state) {
    HostScene& scene = hostScene();
    if (!scene.renderer) {
        state.SkipWithError("the renderer plug-in did not start");
        return;
    }
    int translated = -1;
    const std::vector<double> seconds =
        timeEdits(scene, [&](int i) { scene.host->SetTime(i % 2 ? 0 : 1); }, translated);
    scene.host->SetTime(0);
    reportEdits(state, seconds, translated);
}

BENCHMARK(BM_InteractiveNodeMove)->Iterations(EDITS)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InteractiveFullRetranslation)->Iterations(EDITS)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Velmix
