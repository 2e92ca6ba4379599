// The utilities plug-in's bitmap map evaluated by the core through the renderer plug-in's host-map
// bridge (MaxMap over the renderer's shading context, the map reaching the core point inside it),
// against the same map exported to XML and read by the standalone's map reader. One iteration is a
// batch of 256 colour lookups on a 256 x 256 PNG (bilinear, spread over the texture); the counter
// per_thread is evaluations per second per thread.

#include "PluginBenchHost.h"

#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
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

namespace Velmix {
namespace {

constexpr int SIZE = 256;
constexpr int BATCH = 256;

/// Files handed to the export by their full path.
class PathResources : public IResourceManager {
public:
    // The path goes into the XML unchanged, so the standalone reader opens the very file the
    // plug-in's map uses.
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

/// Both plug-ins, the map on its image, its bridge and its standalone reading, made once.
struct BitmapBench : Bench::PluginBenchHost {
    // Builds both sides of the comparison from one image. Any step that fails leaves started false
    // and ends the set-up early, so the later members may still be null; the benchmarks test
    // started before they use them.
    BitmapBench() : PluginBenchHost("velmix-bitmap-bench") {
        Host::MSTR error;
        started = started && host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error);
        if (!started) {
            return;
        }
        TestImages::TestPicture picture(SIZE, SIZE);
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                // Red and green rise along x and y, while blue changes from texel to texel: at
                // (10, 20) it is (70 + 260) % 256 = 74, divided by 255, about 0.29.
                picture.set(x, y, Rgb(float(x) / SIZE, float(y) / SIZE, float((x * 7 + y * 13) % 256) / 255.f), 1.f);
            }
        }
        const FilePath image = FilePath(String::fromUtf8(folder.string())) / u"bench.png";
        saveImage(image, picture, false);
        texmap = static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::utilityClassId(u"VelmixBitmap")));
        texmap->GetParamBlock(0)->SetValue(101, 0, Host::toHost(image.str()).c_str());
        Host::Interval valid = Host::FOREVER;
        texmap->Update(0, valid);
        params.projType = Host::PROJ_PERSPECTIVE;
        params.devWidth = 640;
        params.devHeight = 480;
        params.cloneMaps = false;
        params.texmapFiltering = 1;
        bridge = std::make_unique<MaxMap>(params, nullptr, texmap, 0, 1.f, 1.f);

        auto* exportable = dynamic_cast<Contract::ExportableTexmap*>(texmap);
        PathResources resources;
        XmlWriterNode element(u"map");
        // The empty callback writes nothing for nested maps. If the cast gave null, the short
        // circuit skips the export and started becomes false.
        started = exportable && exportable->exportMap(resources, [](Host::Texmap*, const Rgb&, XmlWriterNode&) {}, element);
        if (!started) {
            return;
        }
        ParserState state{ParserStateBase::KIND_MTL, FilePath(u"lib.mtl"), nullptr, nullptr};
        XmlValidator validator{u"XML mtl lib", FilePath(u"lib.mtl")};
        // The reader's root is a holder, so its first child is the added c element, and the parser
        // gets the exported map as a child of that.
        const XmlReaderNode document("<c>" + element.toString(false) + "</c>");
        standalone = parseColorOrMap(state, validator, *document.getFirstChild(), makeDefaultUvMapper()).getMap();
        started = bool(standalone);
    }
    // The bridge was built on the texmap and has to go first. Left to member destruction, it would
    // outlive the texmap, because members are destroyed after this body. The texmap is null when
    // the set-up stopped before creating it.
    ~BitmapBench() {
        bridge.reset();
        if (texmap) {
            texmap->MaybeAutoDelete();
        }
    }

    Host::Texmap* texmap = nullptr;
    RenderParams params;
    std::unique_ptr<MaxMap> bridge;
    SharedPtr<Abstract::Map> standalone;
};

// Built on the first call, which the benchmarks make ahead of their timed loop. Initialization of
// a local static is guarded, so when several threads arrive together one builds it and the others
// wait.
BitmapBench& bench() {
    static BitmapBench b;
    return b;
}

void evaluate(benchmark::State& state, const Abstract::Map& map) {
    Testing::CorePoint point;
    // Gives each thread its own starting point and so its own sequence of lookups; thread 0 starts
    // from 0.
    std::uint32_t k = std::uint32_t(state.thread_index()) * 7919u;
    float u = 0.f, v = 0.f;
    // Captures u and v by reference, so the values set in the loop reach the map without
    // rebuilding the point. Every channel gets the same coordinates.
    point.mapCoords = [&u, &v](int) { return Float4(u, v, 0.f, 0.f); };
    point.footprint = 0.f;
    float sum = 0.f;
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
            k = k * 1664525u + 1013904223u;
            // The upper 24 bits times 2^-24 give a value from 0 to just below 1, exact in a float.
            // On thread 0 the first k is 1013904223, shifted to 3960563, so u is about 0.236.
            u = float(k >> 8) * (1.f / 16777216.f);
            // A second multiplication scrambles the same k, so v needs no further generator step.
            v = float((k * 2654435761u) >> 8) * (1.f / 16777216.f);
            float alpha = 0.f;
            sum += map.evalColor(point, nullptr, alpha).r();
        }
    }
    // Using the sum keeps the compiler from dropping the lookups as dead code.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * BATCH);
    // Thread counters are added up, then divided by the thread count and the elapsed time: 8
    // threads with 1000 iterations each report 256000 evaluations divided by the seconds taken.
    state.counters["per_thread"] =
        benchmark::Counter(double(state.iterations()) * BATCH, benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}

void BM_BitmapThroughHostBridge(benchmark::State& state) {
    if (!bench().started) {
        state.SkipWithError("the plug-ins did not start");
        return;
    }
    evaluate(state, *bench().bridge);
}

void BM_BitmapReadByStandalone(benchmark::State& state) {
    if (!bench().started) {
        state.SkipWithError("the plug-ins did not start");
        return;
    }
    evaluate(state, *bench().standalone);
}

// Runs with 1, 2, 4 and 8 threads; rates use wall-clock time.
BENCHMARK(BM_BitmapThroughHostBridge)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_BitmapReadByStandalone)->ThreadRange(1, 8)->UseRealTime();

} // namespace
} // namespace Velmix
