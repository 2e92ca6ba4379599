// The sky map: its block turned into the core's sky record by Update, its radiance against the
// core shader for the scene's sun inside the product's renderer (and without a sun elsewhere),
// the material editor's disc of directions, its export read back by the standalone renderer's
// sky map with the same radiance, and the rollouts' enabling by model.

#include "hostutils/SkyTex/SkyTex.h"

#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "core/api/Sun.h"
#include "core/scene/materials/MaterialTesting.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"
#include "host/ui/MaterialEditor.h"
#include "hostutils/contract/RenderShadePoint.h"
#include "standalone/maps/MapTesting.h"
#include "standalone/maps/SkyMap.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

/// A host shading point that, as the renderer's do, hands out a core shading point.
class RendererLikeContext : public Host::Testing::TestShadeContext {
public:
    Host::BOOL InMtlEditor() override { return mtlEditor ? 1 : 0; }
    Host::Point3 UVW(int channel) override { return channel == 0 ? sample : Host::Point3(); }
    // Answers only the command EvalColor sends; anything else gets 0, as does a context whose core
    // was left null.
    std::intptr_t Execute(int command, std::uintptr_t, std::uintptr_t, std::uintptr_t) override {
        return command == CORE_POINT_COMMAND ? reinterpret_cast<std::intptr_t>(core) : 0;
    }
    const IShadeContext* core = nullptr;
    bool mtlEditor = false;
    Host::Point3 sample;
};

/// The viewport's texture maker; the preview is asked for directly.
class NoHandles : public Host::TexHandleMaker {
public:
    Host::TexHandle* MakeHandle(Host::ViewportImage* image) override {
        // The maker is handed ownership of the picture, so it has to free it even though it makes
        // no handle.
        delete image;
        return nullptr;
    }
};

// Keeps the three numbers of the sun's axis together, so that the node's matrix and the expected
// direction are built from the same values.
struct Point3Like {
    float x, y, z;
};

/// The exporter's resources; the sky map asks nothing of them.
class NoResources : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

// Scales to length 1; the three numbers must not all be zero.
Dir unit(float x, float y, float z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    return Dir(x / l, y / l, z / l);
}

// Gives each test a fresh sky map inside a host scene, with helpers that update and evaluate it at
// time 0.
class SkyTexTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        for (int i = 0; i < 30; ++i) {
            // Entered under a module name so that TearDown can remove all of them in one call.
            Host::GetClassDirectory().AddClass(static_cast<Host::ClassDesc2*>(utilityClassDesc(i)), u"utilities");
        }
        // Goes through Animatable before SkyTex: the class has several bases, so the address of
        // one base need not be the address of the whole object.
        sky = static_cast<SkyTex*>(static_cast<Host::Animatable*>(getSkyTexCd()->Create(0)));
        // The scene holds it (and frees it with the scene).
        host->SetEnvironmentMap(sky);
    }
    // The order matters: the editor lets go of the map first, resetting the scene then frees it,
    // and its class is removed only when no instance is left.
    void TearDown() override {
        host->materialEditor().Close();
        sky = nullptr;
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    Host::IParamBlock2* block() { return sky->pblock; }
    // Starts from FOREVER and drops the narrowed interval, which these tests do not look at.
    void update() {
        Host::Interval valid = Host::FOREVER;
        sky->Update(0, valid);
    }
    // Checks the opaque alpha on every evaluation, so the tests themselves need only compare
    // colours.
    Rgb eval(Host::ShadeContext& sc) {
        const Host::AColor c = sky->EvalColor(sc);
        EXPECT_EQ(c.a, 1.f);
        return Rgb(c.r, c.g, c.b);
    }

    // Not owned here; the pointer is dead once the scene has been reset.
    SkyTex* sky = nullptr;
};

TEST_F(SkyTexTest, UpdateFillsTheSkyRecordFromTheBlock) {
    EXPECT_EQ(block()->GetVersion(), SkyTex::BLOCK_VERSION);
    // Before any Update the record holds the core's own defaults (ground 0.25, not the block's 0.2).
    EXPECT_EQ(sky->skyParams().groundColor.r(), 0.25f);
    EXPECT_EQ(block()->GetColor(SkyTex::GROUND_COLOR, 0).r, 0.2f);
    update();
    EXPECT_EQ(sky->skyParams().groundColor.r(), 0.2f);
    EXPECT_EQ(sky->skyParams().groundColor.alpha(), 1.f);
    EXPECT_EQ(sky->skyParams().skyModel, SkyParams::HOSEK_WILKIE);

    // The values differ from the block's defaults, and the four glow numbers from each other, so a
    // parameter that is skipped or read into the wrong field shows up.
    block()->SetValue(SkyTex::SKY_MODEL, 0, 1);
    block()->SetValue(SkyTex::INTENSITY_MULTIPLIER, 0, 3.f);
    block()->SetValue(SkyTex::TURBIDITY, 0, 6.f);
    block()->SetValue(SkyTex::GROUND_COLOR, 0, Host::Color(0.1f, 0.3f, 0.5f));
    block()->SetValue(SkyTex::HORIZON_BLUR, 0, 0.4f);
    block()->SetValue(SkyTex::AFFECT_GROUND, 0, 0);
    block()->SetValue(SkyTex::TILKFAKE_ZENITH_COLOR, 0, Host::Color(0.9f, 0.1f, 0.2f));
    block()->SetValue(SkyTex::TILKFAKE_HORIZON_COLOR, 0, Host::Color(0.3f, 0.6f, 0.7f));
    block()->SetValue(SkyTex::TILKFAKE_SUNDISK_AMOUNT, 0, 0.5f);
    block()->SetValue(SkyTex::TILKFAKE_SUNSIDE_AMOUNT, 0, 0.6f);
    block()->SetValue(SkyTex::TILKFAKE_SUNBLEED_AMOUNT, 0, 0.7f);
    block()->SetValue(SkyTex::TILKFAKE_SUN_FALLOFF, 0, 5.f);
    // Nothing moves until Update.
    EXPECT_EQ(sky->skyParams().skyModel, SkyParams::HOSEK_WILKIE);
    update();
    const SkyParams& p = sky->skyParams();
    // The plain 1 written to the block above has to arrive as the core's constant, which ties the
    // list's numbering to SkyParams.
    EXPECT_EQ(p.skyModel, SkyParams::TILKFAKE);
    EXPECT_EQ(p.multiplier, 3.f);
    EXPECT_EQ(p.turbidity, 6.f);
    EXPECT_EQ(p.horizonBlur, 0.4f);
    EXPECT_FALSE(p.skyAffectGround);
    struct ColourCase {
        const char* name;
        Rgb actual;
        Rgb expected;
    };
    for (const ColourCase& c : {ColourCase{"ground", p.groundColor, Rgb(0.1f, 0.3f, 0.5f)},
                                ColourCase{"zenith", p.tilkfakeZenithColor, Rgb(0.9f, 0.1f, 0.2f)},
                                ColourCase{"horizon", p.tilkfakeHorizonColor, Rgb(0.3f, 0.6f, 0.7f)}}) {
        // Exact comparison is right, as the numbers are only copied on their way from block to
        // record.
        EXPECT_EQ(c.actual.r(), c.expected.r()) << c.name;
        EXPECT_EQ(c.actual.g(), c.expected.g()) << c.name;
        EXPECT_EQ(c.actual.b(), c.expected.b()) << c.name;
        EXPECT_EQ(c.actual.alpha(), 1.f) << c.name;
    }
    EXPECT_EQ(p.tilkfakeSundiskGlow, 0.5f);
    EXPECT_EQ(p.tilkfakeSunsideGlow, 0.6f);
    EXPECT_EQ(p.tilkfakeSunColorbleed, 0.7f);
    EXPECT_EQ(p.tilkfakeSunColorFalloff, 5.f);
}

TEST_F(SkyTexTest, InTheRendererTheSkyFollowsTheScenesSunElsewhereItHasNone) {
    block()->SetValue(SkyTex::TURBIDITY, 0, 4.f);
    update();
    Sun sun;
    sun.active = true;
    sun.dirTo = unit(0.4f, -0.2f, 0.3f);
    Testing::StubShadeContext core;
    // The stub keeps a pointer to the local sun, so later changes to that sun are visible to the
    // map as soon as it builds a new shader.
    core.sceneOptions = &sun;
    RendererLikeContext sc;
    sc.core = &core;
    // The references are built from the same record and sun as the map's own shader, so the
    // colours can be compared exactly.
    SkyShader withSun;
    withSun.init(&sky->skyParams(), &sun);
    SkyShader withoutSun;
    withoutSun.init(&sky->skyParams(), nullptr);
    // High in the sky, close to the horizon, close to the sun and straight down, where the ground
    // shows.
    const Dir directions[] = {unit(0.f, 1.f, 1.f), unit(1.f, 0.f, 0.05f), unit(0.4f, -0.2f, 0.35f),
                              Dir(0.f, 0.f, -1.f)};
    for (const Dir& d : directions) {
        sc.view = Host::Point3(d.x(), d.y(), d.z());
        const Rgb value = eval(sc);
        EXPECT_EQ(value.r(), withSun.evalSky(d).r());
        EXPECT_EQ(value.b(), withSun.evalSky(d).b());
    }
    // Once initialised the shader stays until the next Update: a new sun alone changes nothing.
    sun.dirTo = unit(-0.5f, 0.5f, 0.2f);
    sc.view = Host::Point3(0.f, 0.f, 1.f);
    // Still the colour for the old sun: m_dirty is down, so EvalColor does not ask for the scene's
    // sun at all.
    EXPECT_EQ(eval(sc).g(), withSun.evalSky(Dir(0.f, 0.f, 1.f)).g());
    // Another renderer's shading point has no core point: the sky is initialised without a sun.
    update();
    Host::Testing::TestShadeContext other;
    for (const Dir& d : directions) {
        other.view = Host::Point3(d.x(), d.y(), d.z());
        EXPECT_EQ(eval(other).g(), withoutSun.evalSky(d).g());
    }
    // A render scene without an active sun: the sun record turned to the zenith.
    update();
    sun.active = false;
    Sun zenith = sun;
    // Mirrors what EvalColor does to its copy of an inactive sun, whose own direction must have no
    // influence.
    zenith.dirTo = Dir(0.f, 0.f, 1.f);
    SkyShader withZenith;
    withZenith.init(&sky->skyParams(), &zenith);
    sc.view = Host::Point3(directions[0].x(), directions[0].y(), directions[0].z());
    EXPECT_EQ(eval(sc).r(), withZenith.evalSky(directions[0]).r());
}

TEST_F(SkyTexTest, EvaluationsFromManyThreadsSurviveUpdatesInBetweenAndClonesKeepTheRecord) {
    block()->SetValue(SkyTex::TURBIDITY, 0, 7.f);
    update();
    SkyShader reference;
    // No sun, because the workers' plain shading points have no core point to take one from.
    reference.init(&sky->skyParams(), nullptr);
    const Dir d = unit(0.2f, 0.4f, 0.7f);
    // The block stays the same during the run, so every shader built meanwhile must give this very
    // number, and a half-built one would probably not.
    const float expected = reference.evalSky(d).g();
    // The workers only count mismatches; the expectation itself is checked on the main thread
    // after they have ended.
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            // Each worker has its own shading point, so the map is the only object they share
            // apart from the two atomics.
            Host::Testing::TestShadeContext sc;
            sc.view = Host::Point3(d.x(), d.y(), d.z());
            while (!stop.load()) {
                if (sky->EvalColor(sc).g != expected) {
                    ++wrong;
                }
            }
        });
    }
    // An interactive render's edits: the map is updated while the workers read it (fewer times
    // than it keeps shaders, so that none a stalled worker holds is freed).
    for (int i = 0; i < int(SkyTex::KEPT_SHADERS) / 2; ++i) {
        update();
        // Gives the workers a chance to evaluate between two updates, so that new shaders are
        // really built during the loop.
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& t : threads) {
        // All workers must have ended before the counter is read and before the map is cloned.
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);

    auto* clone = static_cast<SkyTex*>(Host::CloneRefHierarchy(sky));
    // The test calls no Update on the clone, so the turbidity must have come over with the clone
    // itself.
    EXPECT_EQ(clone->skyParams().turbidity, 7.f);
    Host::Testing::TestShadeContext sc;
    sc.view = Host::Point3(d.x(), d.y(), d.z());
    EXPECT_EQ(clone->EvalColor(sc).g, expected);
    // The clone was never put into the scene, so resetting the scene would not free it.
    clone->DeleteThis();
}

TEST_F(SkyTexTest, TheMaterialEditorSampleShowsTheUpperHemisphereAsADisc) {
    struct Case {
        const char* name;
        float u, v;
        Dir expected;
    };
    // The cosine of 45 degrees, used for the corner: there the folded radius is 2 - 1.414 = 0.586,
    // so x and y are 0.414 each and z is -0.810.
    const float s = std::sqrt(0.5f);
    for (const Case& c : {Case{"centre looks up", 0.5f, 0.5f, Dir(0.f, 0.f, 1.f)},
                          Case{"right edge looks along +x", 1.f, 0.5f, Dir(1.f, 0.f, 0.f)},
                          Case{"top edge looks along +y", 0.5f, 1.f, Dir(0.f, 1.f, 0.f)},
                          Case{"halfway out", 0.75f, 0.5f, Dir(0.5f, 0.f, std::sqrt(0.75f))},
                          Case{"corner looks down", 1.f, 1.f, Dir(s * (2.f - std::sqrt(2.f)), s * (2.f - std::sqrt(2.f)),
                                                                  -std::sqrt(1.f - (2.f - std::sqrt(2.f)) * (2.f - std::sqrt(2.f))))},
                          Case{"outside the square clamps", 3.f, 0.5f, Dir(1.f, 0.f, 0.f)}}) {
        const Dir d = SkyTex::sampleDirection(c.u, c.v);
        // A small tolerance is needed because the direction goes through atan2, sine and cosine:
        // at the top edge x comes out as a tiny number, not exactly 0.
        EXPECT_NEAR(d.x(), c.expected.x(), 1e-5f) << c.name;
        EXPECT_NEAR(d.y(), c.expected.y(), 1e-5f) << c.name;
        EXPECT_NEAR(d.z(), c.expected.z(), 1e-5f) << c.name;
    }
    update();
    RendererLikeContext sc;
    sc.mtlEditor = true;
    // The same point as the case halfway out, now passed as the texture coordinate of channel 0.
    sc.sample = Host::Point3(0.75f, 0.5f, 0.f);
    SkyShader reference;
    // Built without a sun, since this context's core is null and Execute therefore returns 0.
    reference.init(&sky->skyParams(), nullptr);
    const Rgb expected = reference.evalSky(SkyTex::sampleDirection(0.75f, 0.5f)) * 0.2f;
    const Rgb value = eval(sc);
    EXPECT_EQ(value.r(), expected.r());
    EXPECT_EQ(value.b(), expected.b());
}

TEST_F(SkyTexTest, TheExportReadsBackInTheStandaloneWithTheSameRadiance) {
    struct Case {
        const char* name;
        int model;
        float turbidity;
        Host::Color ground;
        bool affectGround;
    };
    // One case for each model, with both states of the ground switch, all run through the same map
    // one after another.
    for (const Case& c : {Case{"Hosek-Wilkie", SkyParams::HOSEK_WILKIE, 3.f, {0.3f, 0.2f, 0.1f}, true},
                          Case{"Preetham", SkyParams::PREETHAM, 5.f, {0.2f, 0.2f, 0.2f}, false},
                          Case{"Tilk-fake", SkyParams::TILKFAKE, 2.5f, {0.1f, 0.4f, 0.1f}, true}}) {
        SCOPED_TRACE(c.name);
        block()->SetValue(SkyTex::SKY_MODEL, 0, c.model);
        block()->SetValue(SkyTex::TURBIDITY, 0, c.turbidity);
        block()->SetValue(SkyTex::GROUND_COLOR, 0, c.ground);
        block()->SetValue(SkyTex::AFFECT_GROUND, 0, c.affectGround ? 1 : 0);
        block()->SetValue(SkyTex::TILKFAKE_ZENITH_COLOR, 0, Host::Color(0.1f, 0.2f, 0.8f));
        // Exported straight after Update, before any evaluation: the record is what is written.
        update();
        XmlWriterNode element(u"map");
        Testing::MapReader reader;
        NoResources resources;
        // An empty child exporter will do, since the sky map never calls it.
        ASSERT_TRUE(sky->exportMap(resources, {}, element));
        EXPECT_EQ(sky->getTextureOutput(), nullptr);
        // The element goes through its text form, so numbers that lost digits in writing would
        // break the exact comparison below.
        const auto read = reader.map(std::u16string(element.toString(false).cStr()));
        Sun sun;
        sun.active = true;
        sun.dirTo = unit(0.3f, 0.4f, 0.5f);
        Testing::StubShadeContext core;
        core.sceneOptions = &sun;
        core.hitKind = IShadeContext::HIT_KIND_NONE;
        RendererLikeContext sc;
        sc.core = &core;
        // The last direction points below the horizon, so the ground colour and its switch are
        // compared as well.
        for (const Dir& d : {unit(0.f, 1.f, 1.f), unit(1.f, 0.2f, 0.05f), unit(0.3f, 0.4f, 0.52f), unit(0.f, 1.f, -0.5f)}) {
            // The direction is given twice: as the ray of the core point for the standalone map
            // and as the view of the host point for this map.
            core.ray = Ray(Pos(0.f, 0.f, 0.f), d);
            sc.view = Host::Point3(d.x(), d.y(), d.z());
            const Rgb host = eval(sc);
            const Testing::MapValue standalone = Testing::evaluate(*read, core);
            EXPECT_EQ(standalone.color.r(), host.r());
            EXPECT_EQ(standalone.color.g(), host.g());
            EXPECT_EQ(standalone.color.b(), host.b());
            // Two black results would be equal as well, so the sky also has to give some light.
            EXPECT_GT(host.average(), 0.f);
        }
    }
}

TEST_F(SkyTexTest, TheViewportPreviewIsTheWholeSkyForTheScenesFirstSun) {
    block()->SetValue(SkyTex::TURBIDITY, 0, 4.f);
    auto at = [](const Host::ViewportImage& image, int x, int yFromTop) {
        // Rows are stored from the bottom up: the top row, yFromTop = 0, is row 255 of a picture
        // 256 high.
        const Host::AColor& c = image.pixels[std::size_t(image.height - 1 - yFromTop) * image.width + std::size_t(x)];
        return Rgb(c.r, c.g, c.b);
    };
    SkyParams params;
    // The same reading at time 0 that previewImage does, so no Update of the map is needed.
    SkyTex::readSkyParams(block(), params, 0);
    struct Case {
        const char* name;
        int x, y;
        Dir direction;
    };
    // Any column would do for the zenith, since the sine of 0 removes phi. The last case has phi =
    // 270 degrees, towards -y, and theta = 200/256 of 180, about 140.6 degrees, so it looks down.
    const Case cases[] = {{"top row: the zenith", 100, 0, Dir(0, 0, 1)},
                          {"left column at the horizon looks along +y", 0, 128, Dir(0, 1, 0)},
                          {"a quarter to the right looks along -x", 128, 128, Dir(-1, 0, 0)},
                          {"below the horizon", 256, 200, Dir(0.f, -std::sin(3.14159265f * 200.f / 256.f),
                                                              std::cos(3.14159265f * 200.f / 256.f))}};
    // Without a sun in the scene, and with the first of two (a switched-off sun counts too).
    for (const bool withSun : {false, true}) {
        SCOPED_TRACE(withSun ? "with a sun" : "without a sun");
        Sun sun;
        if (withSun) {
            auto* first = static_cast<Host::Object*>(Host::CreateInstance(Host::LIGHT_CLASS_ID, Contract::SUN_CLASS_ID));
            ASSERT_NE(first, nullptr);
            Host::INode* node = host->CreateObjectNode(first, u"Sun");
            const Point3Like z{0.6f, -0.3f, 0.5f};
            // The third row is the axis the preview reads. It is not of unit length, so the
            // normalising is tested too; its z is positive, so it is not lifted to the horizon.
            node->SetNodeTM(0, Host::Matrix3(Host::Point3(1, 0, 0), Host::Point3(0, 1, 0),
                                             Host::Point3(z.x, z.y, z.z), Host::Point3(0, 0, 0)));
            auto* second = static_cast<Host::Object*>(Host::CreateInstance(Host::LIGHT_CLASS_ID, Contract::SUN_CLASS_ID));
            // Added after the first and left without a transform, so the picture would differ if
            // the search took this one.
            host->CreateObjectNode(second, u"Other");
            sun.dirTo = unit(z.x, z.y, z.z);
        }
        SkyShader reference;
        reference.init(&params, withSun ? &sun : nullptr);
        NoHandles maker;
        // Starts as NEVER, so the check that time 0 is inside passes only if the call has set the
        // interval.
        Host::Interval valid = Host::NEVER;
        // The call hands over ownership, and the unique_ptr frees the picture at the end of each
        // turn.
        std::unique_ptr<Host::ViewportImage> image(sky->GetVPDisplayDIB(0, maker, valid));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, SkyTex::PREVIEW_WIDTH);
        EXPECT_EQ(image->height, SkyTex::PREVIEW_HEIGHT);
        EXPECT_TRUE(valid.InInterval(0));
        for (const Case& c : cases) {
            const Rgb expected = reference.evalSky(c.direction) * 0.03f;
            const Rgb value = at(*image, c.x, c.y);
            // The allowance grows with brightness: the picture's directions come from double
            // arithmetic on pixel positions and differ slightly from the ones written in the
            // table.
            EXPECT_NEAR(value.r(), expected.r(), 1e-4f * (1.f + expected.r())) << c.name;
            EXPECT_NEAR(value.b(), expected.b(), 1e-4f * (1.f + expected.b())) << c.name;
        }
    }
}

TEST_F(SkyTexTest, TheRolloutsEnableTheControlsOfTheChosenModel) {
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(sky));
    Host::IRollupWindow& rollup = editor.Rollup();
    // One panel per rollout in the order the block adds them: the main page is 0, the gradient
    // model's page 1.
    ASSERT_EQ(rollup.GetNumPanels(), 2);
    struct Case {
        int model;
        bool turbidity;
        bool tilkfake;
    };
    // The gradient model stands between the two physical ones, so the controls have to switch over
    // and back again.
    for (const Case& c : {Case{SkyParams::PREETHAM, true, false}, Case{SkyParams::TILKFAKE, false, true},
                          Case{SkyParams::HOSEK_WILKIE, true, false}}) {
        block()->SetValue(SkyTex::SKY_MODEL, 0, c.model);
        const Host::HWND main = rollup.GetPanelDlg(0);
        const Host::HWND tilkfake = rollup.GetPanelDlg(1);
        for (const Host::HWND page : {main, tilkfake}) {
            // The dialog procedure sets the controls only while painting, so both pages are made
            // to repaint before their state is read.
            Host::InvalidateHostWindow(page);
            Host::UpdateHostWindow(page);
        }
        // Windows reports the state as any non-zero number, hence the comparison with 0 before it
        // is matched with a bool.
        EXPECT_EQ(Host::IsWindowEnabled(Host::GetDlgItem(main, SkyTex::IDC_TURBIDITY_SPIN)) != 0, c.turbidity) << c.model;
        for (const int id : {int(SkyTex::IDC_TILKFAKE_ZENITH), int(SkyTex::IDC_TILKFAKE_HORIZON),
                             int(SkyTex::IDC_TILKFAKE_SUNDISK_SPIN), int(SkyTex::IDC_TILKFAKE_SUNSIDE_SPIN),
                             int(SkyTex::IDC_TILKFAKE_SUNBLEED_SPIN), int(SkyTex::IDC_TILKFAKE_FALLOFF_SPIN)}) {
            EXPECT_EQ(Host::IsWindowEnabled(Host::GetDlgItem(tilkfake, id)) != 0, c.tilkfake) << c.model << " " << id;
        }
    }
}

} // namespace
} // namespace Velmix
