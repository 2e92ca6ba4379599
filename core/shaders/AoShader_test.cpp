// Ambient occlusion and round edges on small scenes through the session's scene tracer: open and
// enclosed points, exclusion modes, transparency, the neutral answers and the rounding of a
// cliff's edge.

#include "core/api/AoShader.h"
#include "core/api/RoundEdgesShader.h"

#include "core/randomSamplers/SimplePixelSampler.h"
#include "base/geometry/Xorshift64StarRng.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/TracingTesting.h"

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

using Testing::TraceWorld;

constexpr std::uint64_t FLOOR = 11;
constexpr std::uint64_t CEILING = 22;

/// A floor (z = 0, x < cliff) and optionally a ceiling 0.1 above it, as separate instances or as
/// one instance holding both.
struct AoWorld {
    explicit AoWorld(bool ceiling, bool oneObject = false, const Rgb& ceilingOpacity = Rgb(1.f, 1.f, 1.f),
                     float cliff = 100.f) {
        GeometryGroup& floorGroup = world.group();
        TraceWorld::quad(floorGroup, -100.f, -100.f, cliff, 100.f, 0.f);
        if (ceiling && oneObject) {
            TraceWorld::quad(floorGroup, -100.f, -100.f, 100.f, 100.f, 0.1f);
        }
        TraceWorld::instance(floorGroup, AffineTm::IDENTITY, Testing::traceMaterial(), FLOOR);
        if (ceiling && !oneObject) {
            GeometryGroup& top = world.group();
            TraceWorld::quad(top, -100.f, -100.f, 100.f, 100.f, 0.1f);
            TraceWorld::instance(top, AffineTm::IDENTITY, Testing::traceMaterial(ceilingOpacity), CEILING);
        }
        world.prepare();
    }

    /// The floor's shading point under (x, y), hit by a ray from just above it.
    ShadeContext floorPoint(float x = 0.f, float y = 0.f) {
        ShadeContext c = world.context(Pos(x, y, 0.05f), Dir(0.f, 0.f, -1.f));
        c.sampler = &sampler;
        c.pathWeight = 1.f;
        c.rayType = ShadeContext::RAY_DIRECT;
        EXPECT_TRUE(world.session.tracer().intersect(c));
        return c;
    }

    TraceWorld world;
    SimplePixelSampler<Xorshift64StarRng> sampler{77};
};

TEST(AoShader, OpenAndEnclosedPoints) {
    AoShader shader;
    AoWorld open(false);
    EXPECT_EQ(shader.eval(open.floorPoint(), 10.f), 0.f);

    AoWorld closed(true);
    const ShadeContext point = closed.floorPoint();
    EXPECT_FLOAT_EQ(shader.eval(point, 1000.f), 1.f);
    shader.mixExponent = 3.f;
    EXPECT_FLOAT_EQ(shader.eval(point, 1000.f), 1.f);
    // The ceiling lies beyond the distance for every ray.
    EXPECT_EQ(shader.eval(point, 0.05f), 0.f);
    // No distance, no occlusion; a back-side measure sees the open half-space below the floor.
    EXPECT_EQ(shader.eval(point, 0.f), 0.f);
    EXPECT_EQ(shader.eval(point, -1.f), 0.f);
    shader.invert = true;
    EXPECT_EQ(shader.eval(point, 1000.f), 0.f);
}

TEST(AoShader, ExcludeModesChooseTheOccluders) {
    const struct {
        const char* label;
        bool oneObject;
        int mode;
        bool listCeiling;
        bool includeList;
        float occlusion;
    } CASES[] = {
        {"list, empty", false, AoShader::LIST, false, false, 1.f},
        {"list excludes the ceiling", false, AoShader::LIST, true, false, 0.f},
        {"list includes only the ceiling", false, AoShader::LIST, true, true, 1.f},
        {"same: another object occludes", false, AoShader::SAME, false, false, 1.f},
        {"same: the object does not occlude itself", true, AoShader::SAME, false, false, 0.f},
        {"other: only the object itself occludes", false, AoShader::OTHER, false, false, 0.f},
        {"other: the object occludes itself", true, AoShader::OTHER, false, false, 1.f},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.label);
        AoWorld w(true, c.oneObject);
        AoShader shader;
        shader.excludeMode = c.mode;
        if (c.listCeiling) {
            ExcludedNodes nodes;
            nodes.nodes = Array<const void*>(1, reinterpret_cast<const void*>(std::uintptr_t(CEILING)));
            nodes.included = c.includeList;
            shader.setExcludeList(nodes);
        }
        EXPECT_FLOAT_EQ(shader.eval(w.floorPoint(), 1000.f), c.occlusion);
    }
    AoWorld w(true);
    AoShader bad;
    bad.excludeMode = 7;
    EXPECT_THROW(bad.eval(w.floorPoint(), 1000.f), Exception);
}

TEST(AoShader, TransparentOccludersLetLightThrough) {
    AoWorld w(true, false, Rgb(0.5f, 0.5f, 0.5f));
    AoShader shader;
    EXPECT_NEAR(shader.eval(w.floorPoint(), 1000.f), 0.5f, 1e-3f);
    shader.mixExponent = 2.f;
    EXPECT_NEAR(shader.eval(w.floorPoint(), 1000.f), 0.25f, 1e-3f);
}

TEST(AoShader, NeutralAnswers) {
    AoShader shader;
    Testing::StubShadeContext stub;
    EXPECT_EQ(shader.eval(stub, 10.f), 0.5f);
    // Weak nested paths are not traced.
    AoWorld w(true);
    ShadeContext nested = w.floorPoint();
    nested.depth = 2;
    nested.pathWeight = 0.05f;
    nested.rayType = ShadeContext::RAY_BASE;
    EXPECT_EQ(shader.eval(nested, 1000.f), 0.5f);
    nested.rayType = ShadeContext::RAY_REFLECT;
    EXPECT_FLOAT_EQ(shader.eval(nested, 1000.f), 1.f);
}

TEST(AoShader, ExportWritesTheChangedFields) {
    AoShader shader;
    XmlWriterNode plain(u"map");
    shader.exportMap(plain);
    EXPECT_EQ(plain.toString(false), String(u"<map class=\"Ao\"/>"));
    shader.samples = 8;
    shader.phongExponent = 2.5f;
    shader.mixExponent = 0.5f;
    shader.invert = true;
    shader.offset = Dir(0.f, 0.f, 1.f);
    XmlWriterNode changed(u"map");
    shader.exportMap(changed);
    EXPECT_EQ(changed.toString(false),
              String(u"<map class=\"Ao\"><samples>8</samples><phongExponent>2.5</phongExponent>"
                     u"<mixExponent>0.5</mixExponent><invert>1</invert><offset>0 0 1</offset></map>"));
}

TEST(RoundEdgesShader, FlatSurfacesStayFlatAndEdgesRound) {
    RoundEdgesShader shader;
    shader.samples = 16;
    AoWorld plane(false);
    const Dir flat = shader.evalPerturbation(plane.floorPoint(), 0.2f);
    EXPECT_NEAR(flat.length(), 0.f, 1e-5f);

    // Just inside a cliff at x = 0: the normal leans out over the edge.
    AoWorld cliff(false, false, Rgb(1.f, 1.f, 1.f), 0.f);
    const Dir edge = shader.evalPerturbation(cliff.floorPoint(-0.02f, 0.f), 0.2f);
    EXPECT_GT(edge.x(), 0.05f);
    EXPECT_NEAR(edge.y(), 0.f, 0.1f);
    // Far from the edge the probes all land on the floor.
    const Dir inland = shader.evalPerturbation(cliff.floorPoint(-5.f, 0.f), 0.2f);
    EXPECT_NEAR(inland.length(), 0.f, 1e-5f);
}

TEST(RoundEdgesShader, NeutralAnswers) {
    RoundEdgesShader shader;
    Testing::StubShadeContext stub;
    EXPECT_EQ(shader.evalPerturbation(stub, 1.f).lengthSquared(), 0.f);

    AoWorld cliff(false, false, Rgb(1.f, 1.f, 1.f), 0.f);
    ShadeContext point = cliff.floorPoint(-0.02f, 0.f);
    // Below twice the tracer's ray offset nothing is traced.
    EXPECT_EQ(shader.evalPerturbation(point, 1e-9f).lengthSquared(), 0.f);
    // Without a sampler every probe aims at the point itself: no information, no NaN.
    point.sampler = nullptr;
    const Dir none = shader.evalPerturbation(point, 0.2f);
    EXPECT_EQ(none.lengthSquared(), 0.f);
    shader.samples = 0;
    point.sampler = &cliff.sampler;
    EXPECT_EQ(shader.evalPerturbation(point, 0.2f).lengthSquared(), 0.f);
}

} // namespace
} // namespace Velmix
