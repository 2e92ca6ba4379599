// Evaluations per second and thread of the utilities plug-in's mix map (loaded as the host loads
// it): through the renderer plug-in's map bridge, and as the standalone reads the map's export.
// The map adds half of a data map's shading normal to a base colour; the points vary the normal.
// per_thread is the evaluations per second of one thread.

#include "PluginBenchHost.h"

#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/PluginContract.h"
#include "hostutils/contract/testing/CorePoint.h"
#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/UvMapperReader.h"
#include "standalone/parsers/ParserState.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace Velmix {
namespace {

constexpr int DATA = 7, MIX = 13;

class NoResources : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

/// The host with both plug-ins, the mix map, its bridge and the standalone's reading of its export.
struct MixScene : Bench::PluginBenchHost {
    MixScene() : PluginBenchHost("velmix-mixmap-bench") {
        Host::MSTR error;
        started = started && host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error);
        if (!started) {
            return;
        }
        auto* mix = static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::UTILITY_CLASSES[MIX].id));
        auto* normals = static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::UTILITY_CLASSES[DATA].id));
        normals->GetParamBlock(0)->SetValue(100, 0, 11);
        Host::IParamBlock2* b = mix->GetParamBlock(0);
        b->SetValue(201, 0, 0.5f);
        b->SetValue(206, 0, normals);
        b->SetValue(209, 0, Host::Color(0.2f, 0.4f, 0.6f));
        Host::Interval valid = Host::FOREVER;
        mix->Update(0, valid);
        params.projType = Host::PROJ_PERSPECTIVE;
        params.devWidth = 10;
        params.devHeight = 10;
        params.cloneMaps = false;
        bridge = std::make_unique<MaxMap>(params, nullptr, mix, 0);

        NoResources resources;
        Contract::ChildMapExporter exportChild;
        exportChild = [&](Host::Texmap* child, const Rgb& fallback, XmlWriterNode& element) {
            auto* exportable = child ? dynamic_cast<Contract::ExportableTexmap*>(child) : nullptr;
            if (!exportable || !exportable->exportMap(resources, exportChild, element)) {
                element.addAttribute(u"class", u"Solid");
                element.setValue(toString(fallback.r()) + " " + toString(fallback.g()) + " " + toString(fallback.b()));
            }
        };
        XmlWriterNode element(u"map");
        exportChild(mix, Rgb(0.f, 0.f, 0.f), element);
        const String text = u"<c>" + element.toString(false) + u"</c>";
        const XmlReaderNode document(text);
        ParserState state{ParserStateBase::KIND_MTL, FilePath(u"lib.mtl"), nullptr, nullptr};
        XmlValidator validator{u"XML mtl lib", FilePath(u"lib.mtl")};
        standalone = parseColorOrMap(state, validator, *document.getFirstChild(), makeDefaultUvMapper()).getMap();
        started = bridge && standalone;

        for (int i = 0; i < 64; ++i) {
            Testing::CorePoint p;
            const float a = float(i) / 64.f * 6.2831853f;
            p.shadingNormal = Dir(std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0.8f);
            points.push_back(p);
        }
    }

    RenderParams params;
    std::unique_ptr<MaxMap> bridge;
    SharedPtr<Abstract::Map> standalone;
    std::vector<Testing::CorePoint> points;
};

MixScene& scene() {
    static MixScene s;
    return s;
}

template <typename Eval>
void evaluate(benchmark::State& state, Eval&& eval) {
    MixScene& s = scene();
    if (!s.started) {
        state.SkipWithError("the plug-ins did not start");
        return;
    }
    std::size_t i = std::size_t(state.thread_index()) * 7;
    float sum = 0.f;
    for (auto _ : state) {
        float alpha = 0.f;
        const Rgb c = eval(s, s.points[i % s.points.size()], alpha);
        sum += c.r();
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    // Evaluations per second of one thread (the threads' rates averaged).
    state.counters["per_thread"] = benchmark::Counter(double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}

void BM_MixMapThroughHostBridge(benchmark::State& state) {
    evaluate(state, [](MixScene& s, const Testing::CorePoint& p, float& alpha) {
        return s.bridge->evalColor(p, nullptr, alpha);
    });
}
BENCHMARK(BM_MixMapThroughHostBridge)->ThreadRange(1, 8)->UseRealTime();

void BM_MixMapReadByStandalone(benchmark::State& state) {
    evaluate(state, [](MixScene& s, const Testing::CorePoint& p, float& alpha) {
        return s.standalone->evalColor(p, nullptr, alpha);
    });
}
BENCHMARK(BM_MixMapReadByStandalone)->ThreadRange(1, 8)->UseRealTime();

} // namespace
} // namespace Velmix
