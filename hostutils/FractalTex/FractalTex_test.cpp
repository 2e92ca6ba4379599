// The fractal map: known points inside and outside the Mandelbrot, Mandelrect and Julia sets,
// the choice between the quadratic and the general Mandelbrot formula, values through the UV
// generator, maps switched off, clones and the viewport bitmap.

#include "hostutils/FractalTex/FractalTex.h"

#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "host/ui/Dialogs.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiScript.h"
#include "hostutils/testing/MapContexts.h"

#include <gtest/gtest.h>

#include <memory>

namespace Velmix {
namespace {

using F = FractalTex;

class FractalTexTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        map = static_cast<FractalTex*>(static_cast<Host::Animatable*>(getFractalTexCd()->Create(0)));
    }
    void TearDown() override {
        if (map) {
            map->DeleteThis();
        }
        HostFixture::TearDown();
    }
    float valueAt(float u, float v) {
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
        return map->fractalValue(u, v);
    }

    FractalTex* map = nullptr;
};

TEST_F(FractalTexTest, KnownPointsInsideAndOutsideTheSets) {
    struct Setting {
        Host::ParamID id;
        float value;
    };
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        float u, v;
        float expected;
    };
    const Case cases[] = {
        {"centre of the main cardioid", {}, 0.5f, 0.5f, 1.f},
        {"period-2 bulb", {}, 0.25f, 0.5f, 1.f},
        {"c = (-2, -2) escapes at once", {}, 0.f, 0.f, 0.f},
        {"c = (-2, 0) escapes at |z|^2 = 4", {}, 0.f, 0.5f, 0.f},
        {"c = (1, 0) survives one step", {}, 0.75f, 0.5f, 0.01f},
        {"a negative power never escapes", {{F::POWER, -1.f}}, 0.f, 0.f, 1.f},
        {"a negative power never escapes anywhere", {{F::POWER, -2.5f}}, 0.9f, 0.1f, 1.f},
        {"the general power: c = (1, 0) with power 3", {{F::POWER, 3.f}}, 0.75f, 0.5f, 0.01f},
        {"the general power: the centre stays", {{F::POWER, 3.f}}, 0.5f, 0.5f, 1.f},
        // Mandelrect: z starts at c = (0.5, 0); one step gives 0.5 + S * 2 (the sphere fold
        // inverts |z|^2 = 0.25 = R^2): inside below |z|^2 = 1000, not 4.
        {"Mandelrect escapes only at 1000", {{F::TYPE, 1}, {F::ITERATIONS, 1}, {F::MANDELRECT_S, 10.f}}, 0.5625f,
         0.5f, 1.f},
        {"Mandelrect escaping", {{F::TYPE, 1}, {F::ITERATIONS, 1}, {F::MANDELRECT_S, 99.f}}, 0.5625f, 0.5f, 0.f},
        // R = 1: |z|^2 = 0.25 < R^2 divides by R (0.5 + 20 * 0.5), R = 0.5 inverts (0.5 + 20 * 2).
        {"Mandelrect with R = 1",
         {{F::TYPE, 1}, {F::ITERATIONS, 1}, {F::MANDELRECT_S, 20.f}, {F::MANDELRECT_R, 1.f}},
         0.5625f,
         0.5f,
         1.f},
        {"Mandelrect with R = 0.5", {{F::TYPE, 1}, {F::ITERATIONS, 1}, {F::MANDELRECT_S, 20.f}}, 0.5625f, 0.5f, 0.f},
        // F = 0.5 first halves z: |z|^2 = 0.0625 < R^2 gives 0.5 + 20 * 0.5.
        {"Mandelrect fold factor", {{F::TYPE, 1}, {F::ITERATIONS, 1}, {F::MANDELRECT_S, 20.f}, {F::MANDELRECT_F, 0.5f}},
         0.5625f, 0.5f, 1.f},
        {"Julia: the critical point stays 100 steps", {{F::TYPE, 2}}, 0.5f, 0.5f, 1.f},
        {"Julia: a far point escapes at once", {{F::TYPE, 2}}, 0.f, 0.f, 0.f},
        {"Julia of c = 0: the unit disc", {{F::TYPE, 2}, {F::JULIA_REAL, 0.f}, {F::JULIA_IMAGINARY, 0.f}}, 0.6f,
         0.6f, 1.f},
        {"Julia of c = 0: outside the disc", {{F::TYPE, 2}, {F::JULIA_REAL, 0.f}, {F::JULIA_IMAGINARY, 0.f}}, 0.9f,
         0.5f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->pblock->ResetAll();
        for (const Setting& s : c.settings) {
            if (s.id == F::TYPE || s.id == F::ITERATIONS) {
                map->pblock->SetValue(s.id, 0, int(s.value));
            } else {
                map->pblock->SetValue(s.id, 0, s.value);
            }
        }
        EXPECT_FLOAT_EQ(valueAt(c.u, c.v), c.expected);
    }
}

TEST_F(FractalTexTest, PowersNearTwoTakeTheQuadraticFormula) {
    // c = (0.26, 0) escapes after some steps: the count tells the formulas apart.
    const float u = 0.5f + 0.26f / 4.f;
    const float quadratic = valueAt(u, 0.5f);
    EXPECT_GT(quadratic, 0.05f);
    EXPECT_LT(quadratic, 0.95f);
    map->pblock->SetValue(F::POWER, 0, 2.0005f);
    EXPECT_EQ(valueAt(u, 0.5f), quadratic);
    map->pblock->SetValue(F::POWER, 0, 2.01f);
    float differing = 0.f;
    for (float x = 0.5f; x < 0.6f; x += 0.002f) {
        map->pblock->SetValue(F::POWER, 0, 2.f);
        const float a = valueAt(x, 0.55f);
        map->pblock->SetValue(F::POWER, 0, 2.01f);
        differing += std::abs(valueAt(x, 0.55f) - a);
    }
    EXPECT_GT(differing, 0.f);
}

TEST_F(FractalTexTest, EvaluationGoesThroughTheUvGeneratorAndStopsWithMapsOff) {
    Host::Interval valid = Host::FOREVER;
    map->Update(0, valid);
    Testing::HostPoint centre(0.5f);
    EXPECT_FLOAT_EQ(map->EvalMono(centre), 1.f);
    const Host::AColor white = map->EvalColor(centre);
    EXPECT_EQ(white, Host::AColor(1.f, 1.f, 1.f, 1.f));
    // The generator's offset moves the image: the centre now shows c = (-2, -2).
    auto* uvGen = static_cast<Host::StdUVGen*>(map->GetTheUVGen());
    ASSERT_NE(uvGen, nullptr);
    uvGen->SetUVTransform(0.5f, 0.f, 1.f, 1.f, 0.f);
    map->Update(0, valid);
    Testing::HostPoint moved(0.5f);
    moved.SetUVW(Host::Point3(0.5f, 0.5f, 0.f));
    const float shifted = map->EvalMono(moved);
    EXPECT_NE(shifted, 1.f);
    centre.doMaps = 0;
    EXPECT_EQ(map->EvalMono(centre), 0.f);
    EXPECT_EQ(map->EvalColor(centre), Host::AColor(0.f, 0.f, 0.f, 1.f));

    // A clone has its own generator and the same values.
    map->pblock->SetValue(F::TYPE, 0, 2);
    map->Update(0, valid);
    Host::RemapDir remap;
    auto* copy = static_cast<FractalTex*>(remap.CloneRef(map));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetTheUVGen(), map->GetTheUVGen());
    EXPECT_NE(copy->GetTheUVGen(), nullptr);
    EXPECT_EQ(copy->fractalValue(0.5f, 0.5f), map->fractalValue(0.5f, 0.5f));
    EXPECT_EQ(copy->fractalValue(0.7f, 0.3f), map->fractalValue(0.7f, 0.3f));
    EXPECT_EQ(copy->SubAnimName(1), Host::MSTR(u"UVGen"));
    copy->DeleteThis();
}

// The generator's tiling and mirroring reach the fractal through its sampler; the sampler's
// colour forms give the same grey, opaque.
TEST_F(FractalTexTest, TheGeneratorSamplesTheFractalAtTiledCoordinates) {
    auto* uvGen = static_cast<Host::StdUVGen*>(map->GetTheUVGen());
    map->pblock->SetValue(F::TYPE, 0, int(F::JULIA));
    struct Case {
        float uTiling;
        int tiling;
        float u;
        float sampledU;
    };
    const Case cases[] = {
        {3.f, Host::U_WRAP | Host::V_WRAP, 0.6f, 0.8f},
        {1.f, Host::U_WRAP | Host::V_WRAP, 1.3f, 0.3f},
        {1.f, Host::U_MIRROR | Host::V_WRAP, 1.3f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        uvGen->SetUVTransform(0.f, 0.f, c.uTiling, 1.f, 0.f);
        uvGen->SetTextureTiling(c.tiling);
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
        Testing::HostPoint point(0.5f);
        point.SetUVW(Host::Point3(c.u, 0.45f, 0.f));
        EXPECT_NEAR(map->EvalMono(point), map->fractalValue(c.sampledU, 0.45f), 1e-6f);
    }
    FractalTexSampler sampler(*map);
    Testing::HostPoint point(0.5f);
    const float g = map->fractalValue(0.3f, 0.6f);
    EXPECT_EQ(sampler.Sample(point, 0.3f, 0.6f), Host::AColor(g, g, g, 1.f));
    EXPECT_EQ(sampler.SampleFilter(point, 0.3f, 0.6f, 0.1f, 0.1f), Host::AColor(g, g, g, 1.f));
    EXPECT_EQ(sampler.SampleMonoFilter(point, 0.3f, 0.6f, 0.1f, 0.1f), g);
}

// Parameter uvGen is the map's reference 1: scripts read the generator through it, and a
// generator written there becomes the map's and survives a save and a load.
TEST_F(FractalTexTest, TheUvGenParameterIsTheMapsGenerator) {
    Host::IParamBlock2* block = map->pblock;
    EXPECT_EQ(block->GetReferenceTarget(F::UV_GEN), map->GetTheUVGen());
    auto* other = new Host::StdUVGen();
    other->SetUVTransform(0.f, 0.f, 3.f, 1.f, 0.f);
    ASSERT_TRUE(block->SetValue(F::UV_GEN, 0, static_cast<Host::ReferenceTarget*>(other)));
    EXPECT_EQ(map->GetTheUVGen(), other);
    EXPECT_EQ(map->GetReference(1), other);
    // The block holds no reference of its own for it.
    EXPECT_EQ(block->NumRefs(), 0);
    // Resetting the block keeps the generator.
    block->ResetAll();
    EXPECT_EQ(map->GetTheUVGen(), other);

    Host::GetClassDirectory().AddClass(getFractalTexCd(), u"utilities");
    Host::INode* node = addThing(u"holder");
    auto* mtl = new Host::StdMat2();
    mtl->SetSubTexmap(Host::ID_DI, map);
    node->SetMtl(mtl);
    const Host::MSTR path = Host::toHost((folder / "fractal.vxs").genericStr());
    ASSERT_TRUE(host->SaveToFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    host->resetScene();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    auto* loaded = static_cast<FractalTex*>(host->GetINodeByName(u"holder")->GetMtl()->GetSubTexmap(Host::ID_DI));
    ASSERT_NE(loaded, nullptr);
    auto* loadedGen = static_cast<Host::StdUVGen*>(loaded->GetTheUVGen());
    ASSERT_NE(loadedGen, nullptr);
    EXPECT_EQ(loaded->pblock->GetReferenceTarget(F::UV_GEN), loadedGen);
    EXPECT_EQ(loadedGen->GetUScl(0), 3.f);
    map = nullptr;
}

TEST_F(FractalTexTest, TheViewportBitmapCoversTheUvSquareFromTheTop) {
    class NoHandles : public Host::TexHandleMaker {
    public:
        Host::TexHandle* MakeHandle(Host::ViewportImage* image) override {
            delete image;
            return nullptr;
        }
    } maker;
    Host::Interval valid;
    std::unique_ptr<Host::ViewportImage> image(map->GetVPDisplayDIB(0, maker, valid));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, F::VIEWPORT_SIZE);
    ASSERT_EQ(image->height, F::VIEWPORT_SIZE);
    const int n = F::VIEWPORT_SIZE;
    const auto pixel = [&](int i, int j) { return image->pixels[std::size_t(j) * std::size_t(n) + std::size_t(i)]; };
    // The middle is the cardioid (white), the corners escape at once (black); alpha is 1.
    EXPECT_FLOAT_EQ(pixel(n / 2, n / 2).r, 1.f);
    EXPECT_FLOAT_EQ(pixel(0, 0).r, 0.f);
    EXPECT_FLOAT_EQ(pixel(0, 0).a, 1.f);
    // Row j shows v = 1 - (j + 0.5) / n: top and bottom rows mirror each other (the set is
    // symmetric about the real axis).
    for (int i = 0; i < n; i += 37) {
        EXPECT_FLOAT_EQ(pixel(i, 0).r, pixel(i, n - 1).r);
        const float value = map->fractalValue(float(i) / float(n), 1.f - 300.5f / float(n));
        EXPECT_FLOAT_EQ(pixel(i, 300).r, float(int(value * 65535.f)) / 65535.f);
    }
}

// The rollout in the material editor: its controls write the parameters within their ranges, and
// the next evaluation follows them.
TEST_F(FractalTexTest, TheRolloutWritesTheParameters) {
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(map));
    ASSERT_GE(editor.Rollup().GetNumPanels(), 1);
    ASSERT_EQ(Host::DialogTemplateId(editor.Rollup().GetPanelDlg(0)), int(F::TEMPLATE));
    Host::UiScript script(editor.Rollup(), &editor);
    struct Case {
        const char* command;
        Host::ParamID id;
        float value;
    };
    const Case cases[] = {
        {"select 5135 2", F::TYPE, 2},       {"spinner 5134 50", F::ITERATIONS, 50},
        {"spinner 5134 5000", F::ITERATIONS, 999}, {"spinner 5226 3.5", F::POWER, 3.5f},
        {"spinner 5232 -2", F::MANDELRECT_S, -2},  {"spinner 5230 5", F::MANDELRECT_R, 1},
        {"spinner 5228 0.01", F::MANDELRECT_F, 0.1f}, {"spinner 5149 0.25", F::JULIA_REAL, 0.25f},
        {"spinner 5147 -3", F::JULIA_IMAGINARY, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Host::MSTR error;
        ASSERT_TRUE(script.run(Host::toHost(String(c.command)), error)) << Host::fromHost(error).toUtf8();
        const bool isFloat = map->pblock->GetParamDef(c.id).type == Host::TYPE_FLOAT;
        EXPECT_NEAR(isFloat ? map->pblock->GetFloat(c.id, 0) : float(map->pblock->GetInt(c.id, 0)), c.value, 1e-5f);
    }
    // The Julia set of c = 0.25 - 2i: the centre (white in the default Mandelbrot set) escapes at
    // the first step, |c|^2 > 4.
    EXPECT_FLOAT_EQ(valueAt(0.5f, 0.5f), 0.f);
    EXPECT_FALSE(map->SetDlgThing(nullptr));
    editor.Close();
}

// The UV generator's rollout sits under the map's and edits the map's own generator, also after
// the dialog moved to another fractal map.
TEST_F(FractalTexTest, TheCoordinatesRolloutEditsTheMapsGenerator) {
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(map));
    ASSERT_EQ(editor.Rollup().GetNumPanels(), 2);
    EXPECT_EQ(Host::DialogTemplateId(editor.Rollup().GetPanelDlg(0)), int(F::TEMPLATE));
    EXPECT_EQ(Host::DialogTemplateId(editor.Rollup().GetPanelDlg(1)), Host::StdUVGen::TEMPLATE_COORDS);
    const auto run = [&](const std::string& command) {
        Host::UiScript script(editor.Rollup(), &editor);
        Host::MSTR error;
        EXPECT_TRUE(script.runAll(Host::toHost(String(command.c_str())), error)) << Host::fromHost(error).toUtf8();
    };
    const auto uScale = [](FractalTex* m) { return static_cast<Host::StdUVGen*>(m->GetTheUVGen())->GetUScl(0); };
    run("page 1; spinner " + std::to_string(Host::StdUVGen::IDC_U_TILING_SPIN) + " 3");
    EXPECT_EQ(uScale(map), 3.f);
    // The map's own parameters are untouched by the generator's rollout.
    EXPECT_EQ(map->pblock->GetInt(F::ITERATIONS, 0), 100);

    auto* other = static_cast<FractalTex*>(static_cast<Host::Animatable*>(getFractalTexCd()->Create(0)));
    editor.Dialog()->SetThing(other);
    run("page 1; spinner " + std::to_string(Host::StdUVGen::IDC_U_TILING_SPIN) + " 5");
    EXPECT_EQ(uScale(other), 5.f);
    EXPECT_EQ(uScale(map), 3.f);
    run("page 0; spinner " + std::to_string(F::IDC_ITERATIONS_SPIN) + " 7");
    EXPECT_EQ(other->pblock->GetInt(F::ITERATIONS, 0), 7);
    editor.Close();
    other->DeleteThis();
}

} // namespace
} // namespace Velmix
