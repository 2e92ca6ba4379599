// The layer's procedural and compositing maps: values at shading points per map (the noises'
// values are checked against the core's in the renderer plug-in's export tests), and the maps
// (with their coordinates, outputs, sub-maps and curves) surviving a scene file and a clone.

#include "host/app/Interface.h"
#include "host/materials/ProceduralMaps.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"

#include <cmath>
#include <functional>

namespace Velmix::Host {
namespace {

using namespace Testing;

// Writes at time 0 through the parameter block. The ID must come from the map's own class, since
// the same name has a different number in each: COLOR2 is 5 in MixTex, 1 in NoiseTex and 4 in
// FalloffTex.
void setColor(Texmap* map, ParamID id, float r, float g, float b) {
    map->GetParamBlock(0)->SetValue(id, 0, Color(r, g, b));
}

// One row of the value table: make builds a fresh map that the loop releases, place changes only
// the fields of the shading point that the case depends on.
struct ValueCase {
    const char* name;
    std::function<Texmap*()> make;
    std::function<void(TestShadeContext&)> place;
    AColor expected;
};

void expectNear(const AColor& got, const AColor& expected, float tolerance) {
    EXPECT_NEAR(got.r, expected.r, tolerance);
    EXPECT_NEAR(got.g, expected.g, tolerance);
    EXPECT_NEAR(got.b, expected.b, tolerance);
    EXPECT_NEAR(got.a, expected.a, tolerance);
}

Texmap* twoColours(Texmap* map, ParamID first, ParamID second) {
    setColor(map, first, 1, 0, 0);
    setColor(map, second, 0, 0, 1);
    return map;
}

class ProceduralMapsTest : public HostFixture {
public:
    // The scene is reset between saving and loading, so what a test reads afterwards comes from
    // the file. Tests fetch their maps again from the host after this call.
    void saveAndReopen() {
        const MSTR path = toHost((folder / "maps.vxs").genericStr());
        ASSERT_TRUE(host->SaveToFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
        host->resetScene();
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    }
};

TEST_F(ProceduralMapsTest, MapsGiveTheirValuesAtShadingPoints) {
    // The point is captured by value because the returned function is stored in the table and runs
    // long after this call has ended.
    const auto at = [](Point3 uvw) { return [uvw](TestShadeContext& sc) { sc.uvw = uvw; }; };
    const auto facing = [](Point3 normal) { return [normal](TestShadeContext& sc) { sc.normal = normal; }; };
    const std::vector<ValueCase> cases = {
        {"Mix by amount",
         [] {
             auto* m = twoColours(new MixTex(), MixTex::COLOR1, MixTex::COLOR2);
             // The amount is the weight of the second colour: 0.75 red and 0.25 blue.
             m->GetParamBlock(0)->SetValue(MixTex::MIX_AMOUNT, 0, 0.25f);
             return m;
         },
         at(Point3()), {0.75f, 0, 0.25f, 1}},
        {"Mix by its mask, not the amount",
         [] {
             auto* m = twoColours(new MixTex(), MixTex::COLOR1, MixTex::COLOR2);
             m->GetParamBlock(0)->SetValue(MixTex::MIX_AMOUNT, 0, 0.9f);
             // Sub-map 2 is the mask, after the two colour maps. The default gradient gives 0.75
             // at V 0.25, hence 0.25 red and 0.75 blue; the amount of 0.9 would have given 0.1 and
             // 0.9.
             m->SetSubTexmap(2, new GradientTex());
             return m;
         },
         at(Point3(0.5f, 0.25f, 0)), {0.25f, 0, 0.75f, 1}},
        {"Mix with its mask switched off",
         [] {
             auto* m = twoColours(new MixTex(), MixTex::COLOR1, MixTex::COLOR2);
             m->GetParamBlock(0)->SetValue(MixTex::MIX_AMOUNT, 0, 1.f);
             m->SetSubTexmap(2, new GradientTex());
             // The mask stays set and only its switch goes off, so the amount of 1 must answer
             // with pure blue. A mask still in use would give 0.75 blue.
             m->GetParamBlock(0)->SetValue(MixTex::MASK_ON, 0, 0);
             return m;
         },
         at(Point3(0.5f, 0.25f, 0)), {0, 0, 1, 1}},
        {"Noise on a lattice point is half way",
         [] { return twoColours(new NoiseTex(), NoiseTex::COLOR1, NoiseTex::COLOR2); },
         [](TestShadeContext& sc) { sc.position = Point3(25.f, 50.f, -75.f); }, {0.5f, 0, 0.5f, 1}},
        {"Noise thresholds clamp",
         [] {
             auto* m = twoColours(new NoiseTex(), NoiseTex::COLOR1, NoiseTex::COLOR2);
             // The noise is 0.5 at this point, as in the case before. Remapped it is (0.5 - 0.6) /
             // 0.3, about -0.33, which clamps to 0 and leaves colour 1 alone.
             m->GetParamBlock(0)->SetValue(NoiseTex::THRESHOLD_LOW, 0, 0.6f);
             m->GetParamBlock(0)->SetValue(NoiseTex::THRESHOLD_HIGH, 0, 0.9f);
             return m;
         },
         [](TestShadeContext& sc) { sc.position = Point3(25.f, 50.f, -75.f); }, {1, 0, 0, 1}},
        {"Falloff facing the view", [] { return twoColours(new FalloffTex(), FalloffTex::COLOR1, FalloffTex::COLOR2); },
         facing(Point3(0, 0, 1)), {1, 0, 0, 1}},
        {"Falloff side on", [] { return twoColours(new FalloffTex(), FalloffTex::COLOR1, FalloffTex::COLOR2); },
         facing(Point3(1, 0, 0)), {0, 0, 1, 1}},
        {"Falloff towards / away facing the view",
         [] {
             auto* m = twoColours(new FalloffTex(), FalloffTex::COLOR1, FalloffTex::COLOR2);
             // Facing the view gives colour 2 here, the reverse of the default type: the view
             // direction runs against the normal, so cos is -1 and (1 + cos) / 2 leaves nothing of
             // colour 1.
             m->GetParamBlock(0)->SetValue(FalloffTex::TYPE, 0, FALLOFF_TOWARDS_AWAY);
             return m;
         },
         facing(Point3(0, 0, 1)), {0, 0, 1, 1}},
        {"Falloff through its mix curve",
         [] {
             auto* m = static_cast<FalloffTex*>(twoColours(new FalloffTex(), FalloffTex::COLOR1, FalloffTex::COLOR2));
             CurvePoint a, b, c;
             // The middle point lies off the straight line on purpose: the default curve would
             // return 0.4 for 0.4, while this one gives 0.4 / 0.5 * 0.9 = 0.72. Point a keeps its
             // default place at the origin, so x ascends as SetPoints requires.
             b.p = Point2(0.5f, 0.9f);
             c.p = Point2(1.f, 1.f);
             m->GetCurve()->SetPoints({a, b, c});
             return m;
         },
         // |cos| 0.6: the curve at 0.4 is 0.72, so 0.28 of the front colour.
         facing(Point3(0.8f, 0, 0.6f)), {0.28f, 0, 0.72f, 1}},
        {"Falloff Fresnel at normal incidence",
         [] {
             auto* m = twoColours(new FalloffTex(), FalloffTex::COLOR1, FalloffTex::COLOR2);
             m->GetParamBlock(0)->SetValue(FalloffTex::TYPE, 0, FALLOFF_FRESNEL);
             // At normal incidence the reflectance is ((1.5 - 1) / (1.5 + 1))^2 = 0.04, which is
             // the share of colour 2.
             m->GetParamBlock(0)->SetValue(FalloffTex::IOR, 0, 1.5f);
             return m;
         },
         facing(Point3(0, 0, 1)), {0.96f, 0, 0.04f, 1}},
        {"Gradient below its middle",
         [] { return twoColours(new GradientTex(), GradientTex::COLOR1, GradientTex::COLOR3); },
         at(Point3(0.3f, 0.25f, 0)), {0.25f, 0.25f, 0.75f, 1}},
        {"Gradient above its middle",
         [] { return twoColours(new GradientTex(), GradientTex::COLOR1, GradientTex::COLOR3); },
         at(Point3(0.3f, 0.75f, 0)), {0.75f, 0.25f, 0.25f, 1}},
        {"RGB Multiply",
         [] {
             auto* m = new RgbMultTex();
             // In each channel one factor is 1, so the product shows the other factor unchanged.
             setColor(m, RgbMultTex::COLOR1, 0.5f, 1, 1);
             setColor(m, RgbMultTex::COLOR2, 1, 0.5f, 0.25f);
             return m;
         },
         at(Point3()), {0.5f, 0.5f, 0.25f, 1}},
        {"Vertex Color of channel 1",
         [] {
             auto* m = new VertexColorTex();
             m->GetParamBlock(0)->SetValue(VertexColorTex::MAP_CHANNEL, 0, 1);
             return m;
         },
         at(Point3(0.1f, 0.2f, 0.3f)), {0.1f, 0.2f, 0.3f, 1}},
        {"Output inverts its map",
         [] {
             auto* m = new OutputTex();
             m->SetSubTexmap(0, new GradientTex());
             // The gradient's 0.75 at V 0.25 becomes 1 - 0.75 = 0.25. Alpha is expected to stay 1,
             // so the inversion must touch the colour only.
             m->GetTexout()->SetInvert(1);
             return m;
         },
         at(Point3(0.5f, 0.25f, 0)), {0.25f, 0.25f, 0.25f, 1}},
        {"Output without a map", [] { return new OutputTex(); }, at(Point3()), {0, 0, 0, 0}},
        {"Particle Age of a point that is no particle",
         [] { return twoColours(new ParticleAgeTex(), ParticleAgeTex::COLOR1, ParticleAgeTex::COLOR2); },
         at(Point3()), {1, 0, 0, 1}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        Texmap* map = c.make();
        // The interval starts unlimited, for the map to narrow while it updates to time 0.
        Interval valid = FOREVER;
        map->Update(0, valid);
        TestShadeContext sc;
        c.place(sc);
        expectNear(map->EvalColor(sc), c.expected, 2e-3f);
        // Nothing else refers to the map, so the test has to release it.
        map->MaybeAutoDelete();
    }
}

TEST_F(ProceduralMapsTest, ParticleAgeAndNormalBumpAnswerTheirOwnQuestions) {
    auto* age = new ParticleAgeTex();
    setColor(age, ParticleAgeTex::COLOR2, 0, 1, 0);
    setColor(age, ParticleAgeTex::COLOR3, 0, 0, 1);
    TestShadeContext sc;
    // 0.75 lies half way between the default ages 2 and 3, so green and blue count half each.
    // Colour 1 needs no setting, as both ages tested are past age 2.
    expectNear(age->colorAtAge(0.75f, sc), AColor(0, 0.5f, 0.5f, 1), 1e-5f);
    // Past age 3 the colour stays flat at colour 3.
    expectNear(age->colorAtAge(2.f, sc), AColor(0, 0, 1, 1), 1e-5f);
    age->MaybeAutoDelete();

    // A normal map pointing along U turns the normal (0, 0, 1) to (1, 0, 0); flipping red turns
    // it the other way; the multiplier scales the change.
    struct BumpCase {
        const char* name;
        /// The switch set, or none.
        int flag;
        Point3 expected;
    };
    // The expected value is the new normal minus the old, so (1, 0, 0) - (0, 0, 1) gives (1, 0,
    // -1). The flag uses -1 for none because 0 is itself a parameter, MULTIPLIER.
    for (const BumpCase& c : {BumpCase{"as is", -1, Point3(1, 0, -1)},
                              BumpCase{"red flipped", NormalBumpTex::FLIP_RED, Point3(-1, 0, -1)},
                              BumpCase{"red and green swapped", NormalBumpTex::SWAP_RED_GREEN, Point3(0, 1, -1)}}) {
        SCOPED_TRACE(c.name);
        auto* bump = new NormalBumpTex();
        auto* colour = new RgbMultTex();
        // RGB Multiply serves as a constant normal map, its second colour left at the default
        // white. A channel c stands for 2c - 1, so (1, 0.5, 0.5) is the direction (1, 0, 0).
        setColor(colour, RgbMultTex::COLOR1, 1.f, 0.5f, 0.5f);
        bump->SetSubTexmap(0, colour);
        if (c.flag >= 0) {
            bump->GetParamBlock(0)->SetValue(ParamID(c.flag), 0, 1);
        }
        // The multiplier scales the whole change, z included: the first case gives (0.5, 0, -0.5).
        bump->GetParamBlock(0)->SetValue(NormalBumpTex::MULTIPLIER, 0, 0.5f);
        const Point3 p = bump->EvalNormalPerturb(sc);
        EXPECT_NEAR(p.x, c.expected.x * 0.5f, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y * 0.5f, 1e-5f);
        EXPECT_NEAR(p.z, c.expected.z * 0.5f, 1e-5f);
        bump->MaybeAutoDelete();
    }
}

TEST_F(ProceduralMapsTest, MapsKeepTheirSettingsThroughASceneFileAndAClone) {
    auto* mix = new MixTex();
    // The values set in this test are exact in binary, so they can be compared with EXPECT_EQ
    // after loading.
    mix->GetParamBlock(0)->SetValue(MixTex::MIX_AMOUNT, 0, 0.5f);
    auto* falloff = new FalloffTex();
    CurvePoint a, b;
    // Ending at 0.5 tells this curve from the default line, which ends at 1.
    b.p = Point2(1.f, 0.5f);
    falloff->GetCurve()->SetPoints({a, b});
    falloff->GetParamBlock(0)->SetValue(FalloffTex::TYPE, 0, FALLOFF_FRESNEL);
    mix->SetSubTexmap(0, falloff);
    auto* output = new OutputTex();
    output->GetTexout()->SetOutputLevel(0, 0.25f);
    auto* noise = new NoiseTex();
    // The noise sits two levels down, under the output map, so its coordinates survive only if
    // nested references are saved and cloned too.
    static_cast<StdXYZGen*>(noise->GetTheXYZGen())->SetCoordSystem(XYZ_WORLD);
    output->SetSubTexmap(0, noise);
    mix->SetSubTexmap(1, output);
    // As the environment map, the mix brings the whole tree into the saved scene.
    host->SetEnvironmentMap(mix);
    saveAndReopen();

    // Taken once from the loaded tree, so that both passes compare with the same curve.
    CurveCtl* loadedCurve = dynamic_cast<FalloffTex*>(host->GetEnvironmentMap()->GetSubTexmap(0))->GetCurve();
    // The loaded tree is checked first and then cloned, so a failure in the second pass alone
    // points to cloning.
    for (const bool cloned : {false, true}) {
        SCOPED_TRACE(cloned ? "clone" : "loaded");
        Texmap* root = host->GetEnvironmentMap();
        ASSERT_NE(root, nullptr);
        if (cloned) {
            root = static_cast<Texmap*>(CloneRefHierarchy(root));
        }
        ASSERT_EQ(root->ClassID(), MIX_TEXMAP_CID);
        EXPECT_EQ(root->GetParamBlock(0)->GetFloat(MixTex::MIX_AMOUNT), 0.5f);
        auto* loadedFalloff = dynamic_cast<FalloffTex*>(root->GetSubTexmap(0));
        ASSERT_NE(loadedFalloff, nullptr);
        ASSERT_NE(loadedFalloff->GetCurve(), nullptr);
        // A clone has curves of its own.
        EXPECT_EQ(loadedFalloff->GetCurve() == loadedCurve, !cloned);
        EXPECT_EQ(loadedFalloff->GetCurve()->GetNumPts(), 2);
        EXPECT_EQ(loadedFalloff->GetCurve()->GetValue(0, 1.f), 0.5f);
        EXPECT_EQ(loadedFalloff->GetParamBlock(0)->GetInt(FalloffTex::TYPE), FALLOFF_FRESNEL);
        auto* loadedOutput = dynamic_cast<OutputTex*>(root->GetSubTexmap(1));
        ASSERT_NE(loadedOutput, nullptr);
        ASSERT_NE(loadedOutput->GetTexout(), nullptr);
        EXPECT_EQ(loadedOutput->GetTexout()->GetOutputLevel(0), 0.25f);
        auto* loadedNoise = loadedOutput->GetSubTexmap(0);
        ASSERT_NE(loadedNoise, nullptr);
        auto* xyz = dynamic_cast<StdXYZGen*>(loadedNoise->GetTheXYZGen());
        ASSERT_NE(xyz, nullptr);
        EXPECT_EQ(xyz->GetCoordSystem(), XYZ_WORLD);
        // Only the clone is released here; the loaded tree is still the host's environment map.
        if (cloned) {
            EXPECT_NE(root, host->GetEnvironmentMap());
            root->MaybeAutoDelete();
        }
    }
}

} // namespace
} // namespace Velmix::Host
