// Evaluations of the utilities plug-in's multi-map per second and thread: through the renderer
// plug-in's map bridge (the host map evaluated at every point, as a render does), and as the
// standalone reads the same map from its scene export (the core's "Select"). Six items, one of
// them a solid-colour map, blended by half towards their average, picked by material id.

#include "PluginBenchHost.h"

#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IPrimitive.h"
#include "core/api/IResourceManager.h"
#include "host/app/HostApplication.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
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

#include <array>

namespace Velmix {
namespace {

constexpr int POINTS = 64;

class IdPrimitive final : public IPrimitive {
public:
    std::int32_t getMaterialId() const override { return id; }
    std::int32_t id = 0;
};

class NoResources final : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

/// Writes a child map of the export: a solid colour for an empty slot, an exportable map itself.
void exportChild(Host::Texmap* map, const Rgb& fallback, XmlWriterNode& element) {
    auto* exportable = dynamic_cast<Contract::ExportableTexmap*>(map);
    NoResources resources;
    if (!exportable || !exportable->exportMap(resources, exportChild, element)) {
        element.addAttribute("class", "Solid");
        element.setValue(toString(fallback.r()) + " " + toString(fallback.g()) + " " + toString(fallback.b()));
    }
}

/// The host with both plug-ins, the multi-map, its bridge, its standalone reading and the points.
struct MultiMapScene : Bench::PluginBenchHost {
    MultiMapScene() : PluginBenchHost("velmix-multimap-bench") {
        Host::MSTR error;
        started = started && host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error);
        if (!started) {
            return;
        }
        map = static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(u"VelmixMultiMap")));
        auto* solid = static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(u"VelmixColor")));
        started = map && solid;
        if (!started) {
            return;
        }
        Host::IParamBlock2* block = map->GetParamBlock(0);
        block->SetValue(701, 0, 6);
        for (int i = 0; i < 6; ++i) {
            block->SetValue(703, 0, Host::Color(0.1f * float(i), 0.5f, 1.f - 0.1f * float(i)), i);
        }
        block->SetValue(702, 0, solid, 2);
        block->SetValue(704, 0, 0.5f);
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
        params.time = 0;
        bridge = makeShared<MaxMap>(params, nullptr, map, 0, 1.f, 1.f);

        XmlWriterNode element("map");
        exportChild(map, Rgb(0.f, 0.f, 0.f), element);
        const XmlReaderNode document(u"<c>" + element.toString(false) + u"</c>");
        ParserState state(ParserStateBase::KIND_MTL, FilePath(u"lib.mtl"), nullptr, nullptr);
        XmlValidator validator(u"XML mtl lib", FilePath(u"lib.mtl"));
        read = parseColorOrMap(state, validator, *document.getFirstChild(), makeDefaultUvMapper());
        started = read.hasMap();
        for (int i = 0; i < POINTS; ++i) {
            primitives[i].id = i % 7;
            points[i].primitive = &primitives[i];
            points[i].faceId = std::uint64_t(i % 7) << 32;
        }
    }
    ~MultiMapScene() {
        bridge = nullptr;
        if (map) {
            map->DeleteMe();
        }
    }

    Host::Texmap* map = nullptr;
    RenderParams params;
    SharedPtr<Abstract::Map> bridge;
    ColorOrMap read;
    std::array<IdPrimitive, POINTS> primitives;
    std::array<Testing::CorePoint, POINTS> points;
};

MultiMapScene& scene() {
    static MultiMapScene s;
    return s;
}

void evaluate(benchmark::State& state, const Abstract::Map& map, const MultiMapScene& s) {
    std::int64_t evaluations = 0;
    for (auto _ : state) {
        Rgb sum;
        for (const Testing::CorePoint& point : s.points) {
            float alpha = 1.f;
            sum += map.evalColor(point, nullptr, alpha);
        }
        benchmark::DoNotOptimize(sum);
        evaluations += POINTS;
    }
    state.counters["evals_per_s_per_thread"] =
        benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}

void BM_MultiMapThroughTheHostBridge(benchmark::State& state) {
    MultiMapScene& s = scene();
    if (!s.started) {
        state.SkipWithError("the plug-ins or the multi-map did not start");
        return;
    }
    evaluate(state, *s.bridge, s);
}

void BM_MultiMapAsTheStandaloneReadsIt(benchmark::State& state) {
    MultiMapScene& s = scene();
    if (!s.started) {
        state.SkipWithError("the plug-ins or the multi-map did not start");
        return;
    }
    evaluate(state, *s.read.getMap(), s);
}

BENCHMARK(BM_MultiMapThroughTheHostBridge)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_MultiMapAsTheStandaloneReadsIt)->ThreadRange(1, 8)->UseRealTime();

} // namespace
} // namespace Velmix
