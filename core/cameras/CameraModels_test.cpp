// The camera models other than the perspective one: generateRays and projectToFilm inverting each
// other for every model, the models' own geometry, and descriptions that must not give invalid
// rays.

#include "base/common/AutoPtr.h"
#include "base/geometry/MathConstants.h"
#include "core/api/CameraData.h"
#include "core/cameras/BakeTextureCamera.h"
#include "core/cameras/CameraFactory.h"
#include "core/cameras/CylindricalCamera.h"
#include "core/cameras/OrthogonalCamera.h"
#include "core/cameras/PerspectiveCamera.h"
#include "core/cameras/SphericalCamera.h"
#include "core/cameras/VrCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace Velmix {
namespace {

using Math::PI;
constexpr float INF = std::numeric_limits<float>::infinity();

AutoPtr<Abstract::Camera> make(const CameraData& data, int width, int height, const Pos* bounds = nullptr) {
    const Pixel region[2] = {Pixel(0, 0), Pixel(width, height)};
    return AutoPtr<Abstract::Camera>(createCamera(Pixel(width, height), region, data, false, bounds));
}

Vector2 project(const Abstract::Camera& camera, float time, const Pos& point) {
    Vector2 out;
    camera.projectToFilm(out, time, point, Vector2(0.5f, 0.5f));
    return out;
}

CameraRay rayAt(const Abstract::Camera& camera, float time, const Vector2& film, Float4* weight = nullptr) {
    Float4 w;
    CameraRay ray;
    const Vector2 lens(0.5f, 0.5f);
    camera.generateRays(&time, &film, &lens, 1, &w, &ray);
    if (weight != nullptr) {
        *weight = w;
    }
    return ray;
}

void expectDir(const Dir& d, float x, float y, float z, const char* what, float tolerance = 1e-5f) {
    EXPECT_NEAR(d.x(), x, tolerance) << what;
    EXPECT_NEAR(d.y(), y, tolerance) << what;
    EXPECT_NEAR(d.z(), z, tolerance) << what;
}

/// Origin, target and roll with three motion keys: the camera moves and turns over the shutter.
void moving(CameraData& data, AnimatedType<Dir>& roll) {
    data.origin.setSamplesCount(3);
    data.target.setSamplesCount(3);
    roll.setSamplesCount(3);
    for (int k = 0; k < 3; ++k) {
        data.origin.setSample(k, Pos(float(k), -10.f + 2.f * float(k), 1.f));
        data.target.setSample(k, Pos(3.f * float(k), 20.f, -float(k)));
        roll.setSample(k, normalize(Dir(0.1f * float(k), 0.f, 1.f)));
    }
}

CameraData orthographic(bool animated) {
    CameraData data;
    data.type = CameraData::ORTHOGRAPHIC;
    data.orthoWidth.setValue(12.f);
    if (animated) {
        moving(data, data.orthoRoll);
        data.orthoWidth.setSamplesCount(3);
        for (int k = 0; k < 3; ++k) {
            data.orthoWidth.setSample(k, 10.f + 4.f * float(k));
        }
    }
    return data;
}

CameraData panorama(std::uint8_t type, bool animated) {
    CameraData data;
    data.type = type;
    if (animated) {
        moving(data, type == CameraData::CYLINDRICAL ? data.cylindricalRoll : data.sphericalRoll);
    }
    data.cylindricalHeight = 3.f;
    return data;
}

CameraData stereo(bool animated) {
    CameraData data = panorama(CameraData::SPHERICAL, animated);
    data.vrEnabled = true;
    data.vrEyeSeparation = 6.3f;
    data.vrConvergenceDistance = 100.f;
    data.vrFrontOffset = 2.f;
    return data;
}

CameraData cropped(CameraData data) {
    data.regionStart = Vector2(0.2f, 0.1f);
    data.regionEnd = Vector2(0.7f, 0.9f);
    return data;
}

/// A square of two triangles from (-1, 2, -1) to (1, 2, 1), facing -y, mapped onto texture space
/// [0.1, 0.9]^2 (u along x, v along z).
BakeTriangle bakeTriangle(const Pos& a, const Pos& b, const Pos& c, const Vector2& ua, const Vector2& ub,
                          const Vector2& uc, const Dir& normal) {
    BakeTriangle t;
    t.p0 = a;
    t.edge1 = b - a;
    t.edge2 = c - a;
    t.uv0 = ua;
    t.uv1 = ub;
    t.uv2 = uc;
    t.normal0 = t.normal1 = t.normal2 = normal;
    return t;
}

CameraData bakeSquare() {
    CameraData data;
    data.type = CameraData::BAKE_TEXTURE;
    const Dir n(0.f, -1.f, 0.f);
    const Pos p00(-1.f, 2.f, -1.f), p10(1.f, 2.f, -1.f), p11(1.f, 2.f, 1.f), p01(-1.f, 2.f, 1.f);
    const Vector2 t00(0.1f, 0.1f), t10(0.9f, 0.1f), t11(0.9f, 0.9f), t01(0.1f, 0.9f);
    data.bakeTriangles = Array<BakeTriangle>{bakeTriangle(p00, p10, p11, t00, t10, t11, n),
                                             bakeTriangle(p00, p11, p01, t00, t11, t01, n)};
    return data;
}

/// Where a bake ray meets the square: the texture position of that point, in pixels.
Vector2 bakeInverse(const Abstract::Camera& camera, float, const CameraRay& ray) {
    const float s = (2.f - ray.origin.y()) / ray.direction.y();
    const Pos p = ray.at(s);
    const Pixel size = camera.resolution();
    return Vector2((0.1f + 0.8f * (p.x() + 1.f) * 0.5f) * float(size.x),
                   (0.1f + 0.8f * (p.z() + 1.f) * 0.5f) * float(size.y));
}

struct RoundTripCase {
    const char* name;
    std::function<CameraData()> data;
    /// Film rows the model's projection answers for, as fractions of the height.
    float rowsFrom;
    float rowsTo;
    /// The film position back from a point on a generated ray; null: projectToFilm.
    Vector2 (*inverse)(const Abstract::Camera&, float, const CameraRay&);
    /// The nearest point along the rays that is projected back.
    float nearest = 3.f;
};

TEST(CameraModels, GenerateRaysAndProjectToFilmInvertEachOtherOverTheFilm) {
    const RoundTripCase cases[] = {
        {"perspective", [] { return CameraData(); }, 0.f, 1.f, nullptr},
        {"orthographic", [] { return orthographic(false); }, 0.f, 1.f, nullptr},
        {"orthographic, moving", [] { return orthographic(true); }, 0.f, 1.f, nullptr},
        {"orthographic, cropped", [] { return cropped(orthographic(false)); }, 0.f, 1.f, nullptr},
        {"spherical", [] { return panorama(CameraData::SPHERICAL, false); }, 0.f, 1.f, nullptr},
        {"spherical, moving", [] { return panorama(CameraData::SPHERICAL, true); }, 0.f, 1.f, nullptr},
        {"spherical, cropped", [] { return cropped(panorama(CameraData::SPHERICAL, false)); }, 0.f, 1.f,
         nullptr},
        {"cylindrical", [] { return panorama(CameraData::CYLINDRICAL, false); }, 0.f, 1.f, nullptr},
        {"cylindrical, moving", [] { return panorama(CameraData::CYLINDRICAL, true); }, 0.f, 1.f, nullptr},
        {"cylindrical, cropped", [] { return cropped(panorama(CameraData::CYLINDRICAL, false)); }, 0.f, 1.f,
         nullptr},
        // The projection answers with the right eye, the lower half.
        // The eye moves with the direction: points nearer than a few eye separations are seen by
        // more than one eye ray.
        {"stereo panorama", [] { return stereo(false); }, 0.f, 0.5f, nullptr, 30.f},
        {"stereo panorama, moving", [] { return stereo(true); }, 0.f, 0.5f, nullptr, 30.f},
        {"stereo panorama, parallel eyes",
         [] {
             CameraData d = stereo(false);
             d.vrConvergenceDistance = INF;
             d.vrFrontOffset = 0.f;
             return d;
         },
         0.f, 0.5f, nullptr, 30.f},
        {"stereo panorama, cropped", [] { return cropped(stereo(false)); }, 0.f, 0.5f, nullptr, 30.f},
        // Film position (x, y) is the texture coordinate (x / W, y / H) of the surface the ray meets.
        {"bake texture", bakeSquare, 0.12f, 0.88f, bakeInverse},
    };
    constexpr int W = 256;
    constexpr int H = 160;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraData data = c.data();
        ASSERT_TRUE(data.isValid()) << String(data.invalidReason()).toUtf8();
        const AutoPtr<Abstract::Camera> camera = make(data, W, H);
        for (const float time : {0.f, 0.37f, 0.81f}) {
            for (int i = 0; i < 13; ++i) {
                for (int j = 0; j < 9; ++j) {
                    const float fx = c.inverse ? 0.12f + 0.76f * float(i) / 12.f : (float(i) + 0.5f) / 13.f;
                    const Vector2 film(fx * W,
                                       (c.rowsFrom + (c.rowsTo - c.rowsFrom) * (float(j) + 0.5f) / 9.f) * H);
                    Float4 weight;
                    const CameraRay ray = rayAt(*camera, time, film, &weight);
                    ASSERT_EQ(weight[0], 1.f);
                    ASSERT_NEAR(ray.direction.length(), 1.f, 1e-5f);
                    if (c.inverse) {
                        // On a triangle's edge the surface point is moved 1e-4 of the edge inside.
                        const Vector2 back = c.inverse(*camera, time, ray);
                        ASSERT_NEAR(back.x, film.x, 0.03f) << film.x << " " << film.y;
                        ASSERT_NEAR(back.y, film.y, 0.03f) << film.x << " " << film.y;
                        continue;
                    }
                    for (const float distance : {c.nearest, 40.f, 900.f}) {
                        const Pos point = ray.at(distance);
                        const Vector2 back = project(*camera, time, point);
                        ASSERT_NEAR(back.x, film.x, 2e-3f * std::max(1.f, distance / 40.f))
                            << film.x << " " << film.y << " at " << distance << ", t " << time;
                        ASSERT_NEAR(back.y, film.y, 2e-3f * std::max(1.f, distance / 40.f))
                            << film.x << " " << film.y << " at " << distance << ", t " << time;

                        // The light-path end sees the point at the same film position, along a ray
                        // that reaches it.
                        Ray toCamera;
                        Vector2 connected;
                        Float4 importance;
                        camera->connectToPoint(importance, time, point, Vector2(0.5f, 0.5f), toCamera,
                                               connected);
                        ASSERT_NEAR(connected.x, back.x, 1e-3f);
                        ASSERT_NEAR(connected.y, back.y, 1e-3f);
                        ASSERT_GT(importance[0], 0.f);
                        ASSERT_TRUE(std::isfinite(importance[0]));
                        const Dir toPoint = point - toCamera.origin;
                        ASSERT_NEAR(dot(toCamera.direction, toPoint), toPoint.length(),
                                    1e-3f * toPoint.length());
                    }
                }
            }
        }
    }
}

TEST(CameraModels, FactoryChoosesTheModelByType) {
    CameraData data = orthographic(false);
    EXPECT_NE(dynamic_cast<const OrthogonalCamera*>(make(data, 8, 8).get()), nullptr);
    data = panorama(CameraData::SPHERICAL, false);
    // The stereo parameters alone do not make a stereo camera.
    data.vrEyeSeparation = 10.f;
    EXPECT_NE(dynamic_cast<const SphericalCamera*>(make(data, 8, 8).get()), nullptr);
    data.vrEnabled = true;
    EXPECT_NE(dynamic_cast<const VrCamera*>(make(data, 8, 8).get()), nullptr);
    data.type = CameraData::CYLINDRICAL;
    EXPECT_NE(dynamic_cast<const CylindricalCamera*>(make(data, 8, 8).get()), nullptr);
    EXPECT_NE(dynamic_cast<const BakeTextureCamera*>(make(bakeSquare(), 8, 8).get()), nullptr);
}

TEST(OrthogonalCamera, FilmGeometryFootprintAndImportance) {
    CameraData data = orthographic(false);
    data.orthoWidth.setValue(10.f);
    const AutoPtr<Abstract::Camera> camera = make(data, 200, 100);
    const auto* ortho = dynamic_cast<const OrthogonalCamera*>(camera.get());
    ASSERT_NE(ortho, nullptr);
    EXPECT_FALSE(camera->hasInverseSquareFalloff());
    EXPECT_NEAR(ortho->filmArea(0.5f), 50.f, 1e-4f);
    // Rays leave the film along the view; film (0, 0) is the lower-left corner around the origin.
    const CameraRay corner = rayAt(*camera, 0.3f, Vector2(0.f, 0.f));
    expectDir(corner.direction, 0.f, 1.f, 0.f, "direction");
    expectDir(Dir(corner.origin.asFloat4()), -5.f, 0.f, -2.5f, "corner");
    EXPECT_NEAR(camera->pixelFootprint(0.5f, Pos(3.f, 40.f, 1.f), nullptr, 3.f), 0.05f, 0.05f / 1000.f);
    const Dir tilted(0.f, std::cos(85.f * PI / 180.f), std::sin(85.f * PI / 180.f));
    EXPECT_NEAR(camera->pixelFootprint(0.5f, Pos(), &tilted, 3.f), 0.25f, 0.25f / 1000.f);

    Ray ray;
    Vector2 film;
    Float4 importance;
    camera->connectToPoint(importance, 0.5f, Pos(1.f, 30.f, 0.5f), Vector2(0.5f, 0.5f), ray, film);
    EXPECT_NEAR(importance[0], 1.f / 50.f, 1e-6f);
    EXPECT_NEAR(film.x, 120.f, 1e-3f);
    EXPECT_NEAR(film.y, 60.f, 1e-3f);
    // Behind the film no ray of the camera sees the point, though it projects.
    camera->connectToPoint(importance, 0.5f, Pos(1.f, -3.f, 0.5f), Vector2(0.5f, 0.5f), ray, film);
    EXPECT_EQ(importance[0], 0.f);
    EXPECT_EQ(film.x, INF);
    EXPECT_NEAR(project(*camera, 0.5f, Pos(1.f, -3.f, 0.5f)).x, 120.f, 1e-3f);

    // A region of the view is stretched over the whole image.
    data.regionStart = Vector2(0.25f, 0.25f);
    data.regionEnd = Vector2(0.75f, 0.75f);
    const AutoPtr<Abstract::Camera> crop = make(data, 200, 100);
    expectDir(Dir(rayAt(*crop, 0.f, Vector2(0.f, 0.f)).origin.asFloat4()), -2.5f, 0.f, -1.25f, "crop corner");
    expectDir(Dir(rayAt(*crop, 0.f, Vector2(200.f, 100.f)).origin.asFloat4()), 2.5f, 0.f, 1.25f, "crop end");
}

TEST(OrthogonalCamera, FrustumAndFilmBehindTheScene) {
    CameraData data = orthographic(false);
    data.orthoWidth.setValue(10.f);
    const Pixel region[2] = {Pixel(0, 0), Pixel(100, 100)};
    {
        const AutoPtr<Abstract::Camera> camera(createCamera(Pixel(100, 100), region, data, false, nullptr));
        EXPECT_FALSE(camera->intersectsFrustum(0.5f, Pos(-9.f, 1.f, -1.f), Pos(-6.f, 3.f, 1.f)));
        EXPECT_TRUE(camera->intersectsFrustum(0.5f, Pos(-6.f, 1.f, -1.f), Pos(-4.f, 3.f, 1.f)));
        // In front of the film plane only.
        EXPECT_FALSE(camera->intersectsFrustum(0.5f, Pos(-1.f, -3.f, -1.f), Pos(1.f, -1.f, 1.f)));
        EXPECT_EQ(dynamic_cast<const OrthogonalCamera&>(*camera).planeCount(), 5);
    }
    data.orthoPlaceOutsideScene = true;
    data.minT = 3.f;
    const Pos bounds[2] = {Pos(-1.f, -1.f, -1.f), Pos(1.f, 1.f, 1.f)};
    const AutoPtr<Abstract::Camera> camera(createCamera(Pixel(100, 100), region, data, false, bounds));
    const CameraRay ray = rayAt(*camera, 0.5f, Vector2(50.f, 50.f));
    EXPECT_NEAR(ray.origin.y(), -2.f * std::sqrt(3.f), 1e-5f);
    EXPECT_EQ(ray.minT, 0.f);
    EXPECT_EQ(ray.maxT, INF);
    EXPECT_EQ(dynamic_cast<const OrthogonalCamera&>(*camera).planeCount(), 4);
    EXPECT_TRUE(camera->intersectsFrustum(0.5f, Pos(-1.f, -3.f, -1.f), Pos(1.f, -1.f, 1.f)));
    // Empty bounds (an empty scene) leave the film where it is.
    const Pos empty[2] = {Pos(INF, INF, INF), Pos(-INF, -INF, -INF)};
    const AutoPtr<Abstract::Camera> emptyScene(createCamera(Pixel(100, 100), region, data, false, empty));
    EXPECT_EQ(rayAt(*emptyScene, 0.5f, Vector2(50.f, 50.f)).origin.y(), 0.f);
}

TEST(SphericalCamera, DirectionsPolesAndImportance) {
    constexpr int W = 400;
    constexpr int H = 200;
    const AutoPtr<Abstract::Camera> camera = make(panorama(CameraData::SPHERICAL, false), W, H);
    const struct {
        Vector2 film;
        Dir expected;
        const char* what;
    } views[] = {
        {Vector2(W / 2, H / 2), Dir(0.f, 1.f, 0.f), "forward"},
        {Vector2(W / 2, 0), Dir(0.f, 0.f, -1.f), "down"},
        {Vector2(W / 2, H), Dir(0.f, 0.f, 1.f), "up"},
        {Vector2(3 * W / 4, H / 2), Dir(1.f, 0.f, 0.f), "right"},
        {Vector2(W / 4, H / 2), Dir(-1.f, 0.f, 0.f), "left"},
    };
    for (const auto& v : views) {
        expectDir(rayAt(*camera, 0.5f, v.film).direction, v.expected.x(), v.expected.y(), v.expected.z(),
                  v.what);
    }
    // Just below the bottom row the ray folds over the pole.
    const Dir folded = rayAt(*camera, 0.5f, Vector2(60.f, -0.3f)).direction;
    const Dir mirror = rayAt(*camera, 0.5f, Vector2(60.f + W / 2, 0.3f)).direction;
    expectDir(folded, mirror.x(), mirror.y(), mirror.z(), "fold");
    EXPECT_TRUE(camera->intersectsFrustum(0.5f, Pos(0.f, -9.f, 0.f), Pos(1.f, -8.f, 1.f)));

    Ray ray;
    Vector2 film;
    Float4 importance;
    camera->connectToPoint(importance, 0.5f, Pos(0.f, 5.f, 0.f), Vector2(0.5f, 0.5f), ray, film);
    EXPECT_NEAR(importance[0], 1.f / (2.f * PI * PI), 1e-6f);
    camera->connectToPoint(importance, 0.5f, Pos(0.f, 5.f, 4.f), Vector2(0.5f, 0.5f), ray, film);
    EXPECT_GT(importance[0], 1.f / (2.f * PI * PI));
    // At the camera centre no direction is seen.
    camera->connectToPoint(importance, 0.5f, Pos(0.f, 0.f, 0.f), Vector2(0.5f, 0.5f), ray, film);
    EXPECT_EQ(importance[0], 0.f);
    EXPECT_EQ(project(*camera, 0.5f, Pos(0.f, 0.f, 0.f)).x, INF);
}

TEST(CylindricalCamera, RowsImportanceAndFrustum) {
    constexpr int W = 360;
    constexpr int H = 100;
    CameraData data = panorama(CameraData::CYLINDRICAL, false);
    data.cylindricalHeight = 2.f;
    const AutoPtr<Abstract::Camera> camera = make(data, W, H);
    const float s = std::sqrt(0.5f);
    expectDir(rayAt(*camera, 0.5f, Vector2(W / 2, 0)).direction, 0.f, s, -s, "bottom row");
    expectDir(rayAt(*camera, 0.5f, Vector2(W / 2, H)).direction, 0.f, s, s, "top row");
    expectDir(rayAt(*camera, 0.5f, Vector2(W / 2, H / 2)).direction, 0.f, 1.f, 0.f, "middle row");

    Ray ray;
    Vector2 film;
    Float4 importance;
    camera->connectToPoint(importance, 0.5f, Pos(-3.f, 0.f, 0.f), Vector2(0.5f, 0.5f), ray, film);
    EXPECT_NEAR(importance[0], 1.f / (4.f * PI), 1e-6f);
    // Above the horizon a film area covers less solid angle: (1 + z^2)^(3/2) / (2 pi height).
    camera->connectToPoint(importance, 0.5f, Pos(-3.f, 0.f, 3.f), Vector2(0.5f, 0.5f), ray, film);
    EXPECT_NEAR(importance[0], std::pow(2.f, 1.5f) / (4.f * PI), 1e-5f);
    // Straight above the camera nothing projects.
    EXPECT_EQ(project(*camera, 0.5f, Pos(0.f, 0.f, 7.f)).x, INF);

    EXPECT_TRUE(camera->intersectsFrustum(0.5f, Pos(-1.f, -9.f, -1.f), Pos(1.f, -8.f, 1.f)));
    EXPECT_FALSE(camera->intersectsFrustum(0.5f, Pos(-1.f, 5.f, 20.f), Pos(1.f, 6.f, 22.f)));
    EXPECT_TRUE(camera->intersectsFrustum(0.5f, Pos(-1.f, 5.f, 4.f), Pos(1.f, 6.f, 22.f)));
    // Around the camera, or around the axis above it (seen from every azimuth).
    EXPECT_TRUE(camera->intersectsFrustum(0.5f, Pos(-1.f, -1.f, -1.f), Pos(1.f, 1.f, 1.f)));
    const Pixel narrow[2] = {Pixel(0, 0), Pixel(W / 8, H)};
    const AutoPtr<Abstract::Camera> part(createCamera(Pixel(W, H), narrow, data, false, nullptr));
    EXPECT_TRUE(part->intersectsFrustum(0.5f, Pos(-2.f, -2.f, 0.5f), Pos(2.f, 2.f, 0.9f)));
    EXPECT_FALSE(part->intersectsFrustum(0.5f, Pos(-1.f, 5.f, -0.1f), Pos(1.f, 6.f, 0.1f)));
}

TEST(VrCamera, EyesSitBesideEveryViewAndConverge) {
    constexpr int S = 2048;
    CameraData data = panorama(CameraData::SPHERICAL, false);
    data.vrEnabled = true;
    data.vrEyeSeparation = 6.3f;
    const AutoPtr<Abstract::Camera> camera = make(data, S, S);
    // Right eye below, left eye above; both look forward with parallel eyes.
    const CameraRay right = rayAt(*camera, 0.5f, Vector2(1024.f, 512.f));
    const CameraRay left = rayAt(*camera, 0.5f, Vector2(1024.f, 1536.f));
    expectDir(Dir(right.origin.asFloat4()), 3.15f, 0.f, 0.f, "right eye");
    expectDir(Dir(left.origin.asFloat4()), -3.15f, 0.f, 0.f, "left eye");
    expectDir(right.direction, 0.f, 1.f, 0.f, "right direction");
    expectDir(left.direction, 0.f, 1.f, 0.f, "left direction");
    // Row H / 2 belongs to the right eye (looking straight up); an odd height splits at its
    // integer half.
    EXPECT_GT(rayAt(*camera, 0.5f, Vector2(1024.f, 1024.f)).direction.z(), 0.999f);
    const AutoPtr<Abstract::Camera> odd = make(data, 64, 33);
    EXPECT_GT(rayAt(*odd, 0.5f, Vector2(32.f, 16.f)).direction.z(), 0.99f);
    EXPECT_LT(rayAt(*odd, 0.5f, Vector2(32.f, 16.01f)).direction.z(), -0.99f);

    // 60 degrees above the horizon the separation fades; straight up it is gone.
    const float v = 512.f * (1.f + 60.f / 90.f);
    const CameraRay high = rayAt(*camera, 0.5f, Vector2(1024.f, v));
    const float q = std::sin(60.f * PI / 180.f);
    const float a = 2.f * q - 1.f;
    EXPECT_NEAR(Dir(high.origin.asFloat4()).length(), 3.15f * std::sqrt(1.f - a * a * a * a), 2e-3f);
    EXPECT_LT(Dir(rayAt(*camera, 0.5f, Vector2(1024.f, 1024.f)).origin.asFloat4()).length(), 0.01f);

    // Converging eyes meet 100 along the centre ray; a front offset moves them forward.
    data.vrConvergenceDistance = 100.f;
    data.vrFrontOffset = 5.f;
    const AutoPtr<Abstract::Camera> converging = make(data, S, S);
    for (const float y : {512.f, 1536.f}) {
        const CameraRay eye = rayAt(*converging, 0.5f, Vector2(1024.f, y));
        EXPECT_NEAR(eye.origin.y(), 5.f, 1e-5f);
        const float s = (105.f - eye.origin.y()) / eye.direction.y();
        expectDir(Dir(eye.at(s).asFloat4()), 0.f, 105.f, 0.f, "meeting point", 1e-3f);
    }
    // The projection never leaves the right-eye half.
    for (const Pos& p : {Pos(0.f, 10.f, 40.f), Pos(3.f, -10.f, -40.f), Pos(0.f, 0.f, 50.f)}) {
        EXPECT_LE(project(*converging, 0.5f, p).y, float(S / 2)) << p.z();
    }
}

TEST(BakeTextureCamera, TexelsLookAtTheirSurfacePoint) {
    CameraData data = bakeSquare();
    const AutoPtr<Abstract::Camera> camera = make(data, 100, 100);
    EXPECT_FALSE(camera->hasInverseSquareFalloff());
    // Inside the square: the ray starts just in front of the surface and looks against its normal.
    const CameraRay ray = rayAt(*camera, 0.f, Vector2(50.f, 50.f));
    expectDir(ray.direction, 0.f, 1.f, 0.f, "direction");
    EXPECT_NEAR(ray.origin.y(), 2.f - (2.f * 1e-5f + 1e-6f), 1e-7f);
    EXPECT_EQ(ray.minT, 0.f);
    // A texel at a corner of the texture triangle lies just inside it.
    const CameraRay corner = rayAt(*camera, 0.f, Vector2(10.f, 10.f));
    EXPECT_GT(corner.origin.x(), -1.f);
    EXPECT_LT(corner.origin.x(), -0.999f);
    // Outside every island without padding: no ray.
    Float4 weight;
    const CameraRay none = rayAt(*camera, 0.f, Vector2(5.f, 50.f), &weight);
    EXPECT_EQ(weight[0] + weight[1] + weight[2] + weight[3], 0.f);
    EXPECT_TRUE(none.direction.hasFiniteXyz());

    // Padding 2 at 1024 x 512: 2 pixels across, 1 pixel up.
    data.bakePadding = 2.f;
    const AutoPtr<Abstract::Camera> padded = make(data, 1024, 512);
    rayAt(*padded, 0.f, Vector2(0.1f * 1024.f - 1.5f, 256.f), &weight);
    EXPECT_EQ(weight[0], 1.f);
    rayAt(*padded, 0.f, Vector2(0.1f * 1024.f - 3.f, 256.f), &weight);
    EXPECT_EQ(weight[0], 0.f);
    rayAt(*padded, 0.f, Vector2(512.f, 0.1f * 512.f - 0.9f), &weight);
    EXPECT_EQ(weight[0], 1.f);
    rayAt(*padded, 0.f, Vector2(512.f, 0.1f * 512.f - 1.5f), &weight);
    EXPECT_EQ(weight[0], 0.f);

    // No triangles: every texel without a ray.
    CameraData empty;
    empty.type = CameraData::BAKE_TEXTURE;
    rayAt(*make(empty, 16, 16), 0.f, Vector2(8.f, 8.f), &weight);
    EXPECT_EQ(weight[0], 0.f);
}

TEST(BakeTextureCamera, OverlapsTreeAndNormalsThatCancel) {
    // Many small islands: every texel finds its own triangle through the tree.
    CameraData data;
    data.type = CameraData::BAKE_TEXTURE;
    const int n = 40;
    data.bakeTriangles.reallocate(n * n, false);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float u = float(i) / float(n);
            const float v = float(j) / float(n);
            const float d = 0.8f / float(n);
            const Pos p(float(i), float(j), 0.f);
            data.bakeTriangles[i * n + j] =
                bakeTriangle(p, p + Dir(1.f, 0.f, 0.f), p + Dir(0.f, 1.f, 0.f), Vector2(u, v),
                             Vector2(u + d, v), Vector2(u, v + d), Dir(0.f, 0.f, 1.f));
        }
    }
    const AutoPtr<Abstract::Camera> camera = make(data, 400, 400);
    for (int i = 0; i < n; i += 7) {
        for (int j = 0; j < n; j += 5) {
            const CameraRay ray = rayAt(*camera, 0.f, Vector2(float(i) * 10.f + 2.f, float(j) * 10.f + 2.f));
            EXPECT_NEAR(ray.origin.x(), float(i) + 0.25f, 1e-3f) << i << " " << j;
            EXPECT_NEAR(ray.origin.y(), float(j) + 0.25f, 1e-3f) << i << " " << j;
            expectDir(ray.direction, 0.f, 0.f, -1.f, "down");
        }
    }

    // Corner normals that cancel where the texel lies: the face's own normal, never NaN.
    CameraData cancel;
    cancel.type = CameraData::BAKE_TEXTURE;
    BakeTriangle t =
        bakeTriangle(Pos(0.f, 0.f, 0.f), Pos(1.f, 0.f, 0.f), Pos(0.f, 1.f, 0.f), Vector2(0.f, 0.f),
                     Vector2(1.f, 0.f), Vector2(0.f, 1.f), Dir(0.f, 0.f, 1.f));
    t.normal1 = Dir(0.f, 0.f, -1.f);
    cancel.bakeTriangles = Array<BakeTriangle>{t};
    ASSERT_TRUE(cancel.isValid());
    const CameraRay ray = rayAt(*make(cancel, 100, 100), 0.f, Vector2(50.f, 25.f));
    EXPECT_TRUE(ray.direction.hasFiniteXyz());
    EXPECT_NEAR(std::fabs(ray.direction.z()), 1.f, 1e-6f);

    // The inner view of the default description looks along y: it needs an up other than y.
    CameraData front = bakeSquare();
    const Vector2 seen = project(*make(front, 64, 64), 0.5f, Pos(0.f, 5.f, 0.f));
    EXPECT_NEAR(seen.x, 32.f, 1e-3f);
    EXPECT_NEAR(seen.y, 32.f, 1e-3f);
    // A point the inner view sees is no texel's: light paths cannot connect to the bake camera.
    for (const Pos& p : {Pos(0.f, 5.f, 0.f), Pos(0.f, 2.f, 0.f)}) {
        Float4 importance(1.f, 1.f, 1.f, 1.f);
        Ray ray;
        Vector2 film;
        make(front, 64, 64)->connectToPoint(importance, 0.f, p, Vector2(0.5f, 0.5f), ray, film);
        EXPECT_EQ(importance[0] + importance[1] + importance[2] + importance[3], 0.f) << p.y();
        EXPECT_FALSE(std::isfinite(film.x)) << p.y();
    }
    front.target.setValue(Pos(0.f, 0.f, -4.f));
    EXPECT_TRUE(std::isfinite(project(*make(front, 64, 64), 0.5f, Pos(0.1f, 0.2f, -5.f)).x));
}

TEST(CameraModels, DescriptionsThatPassTheCheckGiveOnlyValidRays) {
    // Hostile parameters: either the description is refused, or every ray over and around the
    // film is finite with a unit direction and an ordered range.
    struct Case {
        const char* name;
        std::function<void(CameraData&)> change;
    };
    const Case cases[] = {
        {"orthographic of width 1e-30", [](CameraData& c) { c.orthoWidth.setValue(1e-30f); }},
        {"orthographic of width 1e30", [](CameraData& c) { c.orthoWidth.setValue(1e30f); }},
        {"roll almost along the view", [](CameraData& c) { c.sphericalRoll.setValue(Dir(0.f, 1.f, 1e-7f)); }},
        {"roll of length 1e-30",
         [](CameraData& c) {
             c.sphericalRoll.setValue(Dir(0.f, 0.f, 1e-30f));
             c.orthoRoll.setValue(Dir(0.f, 0.f, 1e-30f));
             c.cylindricalRoll.setValue(Dir(0.f, 0.f, 1e-30f));
         }},
        {"target 1e-30 from the origin", [](CameraData& c) { c.target.setValue(Pos(0.f, 1e-30f, 0.f)); }},
        {"cylinder height 1e30", [](CameraData& c) { c.cylindricalHeight = 1e30f; }},
        {"stereo: separation 1e30, converging at 1e-30",
         [](CameraData& c) {
             c.vrEnabled = true;
             c.vrEyeSeparation = 1e30f;
             c.vrConvergenceDistance = 1e-30f;
         }},
        {"stereo: no separation, converging at 1",
         [](CameraData& c) {
             c.vrEnabled = true;
             c.vrEyeSeparation = 0.f;
             c.vrConvergenceDistance = 1.f;
         }},
        {"stereo: NaN front offset",
         [](CameraData& c) {
             c.vrEnabled = true;
             c.vrFrontOffset = std::numeric_limits<float>::quiet_NaN();
         }},
        {"region of 1e-30", [](CameraData& c) { c.regionEnd = Vector2(1e-30f, 1e-30f); }},
        {"NaN maximum distance", [](CameraData& c) { c.maxT = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const std::uint8_t type :
         {CameraData::ORTHOGRAPHIC, CameraData::SPHERICAL, CameraData::CYLINDRICAL}) {
        for (const Case& c : cases) {
            CameraData data;
            data.type = type;
            c.change(data);
            if (!data.isValid()) {
                continue;
            }
            const AutoPtr<Abstract::Camera> camera = make(data, 64, 48);
            for (float x = -10.f; x <= 74.f; x += 3.5f) {
                for (float y = -10.f; y <= 58.f; y += 3.5f) {
                    const CameraRay ray = rayAt(*camera, 0.4f, Vector2(x, y));
                    ASSERT_TRUE(ray.origin.hasFiniteXyz()) << c.name << " type " << int(type);
                    ASSERT_NEAR(ray.direction.length(), 1.f, 1e-4f) << c.name << " type " << int(type);
                    ASSERT_TRUE(ray.minT <= ray.maxT) << c.name << " type " << int(type);
                }
            }
        }
    }
}

} // namespace
} // namespace Velmix
