// The textured triangle light through the light harnesses: sampled densities equal the densities
// of hits, sampled points follow the table (chi-square), irradiance and emitted flux match their
// references; and the table itself: its size, its fixed seed, black parts never sampled, maps of
// no coverage, two-sided and moving emitters.

#include "core/scene/lights/TexturedTriangleLight.h"

#include "core/api/HostRenderInfo.h"
#include "core/api/SettingIds.h"
#include "core/cameras/Camera.h"
#include "core/common/TestingHosts.h"
#include "core/core/RenderSession.h"
#include "core/directLighting/LightFactory.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/GeometryTesting.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/LightEmissionSample.h"
#include "core/scene/lights/LightTesting.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/bsdf/BsdfTesting.h"

#include "base/geometry/ColorSpaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <typeinfo>
#include <vector>

namespace Velmix {
namespace {

/// A camera at (0, 0, 10) whose pixels all cover `size` world units.
class FootprintCamera final : public Abstract::Camera {
public:
    explicit FootprintCamera(float size) : Camera(Pixel(100, 100), Pixel(), Pixel(100, 100)), m_size(size) {}
    void generateRays(const float*, const Vector2*, const Vector2*, int count, Float4* weights,
                      CameraRay* rays) const override {
        for (int i = 0; i < count; ++i) {
            weights[i] = Float4(1.f);
            rays[i].origin = EYE;
            rays[i].direction = Dir(0.f, 0.f, -1.f);
        }
    }
    Vector2& projectToFilm(Vector2& out, float, const Pos&, Vector2) const override { return out; }
    Float4& connectToPoint(Float4& importance, float, const Pos& point, Vector2, Ray& ray,
                           Vector2&) const override {
        ray.origin = EYE;
        ray.direction = normalize(point - EYE);
        importance = Float4(1.f);
        return importance;
    }
    bool hasInverseSquareFalloff() const override { return true; }
    float pixelFootprint(float, const Pos&, const Dir*, float scale) const override { return m_size * scale; }
    bool intersectsFrustum(float, const Pos&, const Pos&) const override { return true; }

    static inline const Pos EYE{0.f, 0.f, 10.f};

private:
    float m_size;
};

/// Emission that varies over the triangle with its corner weights (the mapping coordinates of a
/// triangle without mapping data), so it moves with the triangle: a smooth colour where the
/// weight of corner 1 is below cut, black beyond, with the given coverage.
class PlaneMap final : public Abstract::Map {
public:
    explicit PlaneMap(float cut = 100.f, float alpha = 1.f) : m_cut(cut), m_alpha(alpha) {}
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        alpha = m_alpha;
        const Float4 w = ctx.getMapCoords(0);
        if (w[1] >= m_cut) {
            return Rgb(0.f, 0.f, 0.f);
        }
        return Rgb(1.f + 2.f * w[0], 2.5f - w[1], 1.f + w[0] * w[2]);
    }
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override {
        return evalColor(ctx, cache, alpha).average();
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(0.f, 0.f, 0.f); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return u"PlaneMap"; }

private:
    float m_cut;
    float m_alpha;
};

const Pos CORNERS[3] = {Pos(-1.f, -1.f, 0.f), Pos(1.2f, -0.8f, 0.f), Pos(0.f, 1.2f, 0.f)};

/// A scene of one emitting triangle facing +z, still and moving (by +1 in x over the shutter),
/// its lights made by the factory.
class TexturedWorld {
public:
    explicit TexturedWorld(const SharedPtr<Abstract::Map>& map, float footprint = 0.05f,
                           bool twoSided = false, const Rgb& constant = Rgb(0.f, 0.f, 0.f))
        : settings(defaults()),
          session(&scene, &settings, nullptr, nullptr, HostRenderInfo(), nullptr, nullptr),
          group(*static_cast<GeometryGroup*>(scene.createGeometryGroup(1))) {
        session.readSettings();
        if (footprint > 0.f) {
            session.setCamera(new FootprintCamera(footprint));
        }
        for (const Pos& p : CORNERS) {
            group.getVertices().push(p);
        }
        group.getNormals().push(Dir(0.f, 0.f, 1.f));
        triangle = static_cast<Abstract::Primitive*>(group.addPrimitive(Testing::triangle(0, 1, 2)));
        still = static_cast<SceneInstance*>(
            group.addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 10, nullptr));
        AnimatedType<AffineTm> keys;
        keys.setSamplesCount(2);
        keys.setSample(0, AffineTm::IDENTITY);
        keys.setSample(1, AffineTm::translation(Dir(1.f, 0.f, 0.f)));
        moving = static_cast<SceneInstance*>(group.addInstance(keys, 11, nullptr));
        SharedPtr<IMaterial> handle(new Testing::FlagMaterial());
        material = &static_cast<Testing::FlagMaterial&>(*handle);
        material->properties.emission.color = ColorOrMap(constant, map);
        material->properties.emission.twosided = twoSided;
        IMaterialSet set;
        set.materials[0] = handle;
        still->addMaterial(set);
        moving->addMaterial(set);
    }
    ~TexturedWorld() { PropertyDescriptor::clearRegistry(); }

    static Testing::MapSettings defaults() {
        PropertyDescriptor::clearRegistry();
        PropertyDescriptor::registerCoreDescriptors();
        return Testing::MapSettings::withDefaults();
    }

    AutoPtr<Abstract::Light> light(bool movingInstance = false) {
        LightFactory factory(session);
        return factory.createLight(*triangle, group, movingInstance ? *moving : *still);
    }

    Scene scene;
    Testing::MapSettings settings;
    RenderSession session;
    GeometryGroup& group;
    Abstract::Primitive* triangle;
    SceneInstance* still;
    SceneInstance* moving;
    Testing::FlagMaterial* material;
};

using StillLight = TexturedTriangleLight<TransformedTriangle, CosineDirSampler>;
using MovingLight = TexturedTriangleLight<TransformedAnimatedTriangle, CosineDirSampler>;

const StillLight& still(const AutoPtr<Abstract::Light>& light) {
    return dynamic_cast<const StillLight&>(*light);
}

/// The triangle's geometry at a time as the light sees it.
Detail::TriangleAt geometry(bool moving, float time) {
    Pos c[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = Pos(CORNERS[k].x() + (moving ? time : 0.f), CORNERS[k].y(), CORNERS[k].z());
    }
    Detail::TriangleAt t = Detail::triangleAt(Testing::worldTriangle(c[0], c[1], c[2]), 0.f);
    return t;
}

/// The weight of corner 1 of a point of the triangle.
float cornerWeight1(const Pos& p, bool moving, float time) {
    const Detail::TriangleAt t = geometry(moving, time);
    const Dir q = p - t.p0;
    const float a11 = dot(t.e1, t.e1), a12 = dot(t.e1, t.e2), a22 = dot(t.e2, t.e2);
    return (dot(q, t.e1) * a22 - dot(q, t.e2) * a12) / (a11 * a22 - a12 * a12);
}

struct ReceiverCase {
    const char* name;
    Pos position;
    Dir normal;
    float time;
    bool moving;
};

const ReceiverCase RECEIVERS[] = {
    {"above", Pos(0.1f, 0.2f, 1.5f), Dir(0.f, 0.f, -1.f), 0.5f, false},
    {"close and slanted", Pos(-0.6f, 0.3f, 0.4f), Dir(0.3f, -0.2f, -1.f), 0.5f, false},
    {"moving, early", Pos(0.3f, 0.f, 1.f), Dir(0.f, 0.f, -1.f), 0.1f, true},
    {"moving, late", Pos(0.8f, 0.1f, 0.7f), Dir(-0.2f, 0.f, -1.f), 0.9f, true},
};

TEST(TexturedTriangleLight, SampledDensityEqualsTheDensityOfTheHit) {
    TexturedWorld world(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(0.5f)));
    for (const ReceiverCase& c : RECEIVERS) {
        SCOPED_TRACE(c.name);
        const AutoPtr<Abstract::Light> light = world.light(c.moving);
        ASSERT_TRUE(light);
        EXPECT_EQ(typeid(*light) == typeid(MovingLight), c.moving);
        Testing::Receiver receiver(c.position, c.normal, c.time);
        std::mt19937 rng(17);
        int compared = 0;
        for (int batch = 0; batch < 20; ++batch) {
            const int kept = receiver.sample(*light, rng);
            for (int k = 0; k < kept; ++k) {
                const Pos& x = receiver.points[k];
                const Rgb& sampled = receiver.radiance[k];
                ASSERT_TRUE(std::isfinite(sampled[3]) && sampled[3] > 0.f);
                // Nothing is drawn where the map is black (but for texels the boundary crosses).
                ASSERT_LT(cornerWeight1(x, c.moving, c.time), 0.55f);
                const Rgb hit = light->emittedRadiance(c.time, x, Dir(0.f, 0.f, 1.f), c.position);
                ASSERT_NEAR(hit[3], sampled[3], 1e-3f * sampled[3]);
                ++compared;
            }
        }
        EXPECT_GT(compared, 500);
    }
}

TEST(TexturedTriangleLight, SampledPointsFollowTheTable) {
    TexturedWorld world(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(0.5f)));
    const AutoPtr<Abstract::Light> light = world.light();
    const StillLight& textured = still(light);
    const int res = textured.resolution();
    ASSERT_GT(res, 10);
    const Detail::TriangleAt t = geometry(false, 0.5f);
    // Expected mass per texel from the hit densities at the texel centres (the density is
    // constant over a rectangle), observed counts from sampled points mapped back to the square.
    const Pos receiver(0.f, 0.f, 3.f);
    std::vector<double> expected(std::size_t(res * res), 0.0);
    double sum = 0.0;
    for (int a = 0; a < res; ++a) {
        for (int b = 0; b < res; ++b) {
            float w1, w2;
            StillLight::squareToTriangle((a + 0.5f) / res, (b + 0.5f) / res, w1, w2);
            const Pos x = t.pointAt(w1, w2);
            const Rgb r = light->emittedRadiance(0.5f, x, t.face, receiver);
            const float d2 = (receiver - x).lengthSquared();
            const float cosine = std::fabs(dot(normalize(receiver - x), t.face));
            // Back from solid angle to area, times the texel's area.
            const double mass = double(r[3]) * cosine / d2 * t.area / (res * res);
            expected[std::size_t(a * res + b)] = mass;
            sum += mass;
        }
    }
    EXPECT_NEAR(sum, 1.0, 1e-3);
    std::vector<double> observed(expected.size(), 0.0);
    Testing::Receiver batch(receiver, Dir(0.f, 0.f, -1.f));
    std::mt19937 rng(3);
    constexpr int BATCHES = 1500;
    int total = 0;
    for (int i = 0; i < BATCHES; ++i) {
        const int kept = batch.sample(*light, rng);
        for (int k = 0; k < kept; ++k) {
            const Dir q = batch.points[k] - t.p0;
            float u, v;
            // Corner weights by the same projection as the light's.
            const float a11 = dot(t.e1, t.e1), a12 = dot(t.e1, t.e2), a22 = dot(t.e2, t.e2);
            const float d = 1.f / (a11 * a22 - a12 * a12);
            const float w1 = (dot(q, t.e1) * a22 - dot(q, t.e2) * a12) * d;
            const float w2 = (dot(q, t.e2) * a11 - dot(q, t.e1) * a12) * d;
            StillLight::triangleToSquare(w1, w2, u, v);
            const int a = std::min(int(u * res), res - 1);
            const int b = std::min(int(v * res), res - 1);
            observed[std::size_t(a * res + b)] += 1.0;
        }
        total += kept;
    }
    ASSERT_EQ(total, BATCHES * Testing::Receiver::CAPACITY);
    for (double& e : expected) {
        e *= total;
    }
    const Testing::ChiSquareResult r = Testing::chiSquare(observed, expected);
    EXPECT_GT(r.pValue, 0.01) << "chi2 " << r.statistic << " dof " << r.degreesOfFreedom;
}

TEST(TexturedTriangleLight, IrradianceMatchesTheQuadratureOfItsEmission) {
    TexturedWorld world(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(0.5f)), 0.01f);
    for (const ReceiverCase& c : RECEIVERS) {
        SCOPED_TRACE(c.name);
        const AutoPtr<Abstract::Light> light = world.light(c.moving);
        Testing::Receiver receiver(c.position, c.normal, c.time);
        const Testing::Estimate e = Testing::estimateIrradiance(*light, receiver, 800, 23);
        const double reference = Testing::quadratureIrradiance(*light, geometry(c.moving, c.time), c.position,
                                                               normalize(c.normal), c.time);
        ASSERT_GT(reference, 0.0);
        // Sampled points carry their rectangle's mean colour; hits see the map itself.
        EXPECT_NEAR(e.mean, reference, 4.5 * e.error + 1e-2 * reference) << "standard error " << e.error;
    }
}

TEST(TexturedTriangleLight, EmittedRaysCarryThePower) {
    TexturedWorld world(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(0.5f)));
    const AutoPtr<Abstract::Light> light = world.light();
    const StillLight& textured = still(light);
    const float area = geometry(false, 0.5f).area;
    EXPECT_NEAR(light->power(), M_PI * textured.totalWeight() * area, 1e-5 * light->power());
    EXPECT_EQ(light->selectionPower(), light->power());
    std::mt19937 rng(37);
    std::uniform_real_distribution<float> u(0.f, 0.99999988f);
    double flux = 0.0;
    constexpr int N = 20000;
    for (int i = 0; i < N; ++i) {
        LightEmissionSample s;
        light->sampleEmission(0.5f, Vector2(u(rng), u(rng)), Vector2(u(rng), u(rng)), s);
        ASSERT_GT(s.firstPdf, 0.f);
        ASSERT_LT(cornerWeight1(s.position, false, 0.5f), 0.55f);
        flux +=
            double(s.radiance.average()) * std::fabs(dot(s.direction, s.normal)) / (s.firstPdf * s.secondPdf);
        float positionPdf = -1.f;
        float directionPdf = -1.f;
        light->emissionPdf(0.5f, Ray(s.position, s.direction), s.normal, positionPdf, directionPdf);
        ASSERT_NEAR(positionPdf, s.firstPdf, 1e-3f * s.firstPdf);
        ASSERT_NEAR(directionPdf, s.secondPdf, 1e-3f * s.secondPdf);
    }
    EXPECT_NEAR(flux / N, light->power(), 1e-3 * light->power());
}

TEST(TexturedTriangleLight, UniformMapsSampleLikeTheUniformLight) {
    const Rgb colour(0.5f, 1.f, 1.5f);
    TexturedWorld world(SharedPtr<Abstract::Map>(makeShared<Testing::ConstantMap>(colour, 1.f, 1.f)));
    const AutoPtr<Abstract::Light> light = world.light();
    const StillLight& textured = still(light);
    ASSERT_EQ(textured.regions().regionCount(), 1);
    const Rgb wide = ColorOrMap(colour, nullptr).getWideColor();
    EXPECT_NEAR(textured.totalWeight(), wide.average(), 1e-5f);
    const Detail::TriangleAt t = geometry(false, 0.5f);
    Testing::Receiver receiver(Pos(0.2f, 0.1f, 1.f), Dir(0.f, 0.f, -1.f));
    std::mt19937 rng(5);
    const int kept = receiver.sample(*light, rng);
    ASSERT_EQ(kept, Testing::Receiver::CAPACITY);
    for (int k = 0; k < kept; ++k) {
        EXPECT_NEAR(receiver.radiance[k].g(), wide.g(), 1e-4f);
        const float pdf =
            Detail::solidAngleDensity(receiver.points[k], t.face, receiver.batch.position, 1.f / t.area);
        EXPECT_NEAR(receiver.radiance[k][3], pdf, 1e-3f * pdf);
    }
    // A map of no coverage leaves the material's own colour in every texel.
    TexturedWorld uncovered(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(100.f, 0.f)), 0.05f, false, colour);
    const AutoPtr<Abstract::Light> plain = uncovered.light();
    EXPECT_EQ(still(plain).regions().regionCount(), 1);
    EXPECT_NEAR(still(plain).totalWeight(), wide.average(), 1e-5f);
}

TEST(TexturedTriangleLight, TableSizeAndDeterminism) {
    const SharedPtr<Abstract::Map> map(makeShared<PlaneMap>(0.5f));
    // Far (large pixels) and without a camera: 2 x 2; near: at most 100 x 100.
    EXPECT_EQ(still(TexturedWorld(map, 10.f).light()).resolution(), 2);
    EXPECT_EQ(still(TexturedWorld(map, 0.f).light()).resolution(), 2);
    EXPECT_EQ(still(TexturedWorld(map, 1e-5f).light()).resolution(), 100);
    // 0.6 x the longest edge (2.4166) / 0.05, rounded.
    EXPECT_EQ(still(TexturedWorld(map, 0.05f).light()).resolution(), 29);
    TexturedWorld a(map);
    TexturedWorld b(map);
    const AutoPtr<Abstract::Light> firstLight = a.light();
    const AutoPtr<Abstract::Light> second = b.light();
    const StillLight& first = still(firstLight);
    ASSERT_EQ(first.regions().regionCount(), still(second).regions().regionCount());
    for (int k = 0; k < first.regions().regionCount(); ++k) {
        EXPECT_EQ(first.regions().region(k).color[1], still(second).regions().region(k).color[1]);
    }
    EXPECT_EQ(first.totalWeight(), still(second).totalWeight());
}

TEST(TexturedTriangleLight, BlackEmissionAndSides) {
    // All black: no power, no samples, nothing seen.
    TexturedWorld dark(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(-100.f)));
    const AutoPtr<Abstract::Light> none = dark.light();
    EXPECT_EQ(none->power(), 0.f);
    Testing::Receiver receiver(Pos(0.f, 0.f, 1.f), Dir(0.f, 0.f, -1.f));
    std::mt19937 rng(1);
    EXPECT_EQ(receiver.sample(*none, rng), 0);
    const Rgb nothing =
        none->emittedRadiance(0.5f, Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), Pos(0.f, 0.f, 1.f));
    EXPECT_EQ(nothing[3], 0.f);
    EXPECT_EQ(nothing.g(), 0.f);

    // A black point of a lit table: no radiance and no density.
    TexturedWorld half(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(0.5f)));
    const AutoPtr<Abstract::Light> lit = half.light();
    const Pos corner1 = Pos(0.9f, -0.7f, 0.f);
    ASSERT_GT(cornerWeight1(corner1, false, 0.5f), 0.6f);
    const Rgb black = lit->emittedRadiance(0.5f, corner1, Dir(0.f, 0.f, 1.f), Pos(0.f, 0.f, 1.f));
    EXPECT_EQ(black.g(), 0.f);
    EXPECT_EQ(black[3], 0.f);

    // One-sided: nothing behind; two-sided: mirrored receivers see the same density.
    Testing::Receiver behind(Pos(0.f, 0.f, -1.f), Dir(0.f, 0.f, 1.f));
    EXPECT_EQ(behind.sample(*lit, rng), 0);
    TexturedWorld both(SharedPtr<Abstract::Map>(makeShared<PlaneMap>(0.5f)), 0.05f, true);
    const AutoPtr<Abstract::Light> twoSided = both.light();
    const Pos x(-0.2f, 0.1f, 0.f);
    const Rgb front = twoSided->emittedRadiance(0.5f, x, Dir(0.f, 0.f, 1.f), Pos(0.3f, 0.2f, 0.8f));
    const Rgb back = twoSided->emittedRadiance(0.5f, x, Dir(0.f, 0.f, 1.f), Pos(0.3f, 0.2f, -0.8f));
    EXPECT_GT(front[3], 0.f);
    EXPECT_NEAR(front[3], back[3], 1e-5f * front[3]);
    EXPECT_EQ(behind.sample(*twoSided, rng), Testing::Receiver::CAPACITY);
}

} // namespace
} // namespace Velmix
