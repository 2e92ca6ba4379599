/*
 * Builds small trees of host maps with known colours, names and image files, wraps each in a
 * MaxMap and compares what comes back with values worked out by hand. The tests adjust the shared
 * render parameters first, since cloning, warnings and bitmap watching are settled while a MaxMap
 * is constructed. Evaluation tests then call it at a CorePoint and read either the result or what
 * the probe map recorded. Warning tests need no evaluation: they build a MaxMap, let it go and
 * count lines in the host log. The last test turns a tree into XML and compares the text.
 */
#include "hostplugin/parsers/MaxMap.h"

#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/materials/ProceduralMaps.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/MaxShadeContext.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/ImageGamma.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <cmath>
#include <fstream>
#include <limits>

namespace Velmix {
namespace {

using Testing::CorePoint;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

/// A host map with fixed answers that records the shading point it was asked at.
class ProbeMap : public Host::Texmap {
public:
    // The class ID is a parameter so that a probe can pose as a particular plug-in's map, as the
    // cloning test does.
    explicit ProbeMap(Host::Class_ID id = Host::Class_ID(0x7e571001, 1)) : m_id(id) {}
    Host::Class_ID ClassID() override { return m_id; }
    Host::AColor EvalColor(Host::ShadeContext& sc) override {
        record(sc);
        return colour;
    }
    float EvalMono(Host::ShadeContext& sc) override {
        record(sc);
        return mono;
    }
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override {
        record(sc);
        return perturb;
    }
    // Copies the answers but not the recorded context and filterMaps, so a clone starts as if
    // never asked. A test that reads the recording must therefore have MaxMap evaluate the probe
    // itself, not a clone.
    Host::ReferenceTarget* Clone(Host::RemapDir&) override {
        auto* copy = new ProbeMap(m_id);
        copy->colour = colour;
        copy->mono = mono;
        copy->perturb = perturb;
        return copy;
    }

    // Channels, mono and perturb all differ, so a result taken from the wrong channel or the wrong
    // Eval method shows up as a wrong number.
    Host::AColor colour{0.25f, 0.5f, 0.75f, 1.f};
    float mono = 0.4f;
    Host::Point3 perturb{0.1f, 0.2f, 0.3f};
    /// The last context: 'S' surface, 'B' background, and its filterMaps.
    char context = 0;
    // Starts at -1, a value none of the tests expect, so a probe that was never evaluated cannot
    // pass for one asked with 0 or 1.
    int filterMaps = -1;

private:
    // Overwrites the previous record, so a test has to read it after each evaluation. One class ID
    // counts as 'S'; every other context reads as 'B'.
    void record(Host::ShadeContext& sc) {
        context = sc.ClassID().PartB() == 0xad8731c5 ? 'S' : 'B';
        filterMaps = sc.filterMaps;
    }
    Host::Class_ID m_id;
};

// GoogleTest makes a new fixture object for each test, so changes to params in one test do not
// carry over to another.
class MaxMapTest : public Testing::RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        params.projType = Host::PROJ_PERSPECTIVE;
        params.devWidth = 10;
        params.devHeight = 10;
        // Off by default so that MaxMap evaluates the very object the test holds; the probe tests
        // change its answers and read its record through their own pointer.
        params.cloneMaps = false;
        params.texmapFiltering = 1;
    }

    RenderParams params;
};

// One host answer and the result expected after MaxMap's multipliers, which the loop fixes at 2
// for colour and 0.5 for alpha.
struct EvalCase {
    const char* name;
    std::uint32_t flags;
    Host::AColor colour;
    float mono;
    Rgb expected;
    float expectedAlpha;
};

TEST_F(MaxMapTest, InvalidHostResultsNeverReachTheCoreAndMultipliersApply) {
    // Expected values include the multipliers. Plain: 0.25 * 2 = 0.5 and alpha 0.5 * 0.5 = 0.25.
    // One NaN channel replaces the whole colour by red, alpha included: 1 * 2 = 2 and 1 * 0.5 =
    // 0.5. Alpha is limited to 0..1 before it is multiplied, so 1.7 gives 0.5 and -0.2 gives 0,
    // while a NaN or ignored alpha counts as 1. The mono rows carry a colour of 9, which would
    // come out as 18 if EvalColor were asked. Infinite mono ends as 1 even with the multiplier of
    // 2.
    const std::vector<EvalCase> cases = {
        {"plain", 0, {0.25f, 0.5f, 0.75f, 0.5f}, 0.f, Rgb(0.5f, 1.f, 1.5f), 0.25f},
        {"NaN green shows red", 0, {0.25f, NaN, 0.75f, 0.5f}, 0.f, Rgb(2.f, 0.f, 0.f), 0.5f},
        {"ignored alpha", IGNORE_ALPHA, {0.25f, 0.5f, 0.75f, 0.3f}, 0.f, Rgb(0.5f, 1.f, 1.5f), 0.5f},
        {"alpha above 1", 0, {0.f, 0.f, 0.f, 1.7f}, 0.f, Rgb(0.f, 0.f, 0.f), 0.5f},
        {"alpha below 0", 0, {0.f, 0.f, 0.f, -0.2f}, 0.f, Rgb(0.f, 0.f, 0.f), 0.f},
        {"NaN alpha", 0, {0.f, 0.f, 0.f, NaN}, 0.f, Rgb(0.f, 0.f, 0.f), 0.5f},
        {"mono", MONO, {9.f, 9.f, 9.f, 0.f}, 0.4f, Rgb(0.8f, 0.8f, 0.8f), 0.5f},
        {"infinite mono", MONO, {9.f, 9.f, 9.f, 0.f}, INF, Rgb(1.f, 1.f, 1.f), 0.5f},
    };
    CorePoint point;
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* probe = new ProbeMap();
        probe->colour = c.colour;
        probe->mono = c.mono;
        MaxMap map(params, nullptr, probe, c.flags, 2.f, 0.5f);
        // Starts outside the expected range of 0 to 0.5, so a call that leaves alpha unwritten
        // fails.
        float alpha = -1.f;
        const Rgb got = map.evalColor(point, nullptr, alpha);
        // NaN compares unequal to everything, so a NaN that slips through fails here too.
        EXPECT_FLOAT_EQ(got.r(), c.expected.r());
        EXPECT_FLOAT_EQ(got.g(), c.expected.g());
        EXPECT_FLOAT_EQ(got.b(), c.expected.b());
        EXPECT_FLOAT_EQ(alpha, c.expectedAlpha);
        probe->MaybeAutoDelete();
    }
    auto* probe = new ProbeMap();
    MaxMap map(params, nullptr, probe, 0, 2.f, 0.5f);
    // Changing the probe after the map is built works because the map holds this object, not a
    // copy. An infinite component has to come out as 0.
    probe->perturb = Host::Point3(INF, 0.f, 0.f);
    EXPECT_EQ(map.evalBump(point, nullptr).x(), 0.f);
    probe->perturb = Host::Point3(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(map.evalBump(point, nullptr).z(), 0.6f);
    float alpha = 0.f;
    // The flags lack MONO, yet evalMono still asks the host's EvalMono: 0.4 * 2 = 0.8. The average
    // of the default colour, 0.5, would have given 1.
    EXPECT_FLOAT_EQ(map.evalMono(point, nullptr, alpha), 0.8f);
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    probe->MaybeAutoDelete();
}

// The context depends on both the hit kind and the kind of evaluation: in a medium, colour uses
// the background context while mono and bump keep the surface one. UNFILTERED turns filterMaps to
// 0 for colour and mono on a surface, but leaves bump and the background context at 1.
TEST_F(MaxMapTest, HitKindsChooseTheContextAndUnfilteredMapsAreUnfilteredOnSurfaces) {
    struct KindCase {
        int hitKind;
        std::uint32_t flags;
        const char* contexts;
    };
    // Per case: the context of the colour, mono and bump evaluations, and their filterMaps.
    const std::vector<KindCase> cases = {
        {IShadeContext::HIT_KIND_SURFACE, 0, "S1 S1 S1"},
        {IShadeContext::HIT_KIND_MEDIUM, 0, "B1 S1 S1"},
        {IShadeContext::HIT_KIND_NONE, 0, "B1 B1 B1"},
        {IShadeContext::HIT_KIND_SURFACE, UNFILTERED, "S0 S0 S1"},
        {IShadeContext::HIT_KIND_NONE, UNFILTERED, "B1 B1 B1"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.hitKind) + " " + std::to_string(c.flags));
        auto* probe = new ProbeMap();
        MaxMap map(params, nullptr, probe, c.flags);
        CorePoint point;
        point.hitKind = c.hitKind;
        std::string seen;
        float alpha = 0.f;
        map.evalColor(point, nullptr, alpha);
        // Read before the next evaluation, which overwrites the record. A surface context with
        // filtering on adds "S1 ".
        seen += probe->context + std::to_string(probe->filterMaps) + " ";
        map.evalMono(point, nullptr, alpha);
        seen += probe->context + std::to_string(probe->filterMaps) + " ";
        map.evalBump(point, nullptr);
        seen += probe->context + std::to_string(probe->filterMaps);
        EXPECT_EQ(seen, c.contexts);
        probe->MaybeAutoDelete();
    }
}

TEST_F(MaxMapTest, ClonesUnlessTheTreeForbidsAndWarnsAboutMapsItCannotRenderWell) {
    params.cloneMaps = true;
    auto* checker = new Host::CheckerTex();
    checker->pblock->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(1.f, 0.f, 0.f));
    {
        // The inner scope ends this MaxMap and its clone before the tree is changed below.
        MaxMap map(params, nullptr, checker, 0);
        EXPECT_TRUE(map.ownsTexmap());
        EXPECT_NE(map.texmap(), checker);
        // An edit of the scene's map does not reach the render's clone.
        checker->pblock->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(0.f, 1.f, 0.f));
        CorePoint point;
        // Gives the same coordinates for every map channel, at a spot where the checker shows
        // COLOR1. The clone still holds red there, so r is 1; the edited scene map would give 0.
        point.mapCoords = [](int) { return Float4(0.75f, 0.25f, 0.f, 0.f); };
        float alpha = 0.f;
        EXPECT_FLOAT_EQ(map.evalColor(point, nullptr, alpha).r(), 1.f);
    }
    // A tree holding a Substance map is never cloned; interactive renders warn about it, the
    // material editor does not.
    auto* substance = new ProbeMap(Host::Class_ID(0xa661c7ff, 0x68ab72cd));
    substance->SetName(u"Weathered");
    // The map sits below the root, so finding it takes a walk through the tree; the warning then
    // names this sub-map and not the checker.
    checker->SetSubTexmap(1, substance);
    params.interactive = true;
    {
        MaxMap map(params, nullptr, checker, 0);
        // cloneMaps is still true here: the content of the tree overrides the parameter, and
        // MaxMap works on the scene's own checker without owning it.
        EXPECT_FALSE(map.ownsTexmap());
        EXPECT_EQ(map.texmap(), checker);
    }
    params.inMtlEdit = 1;
    { MaxMap map(params, nullptr, checker, 0); }
    int warnings = 0;
    for (const std::string& line : hostLog()) {
        warnings += line.find("'Substance' map is known to cause crashes when used with interactive rendering. "
                              "Offending map: Weathered") != std::string::npos;
    }
    // Two maps were built with interactive on, one outside and one inside the material editor; the
    // single line comes from the first.
    EXPECT_EQ(warnings, 1);
    checker->MaybeAutoDelete();
}

/// An image map that says it loaded a PNG with gamma 2.2.
class GammaImageMap : public ProbeMap, public Contract::ImageGammaInterface {
public:
    // The cast selects the interface base explicitly, since the object has two bases at different
    // addresses. Overriding one GetInterface hides the inherited overloads, which the
    // using-declaration brings back. Clone is inherited and returns a plain ProbeMap without this
    // interface, so this map relies on the fixture leaving cloneMaps off.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override {
        return id == Contract::IMAGE_GAMMA_INTERFACE ? static_cast<Contract::ImageGammaInterface*>(this) : nullptr;
    }
    using Host::Animatable::GetInterface;
    Host::MSTR getResolvedFileName(Host::TimeValue) override { return u"/maps/bricks_normal.png"; }
    float getEffectiveGamma() override { return 2.2f; }
};

// A normal map over an image of the wrong gamma is warned about, naming the map; the material
// editor's renders say nothing.
TEST_F(MaxMapTest, WarnsAboutANormalMapOverAnImageOfTheWrongGammaOutsideTheMaterialEditor) {
    auto* bump = new Host::NormalBumpTex();
    bump->SetName(u"Bricks");
    bump->GetParamBlock(0)->SetValue(Host::NormalBumpTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(new GammaImageMap()));
    // Counts over the whole test, so a count that is still 1 after the second map means the
    // material-editor build added nothing.
    const auto warnings = [this] {
        return logged("A normal map appears to be using input image with incorrect gamma. This can cause shading "
                      "artifacts. Offending map: Bricks");
    };
    { MaxMap map(params, nullptr, bump, 0); }
    EXPECT_EQ(warnings(), 1);
    params.inMtlEdit = 1;
    { MaxMap map(params, nullptr, bump, 0); }
    EXPECT_EQ(warnings(), 1);
    bump->MaybeAutoDelete();
}

TEST_F(MaxMapTest, WatchesEachBitmapOnceAndForgetsWatchersWhenEitherSideGoes) {
    Host::Bitmap image(2, 2, false);
    Host::BitmapInfo info;
    info.SetName(Host::toHost((folder / "wall.exr").genericStr()));
    // The file has to exist for the bitmap to load an image; without one there would be nothing to
    // watch, so the test stops here on failure.
    ASSERT_TRUE(image.Write(&info));
    auto* bitmap = new Host::BitmapTex();
    bitmap->SetMapName(info.Filename());
    // The same map twice in one tree.
    auto* checker = new Host::CheckerTex();
    checker->SetSubTexmap(0, bitmap);
    checker->SetSubTexmap(1, bitmap);
    {
        MaxMap map(params, nullptr, checker, 0);
        EXPECT_EQ(map.watcherCount(), 1);
        // The watcher is registered on the image as an output, which is how it hears of the image
        // being freed. One output confirms that two slots sharing a bitmap do not register twice.
        EXPECT_EQ(bitmap->GetBitmap(0)->NumOutputs(), 1);
        // The host frees the image while no frame runs: the watcher only leaves the list.
        bitmap->FreeBitmap();
        EXPECT_EQ(map.watcherCount(), 0);
    }
    // Building a map after the image was freed yields a watcher again. It lives on the heap so
    // that the test decides when it goes, before the image does.
    MaxMap* map = new MaxMap(params, nullptr, checker, 0);
    EXPECT_EQ(map->watcherCount(), 1);
    delete map;
    // The map bridge is gone; freeing the image now calls nothing on it.
    bitmap->FreeBitmap();
    checker->MaybeAutoDelete();
}

TEST_F(MaxMapTest, ABitmapWithoutItsImageIsNamedOncePerFileWithItsMapsName) {
    const std::string broken = (folder / "broken.png").genericStr().toUtf8();
    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // bitmap opens it. This file exists but cannot be decoded, which leads to "Cannot read"
    // instead of "Cannot find".
    std::ofstream(broken) << "not an image";
    // Covers a missing file with a map name, a missing file without one, and an unreadable file.
    // The empty name must drop the "of map" part from the message.
    const struct {
        const char16_t* mapName;
        std::string file;
        std::string text;
    } cases[] = {
        {u"Wood", (folder / "wood.png").genericStr().toUtf8(),
         "Cannot find the bitmap file of map Wood: " + (folder / "wood.png").genericStr().toUtf8()},
        {u"", (folder / "stone.png").genericStr().toUtf8(),
         "Cannot find the bitmap file " + (folder / "stone.png").genericStr().toUtf8()},
        {u"Tiles", broken, "Cannot read the bitmap file of map Tiles: " + broken},
    };
    // A tree of the three: a checker of the first and of a checker of the other two.
    Host::Texmap* bitmaps[3];
    for (int i = 0; i < 3; ++i) {
        auto* bitmap = new Host::BitmapTex();
        bitmap->SetName(cases[i].mapName);
        bitmap->SetMapName(Host::toHost(String::fromUtf8(cases[i].file)).c_str());
        bitmaps[i] = bitmap;
    }
    auto* inner = new Host::CheckerTex();
    inner->SetSubTexmap(0, bitmaps[1]);
    inner->SetSubTexmap(1, bitmaps[2]);
    auto* checker = new Host::CheckerTex();
    checker->SetSubTexmap(0, bitmaps[0]);
    checker->SetSubTexmap(1, inner);
    hostLog();
    // Maps made twice in one render, and once in a material-editor render.
    { MaxMap map(params, nullptr, checker, 0); }
    { MaxMap map(params, nullptr, checker, 0); }
    params.inMtlEdit = 1;
    { MaxMap map(params, nullptr, checker, 0); }
    // Kept in a variable because both loops below search the same lines.
    const std::vector<std::string> lines = hostLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int found = 0;
        for (const std::string& line : lines) {
            found += line.find(c.text + "; the map is rendered without its image.") != std::string::npos;
        }
        // Three MaxMaps were built over the same tree, yet each file is reported once, so the
        // memory of what was reported outlasts a single MaxMap.
        EXPECT_EQ(found, 1);
    }
    for (const std::string& line : lines) {
        // An empty name pasted into the longer wording would leave exactly this text behind.
        EXPECT_EQ(line.find("of map :"), std::string::npos) << line;
    }
    checker->MaybeAutoDelete();
}

/// Names copied files "copied/<name>" and writes nothing else.
class NamingResources : public IResourceManager {
public:
    // Drops the folder, so the expected XML does not depend on where the test's files are written.
    String exportFile(const String& path) override { return "copied/" + FilePath(path).fileName(); }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
};

TEST_F(MaxMapTest, ExportWritesTheHostTreeAsCoreMapClasses) {
    Host::Bitmap image(2, 2, false);
    Host::BitmapInfo info;
    info.SetName(Host::toHost((folder / "bricks.exr").genericStr()));
    ASSERT_TRUE(image.Write(&info));
    auto* bitmap = new Host::BitmapTex();
    bitmap->SetMapName(info.Filename());
    auto* checker = new Host::CheckerTex();
    checker->SetName(u"Tiles");
    checker->SetSubTexmap(1, bitmap);
    checker->pblock->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(0.5f, 0.25f, 1.f));
    // Sets mirror in U and wrap in V on the bitmap's generator alone; hence bitmapUv says Mirror
    // and Repeat while the checker's own uv keeps Repeat for both.
    static_cast<Host::StdUVGen*>(bitmap->GetTheUVGen())->SetTextureTiling(Host::U_MIRROR | Host::V_WRAP);
    NamingResources resources;
    // Builds a new MaxMap on each call, so an edit of the checker between calls shows in the next
    // export. Success is expected even for the tree with a map the export does not know.
    const auto exported = [&](std::uint32_t flags, float multiplier, float alpha) {
        MaxMap map(params, nullptr, checker, flags, multiplier, alpha);
        XmlWriterNode node("map");
        EXPECT_TRUE(map.exportXml(resources, node));
        return node.toString(false).toUtf8();
    };
    const std::string uv = "<uvMap><mapChannel>1</mapChannel><mode>uvw</mode><enviroMode>screen</enviroMode>"
                           "<wrapModeU>Repeat</wrapModeU><wrapModeV>Repeat</wrapModeV><enviroRotate>-90</enviroRotate>"
                           "<useRealWorldScale>0</useRealWorldScale></uvMap>";
    const std::string bitmapUv = "<uvMap><mapChannel>1</mapChannel><mode>uvw</mode><enviroMode>screen</enviroMode>"
                                 "<wrapModeU>Mirror</wrapModeU><wrapModeV>Repeat</wrapModeV>"
                                 "<enviroRotate>-90</enviroRotate><useRealWorldScale>0</useRealWorldScale></uvMap>";
    // Slot 0 has no map, so COLOR1 is written as a Solid; slot 1 has one, so the bitmap is written
    // in place of the second colour.
    const std::string checkerXml = "<map class=\"Mix\" originalMapClass=\"Checker\"><operation>mix</operation>"
                                   "<amountB><map class=\"checker\"><size>1</size></map></amountB>"
                                   "<a><map class=\"Solid\">0.5 0.25 1</map></a>"
                                   "<b><map originalMapClass=\"Bmtex\" class=\"Texture\"><image>copied/bricks.exr</image>"
                                   "<bumpStrength>0.01</bumpStrength>" + bitmapUv + "</map></b>" + uv + "</map>";
    // With a colour multiplier of 1 and alpha ignored, the alpha multiplier of 0.5 has no effect
    // and no ToneMap is wrapped around the tree.
    EXPECT_EQ(exported(IGNORE_ALPHA, 1.f, 0.5f), checkerXml);
    EXPECT_EQ(exported(0, 2.f, 0.5f),
              "<map class=\"ToneMap\"><multiplier>2 2 2</multiplier><alphaMultiplier>0.5</alphaMultiplier>"
              "<child>" + checkerXml + "</child></map>");
    // The colour multiplier still applies here, but an ignored alpha must not bring its multiplier
    // into the output.
    EXPECT_EQ(exported(IGNORE_ALPHA, 2.f, 0.5f).find("alphaMultiplier"), std::string::npos);
    // A map the export does not know becomes a red solid with an error.
    checker->SetSubTexmap(0, new ProbeMap());
    // The map in slot 0 now takes precedence over COLOR1: the output is 1 0 0 and not 0.5 0.25 1.
    EXPECT_NE(exported(IGNORE_ALPHA, 1.f, 1.f).find("<a><map class=\"Solid\">1 0 0</map></a>"), std::string::npos);
    bool reported = false;
    for (const std::string& line : hostLog()) {
        reported = reported || line.find("Cannot export map: ") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    checker->MaybeAutoDelete();
}

} // namespace
} // namespace Velmix
