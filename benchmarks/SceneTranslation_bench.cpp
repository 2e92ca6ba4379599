// Translation of a host scene into the core's scene through the renderer plug-in: 1,000 nodes,
// each with a mesh of its own of 1,000 triangles (1,000,000 in all), ten Standard materials, one
// camera; serially on the host's thread and in parallel on the core's workers. Reports the time
// of one translation and the resident memory it adds while the core scene lives (rss_MiB) and at
// its peak (peak_MiB), the largest over the runs.

#include "PluginBenchHost.h"
#include "TranslationTiming.h"

#include "host/app/HostApplication.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/testing/RendererPlugin.h"
#include "hostplugin/testing/TestScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace Velmix {
namespace {

constexpr int NODES = 1000;
constexpr int QUADS_X = 25;
constexpr int QUADS_Y = 20; // 25 x 20 quads: 1,000 triangles a node

/// A wavy grid of QUADS_X x QUADS_Y quads, smoothed as one surface.
Host::TriObject* gridMesh(int seed) {
    Host::TriObject* object = Host::CreateNewTriObject();
    Host::Mesh& mesh = object->mesh;
    for (int y = 0; y <= QUADS_Y; ++y) {
        for (int x = 0; x <= QUADS_X; ++x) {
            const float height = 0.3f * float((x * 7 + y * 13 + seed) % 5);
            mesh.verts.push_back(Host::Point3(float(x), float(y), height));
        }
    }
    const auto at = [](int x, int y) { return std::uint32_t(y * (QUADS_X + 1) + x); };
    for (int y = 0; y < QUADS_Y; ++y) {
        for (int x = 0; x < QUADS_X; ++x) {
            mesh.faces.push_back(Host::Face{{at(x, y), at(x + 1, y), at(x + 1, y + 1)}, 1});
            mesh.faces.push_back(Host::Face{{at(x, y), at(x + 1, y + 1), at(x, y + 1)}, 1});
        }
    }
    return object;
}

/// A host with the plug-in started and the scene built, kept for every run of the program.
struct HostScene : Bench::PluginBenchHost {
    HostScene() : PluginBenchHost("velmix-translation-bench") {
        started = started && host->assignRendererByName(u"VelmixRenderer");
        renderer = started ? static_cast<VelmixMax*>(host->GetCurrentRenderer(false)) : nullptr;
        camera = Testing::addCamera(*host, u"Cam", Host::Point3(0, -400, 300), Host::Point3(0, 0, 0));
        const std::array<Host::Mtl*, Bench::PAINTS> materials = Bench::paintMaterials();
        for (int i = 0; i < NODES; ++i) {
            Host::INode* node =
                host->CreateObjectNode(gridMesh(i), Host::toHost(String::fromUtf8("Grid " + std::to_string(i))).c_str());
            node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(float(i % 40) * 30.f, float(i / 40) * 25.f, 0)));
            node->SetMtl(materials[std::size_t(i % Bench::PAINTS)]);
        }
    }
    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
};

HostScene& hostScene() {
    static HostScene scene;
    return scene;
}

void BM_TranslateHostScene(benchmark::State& state) {
    HostScene& scene = hostScene();
    if (!scene.renderer) {
        state.SkipWithError("the renderer plug-in did not start");
        return;
    }
    const Bench::TranslationMemory memory = Bench::timeTranslation(state, *scene.host, *scene.renderer, scene.camera);
    state.counters["nodes"] = NODES;
    state.counters["triangles"] = double(NODES) * QUADS_X * QUADS_Y * 2;
    state.counters["rss_MiB"] = double(memory.addedKiB) / 1024.0;
    state.counters["peak_MiB"] = double(memory.peakKiB) / 1024.0;
}

BENCHMARK(BM_TranslateHostScene)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Velmix
