/*
 * Drives the round-edges map from its parameter block to its results: the change of the normal,
 * the core shader's exclusion settings and the exported XML. The tests set parameters, update the
 * map so that its cache follows, and then evaluate or export it. The exported element is also read
 * back by the standalone reader, and its bump must agree with the host's at the same point.
 */
#include "hostutils/RoundEdgesTex/RoundEdgesTex.h"

#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "hostutils/testing/MapContexts.h"
#include "hostutils/testing/MapFixture.h"
#include "standalone/maps/MapTesting.h"

#include <cmath>

namespace Velmix {
namespace {

using Host::AColor;
using Host::Point3;
using Testing::CorePoint;
using Testing::FixedMap;
using Testing::HostPoint;
using Testing::RenderPoint;

class RoundEdgesTexTest : public Testing::MapFixture<RoundEdgesTex, getRoundEdgesTexCd> {};

// Follows one fixed perturbation into the map's outputs. With strength 1, z is 0.5 and the length
// about 1.118, so perturbation gives about (0, -0.106, 0.447), EvalNormalPerturb a z of about
// 1.789, and the grey is the vector's length, about 0.46.
TEST_F(RoundEdgesTexTest, TheAdditionalBumpBendsTheCoresNormalOnlyInARender) {
    FixedMap& bump = *new FixedMap();
    bump.perturb = Point3(0.f, 0.f, 2.f);
    map->pblock->SetValue(RoundEdgesTex::MAP_ADDITIONAL_BUMP, 0, &bump);
    CorePoint point;
    RenderPoint render(point);
    HostPoint host;
    // The normal (0, 1, 0) bent by 0.25 x strength x (0, 0, 2), normalised, minus the normal.
    const auto bent = [](float strength) {
        const float z = 0.5f * strength;
        const float length = std::sqrt(1.f + z * z);
        return Point3(0.f, 1.f / length - 1.f, z / length);
    };
    // The first two rows bend the normal; each of the last three breaks one condition (strength,
    // switch, context) and expects a zero vector. Strength -2 gives z = -1 and about (0, -0.293,
    // -0.707), so the sign counts and a negative strength is not taken as below the threshold.
    const struct {
        const char* label;
        bool bumpOn;
        float strength;
        Host::ShadeContext& sc;
        Point3 expected;
    } cases[] = {
        {"render", true, 1.f, render, bent(1.f)},
        {"render, negative strength", true, -2.f, render, bent(-2.f)},
        {"render, strength below the threshold", true, 0.0000005f, render, Point3()},
        {"render, bump off", false, 1.f, render, Point3()},
        {"host renderer", true, 1.f, host, Point3()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        map->pblock->SetValue(RoundEdgesTex::MAP_ON_ADDITIONAL, 0, c.bumpOn ? 1 : 0);
        map->pblock->SetValue(RoundEdgesTex::MAP_STRENGTH_ADDITIONAL, 0, c.strength);
        // Evaluation reads the cache, so without this call the row would be checked against the
        // settings of the row before it.
        update();
        const Point3 p = map->perturbation(c.sc);
        // The fast reciprocal square root: relative error below 1.5 x 2^-12.
        constexpr float tolerance = 1e-3f;
        EXPECT_NEAR(p.x, c.expected.x, tolerance);
        EXPECT_NEAR(p.y, c.expected.y, tolerance);
        EXPECT_NEAR(p.z, c.expected.z, tolerance);
        const Point3 perturb = map->EvalNormalPerturb(c.sc);
        // The host's hook returns the vector at four times the scale, so the permitted error is
        // scaled by four too.
        EXPECT_NEAR(perturb.z, 4.f * c.expected.z, 4.f * tolerance);
        const AColor grey = map->EvalColor(c.sc);
        EXPECT_NEAR(grey.r, c.expected.Length(), tolerance);
        EXPECT_EQ(grey.r, grey.b);
        EXPECT_EQ(grey.a, 1.f);
        EXPECT_EQ(map->EvalMono(c.sc), 0.f);
    }
}

// The order of the steps matters. Mode 2 fills the shader's list with the two nodes, mode 0
// empties it, and mode 1 switches to OTHER but leaves the list as it was. Mode 1 therefore appears
// twice: after mode 2 it still finds 2 nodes, after mode 0 it finds none.
TEST_F(RoundEdgesTexTest, TheExclusionModeSetsTheShadersModeAndList) {
    Host::INode* first = addThing(u"first");
    Host::INode* second = addThing(u"second");
    map->pblock->SetCount(RoundEdgesTex::EXCLUDE_LIST, 2);
    map->pblock->SetValue(RoundEdgesTex::EXCLUDE_LIST, 0, first, 0);
    map->pblock->SetValue(RoundEdgesTex::EXCLUDE_LIST, 0, second, 1);
    map->pblock->SetValue(RoundEdgesTex::INCLUDE_MOD, 0, 1);
    const struct {
        int mode;
        int shaderMode;
        std::size_t listed;
    } steps[] = {{2, AoShader::LIST, 2}, {1, AoShader::OTHER, 2}, {0, AoShader::LIST, 0}, {1, AoShader::OTHER, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mode);
        map->pblock->SetValue(RoundEdgesTex::EXCLUDE_MODE, 0, s.mode);
        update();
        EXPECT_EQ(int(map->shader().excludeMode), s.shaderMode);
        EXPECT_EQ(map->shader().getExcludeList().nodes.size(), s.listed);
    }
    // The modes end at 2; a larger value has to throw from Update instead of falling back to some
    // mode.
    map->pblock->SetValue(RoundEdgesTex::EXCLUDE_MODE, 0, 3);
    Host::Interval valid = Host::FOREVER;
    EXPECT_THROW(map->Update(0, valid), Exception);
}

TEST_F(RoundEdgesTexTest, ExportWritesSamplesRadiusAndTheRadiusMapThatTheStandaloneReads) {
    FixedMap& radius = *new FixedMap();
    map->pblock->SetValue(RoundEdgesTex::MAP_RADIUS, 0, &radius);
    // The radius map stays assigned in every row, so the mappedRadius element depends on the
    // switch and on a radius other than 0. The radii are exact in binary, which keeps their
    // printed text short.
    const struct {
        const char* label;
        float radius;
        int samples;
        bool mapOn;
        const char* xml;
    } cases[] = {
        {"radius 1 with its map", 1.f, 10, true,
         "<map class=\"RoundEdges\" originalMapClass=\"RoundEdgesTex\"><samples>10</samples><maxRadius>1</maxRadius>"
         "<mappedRadius><map class=\"Solid\">1 0 0</map></mappedRadius></map>"},
        {"radius map off", 0.125f, 24, false,
         "<map class=\"RoundEdges\" originalMapClass=\"RoundEdgesTex\"><samples>24</samples>"
         "<maxRadius>0.125</maxRadius></map>"},
        {"radius 0 drops the map", 0.f, 3, true,
         "<map class=\"RoundEdges\" originalMapClass=\"RoundEdgesTex\"><samples>3</samples>"
         "<maxRadius>0</maxRadius></map>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        map->pblock->SetValue(RoundEdgesTex::RADIUS, 0, c.radius);
        map->pblock->SetValue(RoundEdgesTex::SAMPLES, 0, c.samples);
        map->pblock->SetValue(RoundEdgesTex::MAP_ON_RADIUS, 0, c.mapOn ? 1 : 0);
        update();
        const std::string xml = Testing::exportedXml(map);
        // Compares the whole text, so a change in the order of the elements or in number
        // formatting fails here as well.
        EXPECT_EQ(xml, c.xml);
        Testing::MapReader reader;
        const SharedPtr<Abstract::Map> read = reader.map(String::fromUtf8(xml).cStr());
        CorePoint point;
        const Dir bump = read->evalBump(point, nullptr);
        RenderPoint sc(point);
        const Point3 host = map->perturbation(sc);
        // Both sides start from the same point, one with the shader rebuilt from the XML and one
        // with the map's own.
        EXPECT_NEAR(bump[0], host.x, 1e-3f);
        EXPECT_NEAR(bump[1], host.y, 1e-3f);
        EXPECT_NEAR(bump[2], host.z, 1e-3f);
        // A clone exports the same element before any update.
        auto* clone = static_cast<RoundEdgesTex*>(Host::CloneRefHierarchy(map));
        // The clone has had no Update, so equal text shows that cloning carries over the values
        // the export needs.
        EXPECT_EQ(Testing::exportedXml(clone), xml);
        clone->DeleteThis();
    }
}

} // namespace
} // namespace Velmix
