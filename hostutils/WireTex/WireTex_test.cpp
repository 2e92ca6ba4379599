/*
 * Checks the wire map in three steps: which features and widths Update caches, what evaluation
 * returns where no wire is hit, and what the export writes. The cases are tables that set
 * parameters on the fixture's map, call update() to refresh the cache and compare the outcome. The
 * export test also reads the XML back and evaluates it at the same point as the host map.
 */
#include "hostutils/WireTex/WireTex.h"

#include "host/testing/HostTesting.h"
#include "hostutils/testing/MapContexts.h"
#include "hostutils/testing/MapFixture.h"
#include "standalone/maps/MapTesting.h"

namespace Velmix {
namespace {

using Host::AColor;
using Testing::CorePoint;
using Testing::FixedMap;
using Testing::HostPoint;
using Testing::RenderPoint;

class WireTexTest : public Testing::MapFixture<WireTex, getWireTexCd> {};

TEST_F(WireTexTest, TheWidthModeChoosesTheWidthsAndAZeroWidthHidesTheFeature) {
    // Set once for the whole table. Edge and vertex widths differ between the modes, so reading
    // the wrong parameter would show up as a wrong number.
    map->pblock->SetValue(WireTex::EDGE_WIDTH_WORLD, 0, 2.5f);
    map->pblock->SetValue(WireTex::VERTEX_WIDTH_WORLD, 0, 0.f);
    map->pblock->SetValue(WireTex::VERTEX_WIDTH_PIXELS, 0, 4.f);
    map->pblock->SetValue(WireTex::VERTICES_ON, 0, 1);
    const struct {
        const char* label;
        int mode;
        float edgePixels;
        bool edgesOn, world, showEdges, showVertices;
        float edgeWidth, vertexWidth;
    } cases[] = {
        {"pixels", 0, 0.3f, true, false, true, true, 0.3f, 4.f},
        {"world", 1, 0.3f, true, true, true, false, 2.5f, 0.f},
        {"zero pixel width", 0, 0.f, true, false, false, true, 0.f, 4.f},
        {"edges off", 0, 0.3f, false, false, false, true, 0.3f, 4.f},
    };
    // Each row sets the mode, the pixel width and the edge switch again, so no row depends on what
    // the one before left in them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        map->pblock->SetValue(WireTex::WIDTH_MODE, 0, c.mode);
        map->pblock->SetValue(WireTex::EDGE_WIDTH_PIXELS, 0, c.edgePixels);
        map->pblock->SetValue(WireTex::EDGES_ON, 0, c.edgesOn ? 1 : 0);
        update();
        const WireShader& wire = map->wireSettings();
        EXPECT_EQ(wire.worldSpace, c.world);
        // A shown edge needs both its switch and a width above 0: "zero pixel width" has the
        // switch on and still expects false.
        EXPECT_EQ(wire.edgesOn, c.showEdges);
        EXPECT_EQ(wire.verticesOn, c.showVertices);
        // The width is expected even for a hidden feature; "edges off" still caches 0.3.
        EXPECT_FLOAT_EQ(wire.edgeWidth, c.edgeWidth);
        EXPECT_FLOAT_EQ(wire.vertexWidth, c.vertexWidth);
    }
}

TEST_F(WireTexTest, AwayFromTheCoresTrianglesTheBaseShows) {
    // The grey value 0.7 is deliberately not the average of the colour, which is 0.3, so the test
    // can tell a forwarded EvalMono from a computed one. Likewise alpha 0.5 differs from the 1 of
    // a plain colour.
    FixedMap& base = *new FixedMap(AColor(0.2f, 0.3f, 0.4f, 0.5f), 0.7f);
    map->pblock->SetValue(WireTex::BASE_MAP, 0, &base);
    CorePoint point;
    RenderPoint render(point);
    HostPoint host, editor(0.5f, true);
    // Edges are on by default with a width of 0.3, so the base shows here because of the wire
    // test's answer and not because the features are off.
    const struct {
        const char* label;
        bool mapOn;
        Host::ShadeContext& sc;
        AColor colour;
        float mono;
    } cases[] = {
        {"render, base map", true, render, base.colour, 0.7f},
        {"host, base map", true, host, base.colour, 0.7f},
        {"editor, base colour", false, editor, AColor(0.5f, 0.5f, 0.5f, 1.f), 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The last row turns the switch off while the map stays in the block, which must give the
        // base colour and no perturbation.
        map->pblock->SetValue(WireTex::BASE_MAP_ON, 0, c.mapOn ? 1 : 0);
        update();
        const AColor v = map->EvalColor(c.sc);
        EXPECT_EQ(v.r, c.colour.r);
        EXPECT_EQ(v.a, c.colour.a);
        // Compared with a tolerance because the average is summed from rounded thirds.
        EXPECT_NEAR(map->EvalMono(c.sc), c.mono, 1e-6f);
        EXPECT_EQ(map->EvalNormalPerturb(c.sc), c.mapOn ? base.perturb : Host::Point3());
    }
    // Two rows have the map switched on; with the switch off, Update must not reach the map at
    // all.
    EXPECT_EQ(base.updates, 2);
}

TEST_F(WireTexTest, ExportWritesTheShownFeaturesAndTheStandaloneReadsThemAlike) {
    const struct {
        const char* label;
        std::function<void(Host::IParamBlock2*)> set;
        const char* xml;
    } cases[] = {
        {"defaults", [](Host::IParamBlock2*) {},
         "<map class=\"Wire\" originalMapClass=\"WireTex\"><base><map class=\"Solid\">0.5 0.5 0.5</map></base>"
         "<worldSpace>0</worldSpace><edge>0 0 0</edge><edgeWidth>0.3</edgeWidth></map>"},
        {"world widths, vertices, no edges",
         [](Host::IParamBlock2* b) {
             b->SetValue(WireTex::WIDTH_MODE, 0, 1);
             // The edge switch keeps its default of on, so it is this zero width that removes the
             // edge elements from the expected XML.
             b->SetValue(WireTex::EDGE_WIDTH_WORLD, 0, 0.f);
             b->SetValue(WireTex::VERTICES_ON, 0, 1);
             b->SetValue(WireTex::VERTEX_WIDTH_WORLD, 0, 1.5f);
             b->SetValue(WireTex::VERTEX_COLOR, 0, Host::Color(1.f, 0.5f, 0.f));
             b->SetValue(WireTex::ALL_EDGES, 0, 1);
         },
         "<map class=\"Wire\" originalMapClass=\"WireTex\"><base><map class=\"Solid\">0.5 0.5 0.5</map></base>"
         "<worldSpace>1</worldSpace><vertex>1 0.5 0</vertex><vertexWidth>1.5</vertexWidth></map>"},
    };
    // The rows share one map and the changes stay in its block, so the defaults row has to come
    // first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.set(map->pblock);
        // Needed before the export, which reads the cache and not the block.
        update();
        const std::string xml = Testing::exportedXml(map);
        EXPECT_EQ(xml, c.xml);
        Testing::MapReader reader;
        const SharedPtr<Abstract::Map> read = reader.map(String::fromUtf8(xml).cStr());
        // One point serves both sides, directly for the standalone map and wrapped for the host
        // map, so any difference comes from the export or the reader.
        CorePoint point;
        RenderPoint sc(point);
        const AColor host = map->EvalColor(sc);
        const Testing::MapValue standalone = Testing::evaluate(*read, point);
        Testing::expectColorNear(standalone.color, Rgb(host.r, host.g, host.b), 1e-6f, "colour");
        EXPECT_NEAR(standalone.mono, map->EvalMono(sc), 1e-6f);
    }
}

} // namespace
} // namespace Velmix
