// Conversion of 10,000 physical materials into the core's native materials by the renderer
// plug-in (the utilities plug-in loaded as the host loads it): every material different, a
// quarter with a map in the diffuse slot and a tenth with background overrides. Reports the time
// of converting all of them and the resident memory the converted materials hold (rss_MiB) and
// at the peak (peak_MiB), the largest over the runs.

#include "PluginBenchHost.h"

#include "host/app/HostApplication.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/testing/RendererPlugin.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/MtlParams.h"
#include "hostutils/contract/PluginContract.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace Velmix {
namespace {

using namespace MtlPb;

constexpr int MATERIALS = 10000;

/// A host with both plug-ins started and the materials made, kept for every run of the program.
struct HostMaterials : Bench::PluginBenchHost {
    HostMaterials() : PluginBenchHost("velmix-material-bench") {
        Host::MSTR error;
        started = started && host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error);
        if (!started) {
            return;
        }
        node = Testing::addBox(*host, u"Crate", 2.f, Host::Point3(0, 0, 0));
        for (int i = 0; i < MATERIALS; ++i) {
            auto* m = static_cast<Host::Mtl*>(Host::CreateInstance(Host::MATERIAL_CLASS_ID, Contract::PHYSICAL_MTL_CLASS_ID));
            Host::IParamBlock2* b = m->GetParamBlock(0);
            const float u = float(i % 100) / 100.f;
            b->SetValue(COLOR_DIFFUSE, 0, Host::Color(u, 0.5f, 1.f - u));
            b->SetValue(LEVEL_REFLECT, 0, u);
            b->SetValue(REFLECT_GLOSSINESS, 0, 1.f - 0.5f * u);
            b->SetValue(ANISOTROPY, 0, u - 0.5f);
            b->SetValue(LEVEL_REFRACT, 0, i % 3 == 0 ? 1.f : 0.f);
            b->SetValue(ABSORPTION_DISTANCE, 0, i % 5 == 0 ? 2.f : 0.f);
            if (i % 4 == 0) {
                b->SetValue(TEXMAP_DIFFUSE, 0, static_cast<Host::Texmap*>(new Host::CheckerTex()));
            }
            if (i % 10 == 0) {
                b->SetValue(TEXMAP_REFLECT_BG_OVERRIDE, 0, static_cast<Host::Texmap*>(new Host::CheckerTex()));
            }
            m->SetName(Host::toHost(String::fromUtf8("Physical " + std::to_string(i))));
            materials.push_back(m);
        }
    }
    ~HostMaterials() {
        for (Host::Mtl* material : materials) {
            material->DeleteMe();
        }
    }

    Host::INode* node = nullptr;
    std::vector<Host::Mtl*> materials;
};

HostMaterials& hostMaterials() {
    static HostMaterials scene;
    return scene;
}

void BM_ConvertPhysicalMaterials(benchmark::State& state) {
    HostMaterials& scene = hostMaterials();
    if (!scene.started) {
        state.SkipWithError("the plug-ins did not start");
        return;
    }
    std::int64_t addedKiB = 0, peakKiB = 0;
    malloc_trim(0);
    for (auto _ : state) {
        const std::int64_t before = Bench::resetPeak();
        RenderParams params;
        std::vector<IMaterialSet> converted;
        converted.reserve(scene.materials.size());
        for (Host::Mtl* material : scene.materials) {
            converted.push_back(createMaterialSet(material, ObjState(), params, nullptr, scene.node, nullptr));
        }
        benchmark::DoNotOptimize(converted.data());
        addedKiB = std::max(addedKiB, Bench::statusKiB("VmRSS") - before);
        peakKiB = std::max(peakKiB, Bench::statusKiB("VmHWM") - before);
        state.PauseTiming();
        converted.clear();
        converted.shrink_to_fit();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.counters["materials"] = MATERIALS;
    state.counters["rss_MiB"] = double(addedKiB) / 1024.0;
    state.counters["peak_MiB"] = double(peakKiB) / 1024.0;
}

BENCHMARK(BM_ConvertPhysicalMaterials)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Velmix
