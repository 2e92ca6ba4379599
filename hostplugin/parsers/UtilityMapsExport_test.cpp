// The utilities plug-in's maps (loaded from their shared object) evaluated through the map bridge
// at core shading points, exported through a child exporter of the test, read back by the
// standalone's map reader and evaluated at the same points: both give the same values.

#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/PluginContract.h"
#include "hostutils/contract/testing/CorePoint.h"
#include "standalone/maps/MapTesting.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Testing::CorePoint;

/// The resources of an export that writes no files: the maps under test hand none out.
class NoResources : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

// Class table indices of the maps.
constexpr int AO = 5, DATA = 7, MIX = 13, OUTPUT = 16, NORMAL = 19;

class UtilityMapsExportTest : public Testing::RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        params.projType = Host::PROJ_PERSPECTIVE;
        params.devWidth = 10;
        params.devHeight = 10;
        params.cloneMaps = false;
    }

    void TearDown() override {
        // Newest first: a map under another one is freed with it.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            (*it)->MaybeAutoDelete();
        }
        RendererFixture::TearDown();
    }

    /// A new map of the class, deleted with the test (with every map below it).
    Host::Texmap* make(int index) {
        auto* map = static_cast<Host::Texmap*>(
            Host::CreateInstance(Host::TEXMAP_CLASS_ID, Contract::UTILITY_CLASSES[index].id));
        EXPECT_NE(map, nullptr) << index;
        made.push_back(map);
        return map;
    }
    static Host::IParamBlock2* block(Host::Texmap* map) { return map->GetParamBlock(0); }

    /// The map's element as the scene export writes it: children depth first, a missing child as
    /// its fallback colour, a map that cannot be written as red.
    std::string exported(Host::Texmap* map) {
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
        NoResources resources;
        Contract::ChildMapExporter exportChild;
        exportChild = [&](Host::Texmap* child, const Rgb& fallback, XmlWriterNode& element) {
            auto* exportable = child ? dynamic_cast<Contract::ExportableTexmap*>(child) : nullptr;
            if (exportable && exportable->exportMap(resources, exportChild, element)) {
                return;
            }
            const Rgb c = child ? Rgb(1.f, 0.f, 0.f) : fallback;
            element.addAttribute(u"class", u"Solid");
            element.setValue(toString(c.r()) + " " + toString(c.g()) + " " + toString(c.b()));
        };
        XmlWriterNode element(u"map");
        exportChild(map, Rgb(0.f, 0.f, 0.f), element);
        return element.toString(false).toUtf8();
    }

    /// The points every map is compared at: different normals, positions and mapping gradients.
    static std::vector<CorePoint> points() {
        std::vector<CorePoint> all(3);
        all[1].shadingNormal = Dir(0.f, 0.6f, 0.8f);
        all[1].position = Pos(0.5f, -1.f, 2.f);
        all[2].shadingNormal = Dir(-0.8f, 0.f, 0.6f);
        all[2].geometricNormal = Dir(0.f, 0.f, 1.f);
        all[2].gradient = Float4(0.1f, -0.3f, 0.2f, 0.f);
        return all;
    }

    /// The bridge and the standalone's reading of the export agree at every point.
    void expectSameValues(Host::Texmap* map, const std::string& label) {
        const std::string xml = exported(map);
        SharedPtr<Abstract::Map> read;
        try {
            read = reader.map(std::u16string(String::fromUtf8(xml).cStr()));
        } catch (const Exception& e) {
            ADD_FAILURE() << label << ": " << e.getMessage().toUtf8() << "\n" << xml;
            return;
        }
        MaxMap bridge(params, nullptr, map, 0);
        int index = 0;
        for (const CorePoint& point : points()) {
            float hostAlpha = 0.f;
            const Rgb host = bridge.evalColor(point, nullptr, hostAlpha);
            const Testing::MapValue standalone = Testing::evaluate(*read, point);
            Testing::expectColorNear(standalone.color, host, 1e-4f,
                                     label + " at point " + std::to_string(index) + "\n" + xml);
            ++index;
        }
    }

    RenderParams params;
    Testing::MapReader reader;
    std::vector<Host::Texmap*> made;
};

TEST_F(UtilityMapsExportTest, DataModesReadBackToTheSameColours) {
    for (const int mode : {6, 7, 11, 12, 13, 14}) {
        Host::Texmap* data = make(DATA);
        block(data)->SetValue(100, 0, mode);
        expectSameValues(data, "data mode " + std::to_string(mode));
    }
    // The absolute derivatives are those of mode 6 per component (the core has no vector length).
    Host::Texmap* data = make(DATA);
    block(data)->SetValue(100, 0, 6);
    Host::Interval valid = Host::FOREVER;
    data->Update(0, valid);
    MaxMap derivatives(params, nullptr, data, 0);
    const SharedPtr<Abstract::Map> magnitude = [&] {
        Host::Texmap* abs = make(DATA);
        block(abs)->SetValue(100, 0, 7);
        return reader.map(std::u16string(String::fromUtf8(exported(abs)).cStr()));
    }();
    for (const CorePoint& point : points()) {
        float alpha = 0.f;
        const Rgb d = derivatives.evalColor(point, nullptr, alpha);
        Testing::expectColorNear(Testing::evaluate(*magnitude, point).color,
                                 Rgb(std::fabs(d.r()), std::fabs(d.g()), std::fabs(d.b())), 1e-5f, "abs(dUvw)");
    }
}

TEST_F(UtilityMapsExportTest, DataModesShowTheRenderPoint) {
    const struct {
        int mode;
        std::function<void(CorePoint&)> setup;
        Rgb expected;
    } cases[] = {
        {11, [](CorePoint& p) { p.shadingNormal = Dir(0.f, 0.f, 1.f); }, Rgb(0.5f, 0.5f, 1.f)},
        {12, [](CorePoint& p) { p.geometricNormal = Dir(1.f, 0.f, 0.f); }, Rgb(1.f, 0.5f, 0.5f)},
        // The footprint asked for three times the pixel: 1 and 200.
        {8, [](CorePoint& p) { p.footprint = 1.f / 3.f; }, Rgb(1.f, 0.01f, 0.f)},
        {8, [](CorePoint& p) { p.footprint = 200.f / 3.f; }, Rgb(200.f, 2.f, 1.f)},
        {15, [](CorePoint& p) { p.backFace = true; }, Rgb(1.f, 1.f, 1.f)},
        {15, [](CorePoint& p) { p.backFace = false; }, Rgb(0.f, 0.f, 0.f)},
        {10, [](CorePoint& p) { p.position = Pos(1.f, -2.f, 3.f); }, Rgb(1.f, -2.f, 3.f)},
        {14, [](CorePoint& p) { p.position = Pos(1.f, 2.f, -1.f); }, Rgb(4.f, 4.f, 4.f)},
        {13, [](CorePoint& p) { p.position = Pos(1.f, 2.f, -1.f); p.shadingNormal = Dir(0.f, 0.6f, 0.8f); },
         Rgb(0.8f, 0.8f, 0.8f)},
        // Without instance data the wire colour is black; the identity colours need the core's
        // own shading point.
        {9, [](CorePoint&) {}, Rgb(0.f, 0.f, 0.f)},
        {4, [](CorePoint&) {}, Rgb(0.f, 0.f, 0.f)},
    };
    for (const auto& c : cases) {
        Host::Texmap* data = make(DATA);
        block(data)->SetValue(100, 0, c.mode);
        Host::Interval valid = Host::FOREVER;
        data->Update(0, valid);
        MaxMap bridge(params, nullptr, data, 0);
        CorePoint point;
        c.setup(point);
        float alpha = 0.f;
        const Rgb got = bridge.evalColor(point, nullptr, alpha);
        Testing::expectColorNear(got, c.expected, 1e-5f, "mode " + std::to_string(c.mode));
        EXPECT_EQ(alpha, 1.f);
    }
}

TEST_F(UtilityMapsExportTest, OcclusionBlendsByTheCoreShadersAnswer) {
    // The core's shader answers 0.5 at a point that is not its own: half of each colour.
    Host::Texmap* ao = make(AO);
    block(ao)->SetValue(0, 0, Host::Color(1.f, 0.f, 0.f));
    block(ao)->SetValue(1, 0, Host::Color(0.f, 0.f, 1.f));
    Host::Interval valid = Host::FOREVER;
    ao->Update(0, valid);
    MaxMap bridge(params, nullptr, ao, 0);
    float alpha = 0.f;
    Testing::expectColorNear(bridge.evalColor(CorePoint(), nullptr, alpha), Rgb(0.5f, 0.f, 0.5f), 1e-6f, "occlusion");
}

TEST_F(UtilityMapsExportTest, MixOperationsReadBackToTheSameColours) {
    const struct {
        int operation;
        float amount;
        float baseMultiplier;
        float topContrast;
    } cases[] = {{0, 1.f, 1.f, 0.f}, {1, 1.f, 1.f, 0.f}, {2, 1.f, 1.f, 0.f}, {6, 0.3f, 1.f, 0.f},
                 {0, 0.5f, 2.f, 0.f}, {1, 0.25f, 1.f, 1.f}, {2, 0.75f, 0.5f, -2.f}, {6, 1.f, 3.f, 0.5f}};
    for (const auto& c : cases) {
        Host::Texmap* mix = make(MIX);
        Host::Texmap* normals = make(DATA);
        block(normals)->SetValue(100, 0, 11);
        block(mix)->SetValue(200, 0, c.operation);
        block(mix)->SetValue(201, 0, c.amount);
        block(mix)->SetValue(203, 0, c.baseMultiplier);
        block(mix)->SetValue(204, 0, c.topContrast);
        block(mix)->SetValue(206, 0, normals);
        block(mix)->SetValue(209, 0, Host::Color(0.2f, 0.4f, 0.6f));
        expectSameValues(mix, "mix operation " + std::to_string(c.operation) + " amount " + std::to_string(c.amount));
    }
}

TEST_F(UtilityMapsExportTest, OutputAndOcclusionReadBackToTheSameColours) {
    for (const int affected : {0, 1}) {
        Host::Texmap* output = make(OUTPUT);
        Host::Texmap* depth = make(DATA);
        block(depth)->SetValue(100, 0, 13);
        block(output)->SetValue(100, 0, depth);
        block(output)->SetValue(101, 0, affected);
        expectSameValues(output, "output, affected " + std::to_string(affected));
    }
    Host::Texmap* ao = make(AO);
    Host::Texmap* normals = make(DATA);
    block(normals)->SetValue(100, 0, 12);
    block(ao)->SetValue(11, 0, normals);
    block(ao)->SetValue(0, 0, Host::Color(0.1f, 0.2f, 0.3f));
    expectSameValues(ao, "occlusion");
}

TEST_F(UtilityMapsExportTest, NormalMapReadsBackToTheSameColours) {
    // At full strength the colour-coded normal is the input's colour on both sides.
    Host::Texmap* normal = make(NORMAL);
    Host::Texmap* normals = make(DATA);
    block(normals)->SetValue(100, 0, 11);
    block(normal)->SetValue(500, 0, normals);
    expectSameValues(normal, "normal map");
}

} // namespace
} // namespace Velmix
