// The substitute maps evaluated over core shading points through the plug-in's surface context:
// the Falloff stand-in against the host's own Falloff at the same points, the values the host's
// Falloff does not have, and the Particle Age stand-in's colours by the particle's age.

#include "base/common/Exception.h"
#include "core/api/CameraData.h"
#include "host/materials/ProceduralMaps.h"
#include "host/objects/Node.h"
#include "hostplugin/mapSubstitutions/FalloffSubstituteTex.h"
#include "hostplugin/mapSubstitutions/MapSubstitution.h"
#include "hostplugin/mapSubstitutions/ParticleAgeSubstituteTex.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/MaxShadeContext.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Host::AColor;
using Host::Color;
using Host::Point3;
using Testing::CorePoint;

/// A host map of one colour that counts its evaluations.
class ConstantMap : public Host::Texmap {
public:
    explicit ConstantMap(AColor c) : colour(c) {}
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e571002, 2); }
    AColor EvalColor(Host::ShadeContext&) override {
        ++evaluations;
        return colour;
    }
    Point3 EvalNormalPerturb(Host::ShadeContext&) override { return Point3(0.f, 0.f, 0.5f); }
    // The clone starts with its own count of 0.
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new ConstantMap(colour); }
    AColor colour;
    int evaluations = 0;
};

// Comparing the texts of two colours compares them to four decimals and shows all channels when a
// test fails. A negative zero prints with its sign and so differs from 0.
std::string text(const AColor& c) {
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%.4f %.4f %.4f %.4f", double(c.r), double(c.g), double(c.b), double(c.a));
    return buffer;
}

// Holds one shading point that the tests change in place; the helpers build their context from its
// current state. The instance matrix maps object (x, y, z) to world (4 - y, x, z), so object X
// runs along world Y.
class SubstituteMapsTest : public Testing::RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        node = new Host::INode();
        params.projType = Host::PROJ_PERSPECTIVE;
        params.devWidth = 100;
        params.devHeight = 50;
        data = new MaxInstanceData(node, 1, Float4(0.5f, 0.5f, 0.5f, 1.f), -1, node, Stack<NodeRenderInfo>());
        point.instanceData = data;
        // Turned a quarter about z, so that the object's axes are not the world's.
        point.instanceTm = AffineTm(0.f, -1.f, 0.f, 4.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f);
    }
    // The instance data is deleted through data and not through the point, whose pointer some
    // tests set to null. It goes before the node it was made with.
    void TearDown() override {
        delete data;
        node->DeleteThis();
        RendererFixture::TearDown();
    }
    // A new context for each call keeps an index of refraction that was set on one context from
    // reaching the next evaluation.
    AColor colourAt(Host::Texmap* map) {
        MaxShadeContext sc(point, nullptr, params);
        return map->EvalColor(sc);
    }
    float monoAt(Host::Texmap* map) {
        MaxShadeContext sc(point, nullptr, params);
        return map->EvalMono(sc);
    }
    // The raw blend value, before the mix curve, the colours and the output can hide an error in
    // it.
    float falloffAt(FalloffSubstituteTex* map) {
        MaxShadeContext sc(point, nullptr, params);
        return map->falloff(sc);
    }
    // Needed after creating a map or changing its parameters, because evaluation reads only what
    // the last Update stored.
    static void update(Host::Texmap* map) {
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
    }

    Host::INode* node = nullptr;
    RenderParams params;
    MaxInstanceData* data = nullptr;
    CorePoint point;
};

// The two colours differ in all three channels, so a wrong blend shows in each of them. The caller
// releases the map.
Host::FalloffTex* hostFalloff(int type, int direction) {
    auto* map = new Host::FalloffTex();
    Host::IParamBlock2* b = map->GetParamBlock(0);
    b->SetValue(Host::FalloffTex::COLOR1, 0, Color(0.9f, 0.2f, 0.1f));
    b->SetValue(Host::FalloffTex::COLOR2, 0, Color(0.1f, 0.3f, 0.8f));
    b->SetValue(Host::FalloffTex::TYPE, 0, type);
    b->SetValue(Host::FalloffTex::DIRECTION, 0, direction);
    b->SetValue(Host::FalloffTex::IOR, 0, 1.5f);
    return map;
}

TEST_F(SubstituteMapsTest, FalloffStandInShadesAsTheHostFalloffForEveryTypeAndDirectionTheHostHas) {
    // All have unit length, for example 0.48² + 0.36² + 0.8² = 1. The last two point away from the
    // viewer, which covers back faces.
    const Dir normals[] = {Dir(0.f, 0.f, 1.f), Dir(0.6f, 0.f, 0.8f), Dir(0.f, 0.8f, 0.6f), Dir(1.f, 0.f, 0.f),
                           Dir(0.48f, 0.36f, -0.8f), Dir(0.f, 0.f, -1.f)};
    struct Variant {
        const char* name;
        std::function<void(Host::FalloffTex&)> change;
    };
    const Variant variants[] = {
        {"plain", [](Host::FalloffTex&) {}},
        {"mix curve",
         [](Host::FalloffTex& m) {
             Host::CurvePoint a, b, c;
             b.p = Host::Point2(0.5f, 0.8f);
             c.p = Host::Point2(1.f, 1.f);
             m.GetCurve()->SetPoints({a, b, c});
         }},
        {"map 1 on, map 2 off",
         [](Host::FalloffTex& m) {
             // Map 2 is set but switched off: its yellow must not appear, and colour 2 is used
             // instead. The conversion hands both maps to the substitute as the same objects.
             m.SetSubTexmap(0, new ConstantMap(AColor(0.2f, 0.7f, 0.4f, 1.f)));
             m.SetSubTexmap(1, new ConstantMap(AColor(1.f, 1.f, 0.f, 1.f)));
             m.GetParamBlock(0)->SetValue(Host::FalloffTex::MAP2_ON, 0, 0);
         }},
    };
    int compared = 0;
    for (const Variant& variant : variants) {
        // Distance blend and shadow / light are not compared with the host here; the next test
        // checks them against fixed values.
        for (int type : {Host::FALLOFF_TOWARDS_AWAY, Host::FALLOFF_PERPENDICULAR_PARALLEL, Host::FALLOFF_FRESNEL}) {
            // Directions 4 to 6 are the object's axes and 7 to 9 the world's. The camera axes and
            // the object direction are left to the next test.
            for (int direction : {0, 4, 5, 6, 7, 8, 9}) {
                Host::FalloffTex* host = hostFalloff(type, direction);
                // The change has to come before convertMap, which copies the parameters and the
                // curve once; a later change to the host map would not reach the substitute.
                variant.change(*host);
                Host::Texmap* substitute = convertMap(host);
                ASSERT_NE(substitute, nullptr);
                ASSERT_EQ(substitute->ClassID(), FalloffSubstituteTex::CLASS_ID);
                update(host);
                update(substitute);
                for (const Dir& n : normals) {
                    point.shadingNormal = n;
                    const std::string where = std::string(variant.name) + ", type " + std::to_string(type) +
                                              ", direction " + std::to_string(direction) + ", normal " +
                                              std::to_string(n.x()) + " " + std::to_string(n.y()) + " " +
                                              std::to_string(n.z());
                    const AColor expected = colourAt(host);
                    const AColor got = colourAt(substitute);
                    EXPECT_NEAR(got.r, expected.r, 1e-5f) << where;
                    EXPECT_NEAR(got.g, expected.g, 1e-5f) << where;
                    EXPECT_NEAR(got.b, expected.b, 1e-5f) << where;
                    // The mono value is the mean of the three channels: colour 1 alone gives (0.9
                    // + 0.2 + 0.1) / 3 = 0.4.
                    EXPECT_NEAR(monoAt(substitute), (expected.r + expected.g + expected.b) / 3.f, 1e-5f) << where;
                    ++compared;
                }
                substitute->MaybeAutoDelete();
                host->MaybeAutoDelete();
            }
        }
    }
    // 378 comparisons in all; the count fails if a list above is shortened without notice.
    EXPECT_EQ(compared, 3 * 3 * 7 * 6);
}

TEST_F(SubstituteMapsTest, FalloffStandInValuesOfDistancesObjectsCameraAxesAndContexts) {
    using F = FalloffSubstituteTex;
    // The camera looks along world y with z up, so its X axis is world x and its Y axis world z.
    CameraData camera;
    camera.type = CameraData::PERSPECTIVE;
    camera.origin = AnimatedType<Pos>(Pos(0.f, -10.f, 0.f));
    camera.target = AnimatedType<Pos>(Pos(0.f, 0.f, 0.f));
    camera.yVect = AnimatedType<Dir>(Dir(0.f, 0.f, 1.f));
    // One row of the table: setup changes a fresh map's parameters, the point and the render
    // parameters, and f is the blend value expected before the mix curve.
    struct Case {
        const char* name;
        std::function<void(Host::IParamBlock2&, CorePoint&, RenderParams&)> setup;
        float f;
    };
    // Puts the point d units from the camera. The expected value is 1 - (d - near) / (far - near),
    // limited to 0 to 1 unless extrapolated: for 10 to 20, a distance of 15 gives 0.5, and 25
    // gives -0.5, which becomes 0 without extrapolation.
    auto distance = [](float nearD, float farD, bool extrapolate, float d) {
        return [=](Host::IParamBlock2& b, CorePoint& p, RenderParams&) {
            b.SetValue(F::TYPE, 0, Host::FALLOFF_DISTANCE_BLEND);
            b.SetValue(F::NEAR_DISTANCE, 0, nearD);
            b.SetValue(F::FAR_DISTANCE, 0, farD);
            b.SetValue(F::EXTRAPOLATE, 0, extrapolate ? 1 : 0);
            p.cameraPosition = Pos(0.f, 0.f, 0.f);
            p.position = Pos(0.f, 0.f, -d);
        };
    };
    const Case cases[] = {
        {"towards / away, facing the camera", [](auto& b, auto& p, auto&) {
             // Towards / away maps the cosine c between the normal and the direction to the viewer
             // to (1 + c) / 2: 1 when facing, 0.5 when edge on. Perpendicular / parallel, the
             // map's default type, gives 1 - |c| instead.
             b.SetValue(F::TYPE, 0, Host::FALLOFF_TOWARDS_AWAY);
             p.shadingNormal = Dir(0.f, 0.f, 1.f);
         }, 1.f},
        {"towards / away, edge on", [](auto& b, auto& p, auto&) {
             b.SetValue(F::TYPE, 0, Host::FALLOFF_TOWARDS_AWAY);
             p.shadingNormal = Dir(1.f, 0.f, 0.f);
         }, 0.5f},
        {"perpendicular / parallel, facing", [](auto&, auto& p, auto&) { p.shadingNormal = Dir(0.f, 0.f, 1.f); }, 0.f},
        {"perpendicular / parallel, edge on", [](auto&, auto& p, auto&) { p.shadingNormal = Dir(1.f, 0.f, 0.f); }, 1.f},
        {"distance 5 of 10 to 20", distance(10.f, 20.f, false, 5.f), 1.f},
        {"distance 15 of 10 to 20", distance(10.f, 20.f, false, 15.f), 0.5f},
        {"distance 25 of 10 to 20", distance(10.f, 20.f, false, 25.f), 0.f},
        {"distance 25 of 10 to 20, extrapolated", distance(10.f, 20.f, true, 25.f), -0.5f},
        {"distance, near = far, extrapolated", distance(10.f, 10.f, true, 5.f), 10000.f},
        {"distance, near = far, inside", distance(10.f, 10.f, false, 10.f), 1.f},
        {"distance, near = far, beyond", distance(10.f, 10.f, false, 15.f), 0.f},
        {"local axis without a node", [&](auto& b, auto& p, auto& r) {
             // Called first for the type and the range, since it also sets the position that later
             // cases overwrite. The point lies at 0 on the axis, which would give 1 by distance;
             // without a node the answer is 0.5.
             distance(0.f, 100.f, false, 0.f)(b, p, r);
             b.SetValue(F::DIRECTION, 0, 5);
             p.instanceData = nullptr;
             r.sceneRoot = nullptr;
         }, 0.5f},
        {"world axis without a node", [&](auto& b, auto& p, auto& r) {
             distance(0.f, 100.f, false, 0.f)(b, p, r);
             b.SetValue(F::DIRECTION, 0, 9);
             p.instanceData = nullptr;
             r.sceneRoot = nullptr;
         }, 0.5f},
        {"local X: the point in object space", [&](auto& b, auto& p, auto& r) {
             // The expected value is 1 - 30 / 100 = 0.7. Taking the world x of 4 by mistake would
             // give 0.96.
             distance(0.f, 100.f, false, 0.f)(b, p, r);
             b.SetValue(F::DIRECTION, 0, 4);
             // Object x of world (4, 30, 0) under the quarter turn about z, moved by 4 in x: 30.
             p.position = Pos(4.f, 30.f, 0.f);
         }, 0.7f},
        {"world Y: the point's y", [&](auto& b, auto& p, auto& r) {
             // The same point as before, but read without the object's transform: world y is 30,
             // while its object y is 0 and would give 1.
             distance(0.f, 100.f, false, 0.f)(b, p, r);
             b.SetValue(F::DIRECTION, 0, 8);
             p.position = Pos(4.f, 30.f, 0.f);
         }, 0.7f},
        {"object without a node: distance to the origin", [&](auto& b, auto& p, auto& r) {
             // The point is 40 from the origin, hence 1 - 40 / 100 = 0.6.
             distance(0.f, 100.f, false, 0.f)(b, p, r);
             b.SetValue(F::DIRECTION, 0, Host::FALLOFF_OBJECT);
             p.position = Pos(0.f, 0.f, -40.f);
         }, 0.6f},
        {"object without a node: perpendicular to the origin", [&](auto& b, auto& p, auto&) {
             // The direction from the point to the origin is +z, whose cosine with the normal is
             // 0.8, hence 1 - 0.8 = 0.2.
             b.SetValue(F::DIRECTION, 0, Host::FALLOFF_OBJECT);
             p.position = Pos(0.f, 0.f, -40.f);
             p.shadingNormal = Dir(0.6f, 0.f, 0.8f);
         }, 0.2f},
        {"camera X axis: right of the camera", [&](auto& b, auto& p, auto& r) {
             // The point is 3 to the right of the camera, so 1 - 3 / 10 = 0.7; its depth of 15
             // plays no part.
             distance(0.f, 10.f, false, 0.f)(b, p, r);
             b.SetValue(F::DIRECTION, 0, Host::FALLOFF_VIEW_X);
             p.camera = &camera;
             p.position = Pos(3.f, 5.f, 7.f);
         }, 0.7f},
        {"camera Y axis: above the camera", [&](auto& b, auto& p, auto& r) {
             // The height above the camera is the world z of 7, hence 1 - 7 / 10 = 0.3.
             distance(0.f, 10.f, false, 0.f)(b, p, r);
             b.SetValue(F::DIRECTION, 0, Host::FALLOFF_VIEW_Y);
             p.camera = &camera;
             p.position = Pos(3.f, 5.f, 7.f);
         }, 0.3f},
        {"camera X axis: the normal's x", [&](auto& b, auto& p, auto&) {
             // Here the normal is measured against the axis itself: (1 - 0.6) / 2 = 0.2.
             b.SetValue(F::TYPE, 0, Host::FALLOFF_TOWARDS_AWAY);
             b.SetValue(F::DIRECTION, 0, Host::FALLOFF_VIEW_X);
             p.shadingNormal = Dir(0.6f, 0.f, 0.8f);
         }, 0.2f},
        {"Fresnel of ior 1 at a slant", [](auto& b, auto& p, auto&) {
             // Equal indices on both sides reflect nothing at any angle. The slanted normal makes
             // sure that this does not hold only head on.
             b.SetValue(F::TYPE, 0, Host::FALLOFF_FRESNEL);
             b.SetValue(F::IOR, 0, 1.f);
             p.shadingNormal = Dir(0.6f, 0.f, 0.8f);
         }, 0.f},
        {"Fresnel of the material's ior without the override", [](auto& b, auto& p, auto&) {
             // Head on, the reflectance is ((1.5 - 1) / (1.5 + 1))² = 0.04, taken from the point's
             // index because the override is off.
             b.SetValue(F::TYPE, 0, Host::FALLOFF_FRESNEL);
             b.SetValue(F::IOR_OVERRIDE, 0, 0);
             p.ior = 1.5f;
             p.shadingNormal = Dir(0.f, 0.f, 1.f);
         }, 0.04f},
        {"shadow / light: no lights reach the contexts", [](auto& b, auto&, auto&) {
             b.SetValue(F::TYPE, 0, Host::FALLOFF_SHADOW_LIGHT);
         }, 0.f},
    };
    for (const Case& c : cases) {
        // The setups change the shared point and the scene root, so both are put back after the
        // case; another render parameter changed by a new case would need the same.
        CorePoint saved = point;
        Host::INode* savedRoot = params.sceneRoot;
        auto* map = new FalloffSubstituteTex();
        c.setup(*map->pblock, point, params);
        update(map);
        // Floats near 10000 are about 0.001 apart, so for the extrapolated case with near = far
        // this tolerance demands the exact value.
        EXPECT_NEAR(falloffAt(map), c.f, 1e-4f) << c.name;
        map->MaybeAutoDelete();
        point = saved;
        params.sceneRoot = savedRoot;
    }

    // A node parameter places the object direction's centre.
    Host::INode* centre = new Host::INode();
    // The centre at z = 10 and the point at z = -30 are 40 apart, hence 0.6; measured from the
    // origin it would be 0.7.
    centre->SetNodeTM(0, Host::Matrix3::Translation(Point3(0.f, 0.f, 10.f)));
    auto* map = new FalloffSubstituteTex();
    distance(0.f, 100.f, false, 0.f)(*map->pblock, point, params);
    map->pblock->SetValue(F::DIRECTION, 0, Host::FALLOFF_OBJECT);
    map->pblock->SetValue(F::NODE, 0, centre);
    point.position = Pos(0.f, 0.f, -30.f);
    update(map);
    EXPECT_NEAR(falloffAt(map), 0.6f, 1e-5f);
    // The map goes first, as its parameter block still refers to the node.
    map->MaybeAutoDelete();
    centre->DeleteThis();

    // A map that set the context's ior before changes the Fresnel of the material's ior.
    map = new FalloffSubstituteTex();
    map->pblock->SetValue(F::TYPE, 0, Host::FALLOFF_FRESNEL);
    map->pblock->SetValue(F::IOR_OVERRIDE, 0, 0);
    point.shadingNormal = Dir(0.f, 0.f, 1.f);
    update(map);
    {
        MaxShadeContext sc(point, nullptr, params);
        // Index 3 gives ((3 - 1) / (3 + 1))² = 0.25 head on, so the value set on the context wins
        // over the point's own.
        sc.SetIOR(3.f);
        EXPECT_NEAR(map->falloff(sc), 0.25f, 1e-5f);
        // The background context has no surface.
        MaxBgShadeContext background(point, nullptr, params);
        EXPECT_EQ(map->falloff(background), 0.f);
    }

    // Map 1 by half its amount: colour 1 is the mean of the colour and the map's colour.
    map->pblock->SetValue(F::TYPE, 0, Host::FALLOFF_PERPENDICULAR_PARALLEL);
    // The normal still faces the camera, so the blend value is 0 and colour 1 alone is seen: half
    // of red plus half of the map's blue.
    map->pblock->SetValue(F::COLOR1, 0, Color(1.f, 0.f, 0.f));
    map->pblock->SetValue(F::MAP1_AMOUNT, 0, 50.f);
    map->SetSubTexmap(0, new ConstantMap(AColor(0.f, 0.f, 1.f, 1.f)));
    update(map);
    EXPECT_EQ(text(colourAt(map)), text(AColor(0.5f, 0.f, 0.5f, 1.f)));
    map->MaybeAutoDelete();
}

TEST_F(SubstituteMapsTest, FalloffConversionCopiesValuesAndAnimationSharesSubMapsAndCopiesTheCurve) {
    Host::FalloffTex* host = hostFalloff(Host::FALLOFF_FRESNEL, 7);
    // With animate mode on, setting a value at 960 also leaves a key at 0 holding the old colour.
    // It is switched off at once so that later settings make no keys.
    Host::SetAnimateMode(true);
    host->GetParamBlock(0)->SetValue(Host::FalloffTex::COLOR1, 960, Color(0.1f, 0.2f, 0.9f));
    Host::SetAnimateMode(false);
    auto* sub = new ConstantMap(AColor(0.3f, 0.3f, 0.3f, 1.f));
    host->SetSubTexmap(1, sub);
    Host::CurvePoint a, b;
    b.p = Host::Point2(1.f, 0.5f);
    host->GetCurve()->SetPoints({a, b});
    auto* substitute = static_cast<FalloffSubstituteTex*>(convertMap(host));
    Host::IParamBlock2* block = substitute->pblock;
    EXPECT_EQ(block->GetInt(FalloffSubstituteTex::TYPE), Host::FALLOFF_FRESNEL);
    EXPECT_EQ(block->GetInt(FalloffSubstituteTex::DIRECTION), 7);
    EXPECT_EQ(block->GetFloat(FalloffSubstituteTex::IOR), 1.5f);
    EXPECT_EQ(block->KeyTimes(FalloffSubstituteTex::COLOR1), (std::vector<Host::TimeValue>{0, 960}));
    // Blue runs from 0.1 at time 0 to 0.9 at 960, so halfway it is 0.5. This shows that the keys
    // were converted and not just the current value.
    EXPECT_NEAR(block->GetColor(FalloffSubstituteTex::COLOR1, 480).b, 0.5f, 1e-6f);
    // Parameters the host map lacks keep the host's defaults.
    EXPECT_EQ(block->GetFloat(FalloffSubstituteTex::MAP2_AMOUNT), 100.f);
    EXPECT_EQ(block->GetFloat(FalloffSubstituteTex::FAR_DISTANCE), 100.f);
    EXPECT_EQ(substitute->GetSubTexmap(1), sub);
    EXPECT_EQ(substitute->GetSubTexmap(0), nullptr);
    // The curve is a copy of the host map's, the output the stand-in's own.
    ASSERT_NE(substitute->curve(), nullptr);
    EXPECT_NE(substitute->curve(), static_cast<Host::ICurveCtl*>(host->GetCurve()));
    // The host curve ends at 0.5 for input 1, so this value can only come from the copied curve.
    EXPECT_EQ(substitute->curve()->GetControlCurve(0)->GetValue(0, 1.f), 0.5f);
    EXPECT_NE(substitute->output(), nullptr);
    // The references are the parameter block, the output and the curve, numbered 0 to 2; asking
    // for number 3 throws.
    EXPECT_EQ(substitute->NumRefs(), 3);
    EXPECT_EQ(substitute->SubAnimName(2), u"Curve");
    EXPECT_THROW(substitute->GetReference(3), Exception);
    // After the host map is gone, the shared sub-map lives on through the substitute's reference.
    host->MaybeAutoDelete();
    EXPECT_TRUE(Host::IsLiveTarget(sub));

    // A clone is ready to evaluate without an update of its own.
    update(substitute);
    point.shadingNormal = Dir(0.f, 0.f, 1.f);
    const std::string expected = text(colourAt(substitute));
    // The clone is evaluated without calling update, which works because copyCache has already
    // filled its state. Unlike a conversion, cloning copies the sub-map too.
    auto* clone = static_cast<FalloffSubstituteTex*>(Host::CloneRefHierarchy(substitute));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(text(colourAt(clone)), expected);
    EXPECT_EQ(clone->GetSubTexmap(1) == sub, false);
    clone->MaybeAutoDelete();
    substitute->MaybeAutoDelete();
}

TEST_F(SubstituteMapsTest, ParticleAgeStandInBlendsByTheParticlesRelativeAge) {
    auto* host = new Host::ParticleAgeTex();
    Host::IParamBlock2* b = host->GetParamBlock(0);
    // Pure red, green and blue let each channel show the weight of its colour directly.
    b->SetValue(Host::ParticleAgeTex::COLOR1, 0, Color(1.f, 0.f, 0.f));
    b->SetValue(Host::ParticleAgeTex::COLOR2, 0, Color(0.f, 1.f, 0.f));
    b->SetValue(Host::ParticleAgeTex::COLOR3, 0, Color(0.f, 0.f, 1.f));
    auto* substitute = static_cast<ParticleAgeSubstituteTex*>(convertMap(host));
    // Released before any evaluation: the substitute needs nothing more from the host map.
    host->MaybeAutoDelete();
    ASSERT_EQ(substitute->ClassID(), ParticleAgeSubstituteTex::CLASS_ID);
    update(substitute);
    struct Case {
        Host::TimeValue age;
        Host::TimeValue lifeSpan;
        AColor expected;
    };
    // The ages keep their defaults of 0, 50 and 100 percent. For 3600 of 4800 the relative age is
    // 0.75, halfway from 0.5 to 1, so green and blue get half each.
    const Case cases[] = {
        {1200, 4800, AColor(0.5f, 0.5f, 0.f, 1.f)},   // a quarter of its life
        {3600, 4800, AColor(0.f, 0.5f, 0.5f, 1.f)},   // three quarters
        {4800, 4800, AColor(0.f, 0.f, 1.f, 1.f)},     // its end
        {9600, 4800, AColor(0.f, 0.f, 1.f, 1.f)},     // past its end
        {0, 0, AColor(1.f, 0.f, 0.f, 1.f)},           // not a particle, though age 1 is 0
        {160, 0, AColor(0.f, 0.f, 1.f, 1.f)},         // no life span: already old
        {-480, 4800, AColor(1.f, 0.f, 0.f, 1.f)},     // born later: age 0
        {480, -1, AColor(1.f, 0.f, 0.f, 1.f)},        // a negative life span: age 0
    };
    for (const Case& c : cases) {
        // The point refers to this same instance data, so a change here reaches the next context
        // without rebuilding anything.
        data->particleAge = c.age;
        data->particleLifeSpan = c.lifeSpan;
        EXPECT_EQ(text(colourAt(substitute)), text(c.expected)) << c.age << " of " << c.lifeSpan;
    }
    // Without instance data colour 1; a background context opaque black; no bump ever.
    point.instanceData = nullptr;
    EXPECT_EQ(text(colourAt(substitute)), text(AColor(1.f, 0.f, 0.f, 1.f)));
    point.instanceData = data;
    {
        MaxBgShadeContext background(point, nullptr, params);
        EXPECT_EQ(text(substitute->EvalColor(background)), text(AColor(0.f, 0.f, 0.f, 1.f)));
        MaxShadeContext sc(point, nullptr, params);
        EXPECT_EQ(substitute->EvalNormalPerturb(sc), Point3(0.f, 0.f, 0.f));
    }

    // Maps stand in for their colours when switched on, and only the maps of the blend are asked.
    auto* young = new ConstantMap(AColor(0.2f, 0.2f, 0.2f, 0.5f));
    auto* middle = new ConstantMap(AColor(0.4f, 0.4f, 0.4f, 1.f));
    auto* old = new ConstantMap(AColor(0.6f, 0.6f, 0.6f, 1.f));
    substitute->SetSubTexmap(0, young);
    substitute->SetSubTexmap(1, middle);
    substitute->SetSubTexmap(2, old);
    // Age 1 becomes 0.2, which opens a range below it where colour 1 stands alone; 480 of 4800
    // gives 0.1 and falls into it. The map's alpha of 0.5 must come out as 1.
    substitute->pblock->SetValue(ParticleAgeSubstituteTex::AGE1, 0, 20.f);
    // With map 2 off, the second colour is plain green again although the slot is filled.
    substitute->pblock->SetValue(ParticleAgeSubstituteTex::MAP2_ON, 0, 0);
    update(substitute);
    data->particleAge = 480;
    data->particleLifeSpan = 4800;
    EXPECT_EQ(text(colourAt(substitute)), text(AColor(0.2f, 0.2f, 0.2f, 1.f)));
    EXPECT_EQ(young->evaluations, 1);
    EXPECT_EQ(middle->evaluations + old->evaluations, 0);
    // At 0.75 green and the old map's 0.6 grey are mixed half and half: (0.3, 0.8, 0.3). Map 2 is
    // still not evaluated.
    data->particleAge = 3600;
    EXPECT_EQ(text(colourAt(substitute)), text(AColor(0.3f, 0.8f, 0.3f, 1.f)));
    EXPECT_EQ(middle->evaluations, 0);

    // Ages out of order skip the blends between them; a negative age with ages 1 and 2 at 0 gets
    // colour 2.
    substitute->pblock->SetValue(ParticleAgeSubstituteTex::AGE1, 0, 0.f);
    substitute->pblock->SetValue(ParticleAgeSubstituteTex::AGE2, 0, 0.f);
    update(substitute);
    // The negative age counts as 0, which is not below ages 1 and 2, both 0 now. The blend from
    // colour 2 to colour 3 is chosen with weight 0, which is colour 2 itself.
    data->particleAge = -1;
    EXPECT_EQ(text(colourAt(substitute)), text(AColor(0.f, 1.f, 0.f, 1.f)));

    // The output filters the colour; a clone answers at once.
    static_cast<Host::StdTexoutGen*>(substitute->output())->SetOutputLevel(0, 0.5f);
    update(substitute);
    EXPECT_EQ(text(colourAt(substitute)), text(AColor(0.f, 0.5f, 0.f, 1.f)));
    auto* clone = static_cast<Host::Texmap*>(Host::CloneRefHierarchy(substitute));
    EXPECT_EQ(text(colourAt(clone)), text(AColor(0.f, 0.5f, 0.f, 1.f)));
    clone->MaybeAutoDelete();
    substitute->MaybeAutoDelete();
}

} // namespace
} // namespace Velmix
