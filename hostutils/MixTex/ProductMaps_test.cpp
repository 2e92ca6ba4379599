// The ambient-occlusion, normal, mix, output, data and colour-mapper maps evaluated at host
// shading points outside a render (the material editor and other renderers), their exports
// through a child-map exporter of the test, the normal map's gamma check and the gradient editing.

#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "host/objects/ExclList.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostWindows.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/UiScript.h"
#include "hostutils/AoTex/AoTex.h"
#include "hostutils/ColorMapperTex/ColorMapperTex.h"
#include "hostutils/ColorMapperTex/GradientWindow.h"
#include "hostutils/DataTex/DataTex.h"
#include "hostutils/MixTex/MixTex.h"
#include "hostutils/PluginTemplate/NormalMapGamma.h"
#include "hostutils/contract/ImageGamma.h"
#include "hostutils/NormalTex/NormalTex.h"
#include "hostutils/OutputTex/OutputTex.h"
#include "hostutils/PluginTemplate/UvwContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmix {
namespace {

using namespace Host::Testing;
using Host::AColor;
using Host::Point3;


/// A map of one colour (and alpha), one perturbation and, optionally, an image file with a gamma.
class ConstTex : public Host::Texmap, public Contract::ImageGammaInterface {
public:
    explicit ConstTex(AColor c, Point3 perturb = Point3()) : color(c), perturbation(perturb) {}
    // With a file name the map reports the class ID of an entry of the plug-in's table, without
    // one an ID of its own, so one test class serves both as an image map and as a plain colour.
    Host::Class_ID ClassID() override { return file.empty() ? Host::Class_ID(0x7e57, 1) : Contract::UTILITY_CLASSES[24].id; }
    void GetClassName(Host::MSTR& name) override { name = u"ConstTex"; }
    AColor EvalColor(Host::ShadeContext&) override { return color; }
    float EvalMono(Host::ShadeContext&) override { return (color.r + color.g + color.b) / 3.f; }
    Point3 EvalNormalPerturb(Host::ShadeContext&) override { return perturbation; }
    // The copy gets the colour and the perturbation but neither file nor gamma, so the clone of an
    // image is a plain colour map.
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new ConstTex(color, perturbation); }
    // The image interface is offered together with the file name; with an empty name callers see a
    // map that is no image.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override {
        return id == Contract::IMAGE_GAMMA_INTERFACE && !file.empty() ? static_cast<Contract::ImageGammaInterface*>(this)
                                                                      : nullptr;
    }
    using Host::Animatable::GetInterface;
    Host::MSTR getResolvedFileName(Host::TimeValue) override { return file; }
    float getEffectiveGamma() override { return gamma; }

    AColor color;
    Point3 perturbation;
    Host::MSTR file;
    float gamma = 1.f;
};

// Four significant digits hide rounding noise, so expected values are written as this prints them:
// 0.6 / 0.7 appears as 0.8571 and 500000 as 5e+05.
std::string text(const AColor& c) {
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%.4g %.4g %.4g %.4g", c.r, c.g, c.b, c.a);
    return buffer;
}
std::string text(const Point3& p) {
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%.4g %.4g %.4g", p.x, p.y, p.z);
    return buffer;
}

/// Writes a child as "class=Solid" with its fallback, or as the test map's class name.
const Contract::ChildMapExporter EXPORT_CHILD = [](Host::Texmap* child, const Rgb& fallback, XmlWriterNode& e) {
    // A null child stands for a slot without a map in use; its fallback colour is written as text,
    // so the tests can see which colour the exporter passed.
    if (!child) {
        e.addAttribute(u"class", u"Solid");
        e.setValue(toString(fallback.r()) + " " + toString(fallback.g()) + " " + toString(fallback.b()));
        return;
    }
    Host::MSTR name;
    child->GetClassName(name);
    e.addAttribute(u"class", String(name.c_str()));
};

/// The element a map writes, or "false" when it declines.
template <typename T>
std::string exported(T* map) {
    XmlWriterNode element(u"map");
    // The maps under test write their values and children only; the resources are never asked.
    struct NoResources : IResourceManager {
        String exportFile(const String&) override { return String(); }
        void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
        void exportMap(const ColorOrMap&, bool, XmlWriterNode&) override {}
    } none;
    if (!map->exportMap(none, EXPORT_CHILD, element)) {
        // A map that declines must leave the element untouched; if it wrote something first, the
        // result is "false, written" and a comparison with "false" fails.
        return element.getNumChildren() == 0 && element.getNumAttributes() == 0 ? "false" : "false, written";
    }
    return element.toString(false).toUtf8();
}

class ProductMapsTest : public HostFixture {
public:
    /// A new map of the class, deleted with the test (with every map below it).
    template <typename T>
    T* make(ClassDescCommon* desc) {
        // The pointer from Create is taken as an Animatable first and then cast down to T; classes
        // with several bases need that second step to get the right address.
        T* map = static_cast<T*>(static_cast<Host::Animatable*>(desc->Create(0)));
        made.push_back(map);
        return map;
    }
    void TearDown() override {
        // Newest first: a map under another one is freed with it.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            (*it)->MaybeAutoDelete();
        }
        // The maps go first, while the fixture's host still exists.
        HostFixture::TearDown();
    }
    // Brings the map's cached values up to date at time 0. The mix evaluates and exports from such
    // a cache, so a test calls this after SetValue and before it looks at the result; the narrowed
    // interval is dropped.
    void update(Host::Texmap* map) {
        Host::Interval valid = Host::FOREVER;
        map->Update(0, valid);
    }
    TestShadeContext sc;
    std::vector<Host::ReferenceTarget*> made;
};

TEST_F(ProductMapsTest, MixOperationsCombineTheLayersAndBlendByTheAmount) {
    // Base (0.4, 0.6, 0.5) alpha 0.5, top (0.2, 0.7, 1) alpha 0.8, amount 1 unless given.
    struct Case {
        int operation;
        float amount;
        const char* expected;
    } cases[] = {
        {MixTex::ADD, 1.f, "0.6 1.3 1.5 1"},
        {MixTex::SUBTRACT, 1.f, "0.2 -0.1 -0.5 -0.3"},
        {MixTex::MULTIPLY, 1.f, "0.08 0.42 0.5 0.4"},
        {MixTex::DIVIDE, 1.f, "2 0.8571 0.5 0.625"},
        {MixTex::MINIMUM, 1.f, "0.2 0.6 0.5 0.5"},
        {MixTex::MAXIMUM, 1.f, "0.4 0.7 1 0.8"},
        {MixTex::MIX, 0.25f, "0.35 0.625 0.625 0.575"},
        {MixTex::GAMMA, 1.f, "0.01024 0.482 0.5 0.4204"},
        {MixTex::DIFFERENCE, 0.5f, "0.3 0.35 0.5 0.75"},
        {MixTex::SCREEN, 1.f, "0.52 0.88 1 0.5"},
        // Overlay: the multiply branch for red (base below 0.5), the screen branch for the rest.
        {MixTex::OVERLAY, 1.f, "0.16 0.76 1 0.5"},
        {MixTex::COLOR_DODGE, 1.f, "0.5 2 5e+05 0.5"},
        {MixTex::COLOR_BURN, 1.f, "-2 0.4286 0.5 0.5"},
        {MixTex::LINEAR_BURN, 1.f, "-0.4 0.3 0.5 0.3"},
        // Amount 0 is the base layer whatever the operation.
        {MixTex::GAMMA, 0.f, "0.4 0.6 0.5 0.5"},
    };
    auto* mix = make<MixTex>(getMixTexCd());
    // These two maps are not listed in made: the mix refers to them and they are freed with it.
    auto* base = new ConstTex(AColor(0.4f, 0.6f, 0.5f, 0.5f));
    auto* top = new ConstTex(AColor(0.2f, 0.7f, 1.f, 0.8f));
    mix->pblock->SetValue(MixTex::TEXMAP_BOTTOM, 0, static_cast<Host::Texmap*>(base));
    mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(top));
    // The amount blends base and result afterwards. Difference at 0.5 gives red 0.5 * 0.4 + 0.5 *
    // 0.2 = 0.3 and alpha 0.5 * 0.5 + 0.5 * 1 = 0.75. Subtract shows that alpha has no lower
    // bound: 0.5 - 0.8 = -0.3.
    for (const Case& c : cases) {
        mix->pblock->SetValue(MixTex::OPERATION, 0, c.operation);
        mix->pblock->SetValue(MixTex::AMOUNT, 0, c.amount);
        update(mix);
        EXPECT_EQ(text(mix->EvalColor(sc)), c.expected) << "operation " << c.operation;
    }
}

TEST_F(ProductMapsTest, MixDefaultsLayersMultipliersContrastsAndSwitches) {
    auto* mix = make<MixTex>(getMixTexCd());
    update(mix);
    // The slots are empty here, so both layers are colours: 1 + 0 in each channel, and alpha 1 + 1
    // cut to 1.
    EXPECT_EQ(text(mix->EvalColor(sc)), "1 1 1 1") << "white top added to black base";
    // Contrast 1 on the top takes 0.1 from it; multipliers scale before the operation.
    mix->pblock->SetValue(MixTex::OFFSET_TOP, 0, 1.f);
    mix->pblock->SetValue(MixTex::MULTIPLIER_BOTTOM, 0, 2.f);
    mix->pblock->SetValue(MixTex::COLOR_BOTTOM, 0, Host::Color(0.1f, 0.2f, 0.3f));
    update(mix);
    // Red is 2 * 0.1 from the base plus 1 - 0.1 from the top, 1.1 in all; colour has no upper
    // limit, unlike alpha.
    EXPECT_EQ(text(mix->EvalColor(sc)), "1.1 1.3 1.5 1");
    // A switched-off map leaves its colour in place; an amount map is used unclamped.
    mix->pblock->SetValue(MixTex::OFFSET_TOP, 0, 0.f);
    mix->pblock->SetValue(MixTex::MULTIPLIER_BOTTOM, 0, 1.f);
    mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(new ConstTex(AColor(0, 0, 1, 1))));
    mix->pblock->SetValue(MixTex::TEXMAP_TOP_ON, 0, 0);
    mix->pblock->SetValue(MixTex::OPERATION, 0, int(MixTex::MIX));
    mix->pblock->SetValue(MixTex::TEXMAP_MIX, 0, static_cast<Host::Texmap*>(new ConstTex(AColor(2, 2, 2, 1))));
    update(mix);
    // The blue map is switched off, so the top is still white: red is (1 - 2) * 0.1 + 2 * 1 = 1.9.
    // With the blue map in use red would be -0.1.
    EXPECT_EQ(text(mix->EvalColor(sc)), "1.9 1.8 1.7 1") << "amount 2 extrapolates beyond the top";
}

TEST_F(ProductMapsTest, MixWithMissingOrDegenerateInputsGivesDefinedValues) {
    struct Case {
        const char* what;
        int operation;
        AColor top;
        AColor base;
        const char* expected;
    } cases[] = {
        {"divide by black", MixTex::DIVIDE, AColor(0, 0, 0, 1), AColor(0.5f, 0.5f, 0.5f, 1), "250 250 250 1"},
        {"burn by black", MixTex::COLOR_BURN, AColor(0, 0, 0, 1), AColor(0.5f, 0.5f, 0.5f, 1), "-5e+05 -5e+05 -5e+05 1"},
        {"transparent over transparent", MixTex::DIVIDE, AColor(1, 1, 1, 0), AColor(1, 1, 1, 0), "1 1 1 1"},
        {"gamma of a negative base", MixTex::GAMMA, AColor(0.4f, 0.4f, 0.4f, 1), AColor(-1, -1, -1, 1), "0 0 0 1"},
        {"gamma by zero", MixTex::GAMMA, AColor(0, 0, 0, 0), AColor(2, 2, 2, 1), "0 0 0 1"},
    };
    // Division gives 0.5 / 0.002 = 250. Burn gives 1 - 0.5 / 0.000001 = -499999, printed as
    // -5e+05. Alpha 0 over alpha 0 is not a number and becomes 1. The two gamma cases yield a
    // value that is not a number and an infinity, and both end as 0.
    for (const Case& c : cases) {
        auto* mix = make<MixTex>(getMixTexCd());
        mix->pblock->SetValue(MixTex::OPERATION, 0, c.operation);
        mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(new ConstTex(c.top)));
        mix->pblock->SetValue(MixTex::TEXMAP_BOTTOM, 0, static_cast<Host::Texmap*>(new ConstTex(c.base)));
        update(mix);
        const AColor r = mix->EvalColor(sc);
        EXPECT_TRUE(std::isfinite(r.r) && std::isfinite(r.a)) << c.what;
        EXPECT_EQ(text(r), c.expected) << c.what;
    }
    // Switched-on slots without maps use the colours.
    auto* empty = make<MixTex>(getMixTexCd());
    empty->pblock->SetValue(MixTex::OPERATION, 0, int(MixTex::MULTIPLY));
    update(empty);
    EXPECT_EQ(text(empty->EvalColor(sc)), "0 0 0 1");
    EXPECT_EQ(text(empty->EvalNormalPerturb(sc)), "0 0 0");
}

TEST_F(ProductMapsTest, MixPerturbationsFollowTheOperation) {
    auto* mix = make<MixTex>(getMixTexCd());
    mix->pblock->SetValue(MixTex::TEXMAP_BOTTOM, 0,
                          static_cast<Host::Texmap*>(new ConstTex(AColor(), Point3(1.f, 2.f, 3.f))));
    mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0,
                          static_cast<Host::Texmap*>(new ConstTex(AColor(), Point3(0.5f, -1.f, 4.f))));
    // The top's perturbation is doubled to (1, -2, 8) before the operation, while the base stays
    // (1, 2, 3): multiply gives 1 * 1, 2 * -2, 3 * 8.
    mix->pblock->SetValue(MixTex::MULTIPLIER_TOP, 0, 2.f);
    const struct {
        int operation;
        const char* expected;
    } cases[] = {{MixTex::ADD, "2 0 11"},      {MixTex::SUBTRACT, "0 4 -5"}, {MixTex::MULTIPLY, "1 -4 24"},
                 {MixTex::MINIMUM, "1 -2 3"},  {MixTex::MIX, "1 -2 8"},      {MixTex::SCREEN, "0 0 0"}};
    // The amount stays at its default 1, so the vectors are the operation's own result without a
    // share of the base. Screen has no vector form and gives zero.
    for (const auto& c : cases) {
        mix->pblock->SetValue(MixTex::OPERATION, 0, c.operation);
        update(mix);
        EXPECT_EQ(text(mix->EvalNormalPerturb(sc)), c.expected) << c.operation;
    }
}

TEST_F(ProductMapsTest, MixExportsTheCoreOperationsSoThatTheyComputeTheSame) {
    auto* mix = make<MixTex>(getMixTexCd());
    mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(new ConstTex(AColor(1, 0, 0, 1))));
    update(mix);
    // At amount 1 with neutral layers neither the amount nor a ToneMap is written: the layers go
    // straight into a and b.
    EXPECT_EQ(exported(mix), "<map class=\"mix\" originalMapClass=\"MixTex\"><operation>add</operation>"
                             "<a><map class=\"Solid\">0 0 0</map></a><b><map class=\"ConstTex\"/></b></map>");
    mix->pblock->SetValue(MixTex::OPERATION, 0, int(MixTex::MIX));
    mix->pblock->SetValue(MixTex::AMOUNT, 0, 0.25f);
    // The multiplier on a black base changes no colour, but the layer is no longer neutral and has
    // to appear as a ToneMap.
    mix->pblock->SetValue(MixTex::MULTIPLIER_BOTTOM, 0, 2.f);
    update(mix);
    EXPECT_EQ(exported(mix),
              "<map class=\"mix\" originalMapClass=\"MixTex\"><operation>mix</operation>"
              "<amountB><map class=\"Solid\">0.25 0.25 0.25</map></amountB>"
              "<a><map class=\"ToneMap\" originalMapClass=\"MixTex\"><multiplier>2 2 2</multiplier>"
              "<child><map class=\"Solid\">0 0 0</map></child></map></a>"
              "<b><map class=\"ConstTex\"/></b></map>");
    // Subtract at half strength: the base mixed with the difference.
    mix->pblock->SetValue(MixTex::OPERATION, 0, int(MixTex::SUBTRACT));
    mix->pblock->SetValue(MixTex::AMOUNT, 0, 0.5f);
    mix->pblock->SetValue(MixTex::MULTIPLIER_BOTTOM, 0, 1.f);
    update(mix);
    // The base appears twice: as the outer a, which the blend starts from, and as the inner a,
    // from which the top is subtracted.
    EXPECT_EQ(exported(mix),
              "<map class=\"mix\" originalMapClass=\"MixTex\"><operation>mix</operation>"
              "<amountB><map class=\"Solid\">0.5 0.5 0.5</map></amountB>"
              "<a><map class=\"Solid\">0 0 0</map></a>"
              "<b><map class=\"mix\" originalMapClass=\"MixTex\"><operation>sub</operation>"
              "<a><map class=\"Solid\">0 0 0</map></a><b><map class=\"ConstTex\"/></b></map></b></map>");
    mix->pblock->SetValue(MixTex::OPERATION, 0, int(MixTex::SCREEN));
    update(mix);
    // An operation without a counterpart declines, and the plain "false" shows that no attribute
    // or child was written before.
    EXPECT_EQ(exported(mix), "false");
}

TEST_F(ProductMapsTest, OutputPassesItsInputOpaqueOutsideARenderAndExportsTheToneMapRemoval) {
    auto* output = make<OutputTex>(getOutputTexCd());
    update(output);
    EXPECT_EQ(text(output->EvalColor(sc)), "0 0 0 0") << "no input: transparent black";
    EXPECT_EQ(output->EvalMono(sc), 0.f);
    auto* input = new ConstTex(AColor(0.25f, 0.5f, 0.75f, 0.5f), Point3(1, 2, 3));
    output->pblock->SetValue(OutputTex::INPUT_TEXMAP, 0, static_cast<Host::Texmap*>(input));
    // Outside a render the switch has no influence on the evaluation, so both settings must give
    // the same values.
    for (const int affected : {0, 1}) {
        output->pblock->SetValue(OutputTex::AFFECTED_BY_COLOR_MAPPING, 0, affected);
        update(output);
        // The input's alpha of 0.5 is replaced by 1; the colour passes unchanged.
        EXPECT_EQ(text(output->EvalColor(sc)), "0.25 0.5 0.75 1");
        EXPECT_FLOAT_EQ(output->EvalMono(sc), 0.5f);
        EXPECT_EQ(text(output->EvalNormalPerturb(sc)), "1 2 3");
    }
    // The loop ended with the switch at 1, so this first export is the affected case.
    EXPECT_EQ(exported(output), "<map class=\"ConstTex\"/>") << "affected: the input's own element";
    output->pblock->SetValue(OutputTex::AFFECTED_BY_COLOR_MAPPING, 0, 0);
    update(output);
    EXPECT_EQ(exported(output), "<map class=\"ToneMap\" originalMapClass=\"OutputTex\">"
                                "<removeToneMapping>1</removeToneMapping><child><map class=\"ConstTex\"/></child></map>");
}

TEST_F(ProductMapsTest, DataIsOpaqueBlackOutsideARenderAndExportsSixModes) {
    auto* data = make<DataTex>(getDataTexCd());
    const struct {
        int mode;
        const char* xml;
    } cases[] = {
        {DataTex::DUVW, "<map class=\"Data\" originalMapClass=\"DataTex\"><mode>dUvw</mode><uvMap><mapChannel>1"
                        "</mapChannel><mode>uvw</mode><blur>2</blur></uvMap></map>"},
        {DataTex::ABS_DUVW, "<map class=\"ToneMap\" originalMapClass=\"DataTex\"><abs>1</abs><child><map "
                            "class=\"Data\" originalMapClass=\"DataTex\"><mode>dUvw</mode><uvMap><mapChannel>1"
                            "</mapChannel><mode>uvw</mode><blur>2</blur></uvMap></map></child></map>"},
        {DataTex::SHADING_NORMAL,
         "<map class=\"Data\" originalMapClass=\"DataTex\"><mode>shadingNormal</mode></map>"},
        {DataTex::GEOMETRY_NORMAL,
         "<map class=\"Data\" originalMapClass=\"DataTex\"><mode>geometryNormal</mode></map>"},
        {DataTex::DOT_PRODUCT, "<map class=\"Data\" originalMapClass=\"DataTex\"><mode>dotProduct</mode></map>"},
        {DataTex::Z_DEPTH, "<map class=\"Data\" originalMapClass=\"DataTex\"><mode>zDepth</mode></map>"},
        {DataTex::WIRE_COLOR, "false"},
        {DataTex::WORLD_POSITION, "false"},
        {DataTex::MATERIAL_ID, "false"},
        // A mode outside the list (a damaged block): black, and no export.
        {42, "false"},
    };
    // The same map runs through all modes, so a mode must leave nothing behind for the next. The
    // absolute mode differs from the plain one by a ToneMap around the same Data element, and the
    // modes marked false must decline without writing.
    for (const auto& c : cases) {
        data->pblock->SetValue(DataTex::MODE, 0, c.mode);
        update(data);
        EXPECT_EQ(text(data->EvalColor(sc)), "0 0 0 1") << c.mode;
        EXPECT_EQ(exported(data), c.xml) << c.mode;
    }
}

TEST_F(ProductMapsTest, NormalMapDecodesFlipsSwapsAndScalesItsInput) {
    const struct {
        const char* what;
        AColor input;
        bool flipRed, flipGreen, swap;
        float strength;
        const char* color;
    } cases[] = {
        {"as is", AColor(0.2f, 0.7f, 1.f, 0.5f), false, false, false, 1.f, "0.2 0.7 1 1"},
        {"flip red and swap", AColor(0.2f, 0.7f, 1.f, 1), true, false, true, 1.f, "0.7 0.8 1 1"},
        {"flip green", AColor(0.2f, 0.7f, 1.f, 1), false, true, false, 1.f, "0.2 0.3 1 1"},
        {"strength 0 is flat", AColor(0.2f, 0.7f, 0.3f, 1), false, false, false, 0.f, "0.5 0.5 1 1"},
        {"half strength", AColor(0.f, 1.f, 0.f, 1), false, false, false, 0.5f, "0.25 0.75 0.5 1"},
    };
    auto* normal = make<NormalTex>(getNormalTexCd());
    update(normal);
    // Without an input the map gives the flat normal colour with alpha 0; with one, the cases
    // below expect alpha 1 even for an input alpha of 0.5.
    EXPECT_EQ(text(normal->EvalColor(sc)), "0.5 0.5 1 0") << "no input";
    // Flips come before the swap: (0.2, 0.7) becomes (0.8, 0.7) and then (0.7, 0.8). The strength
    // scales the distance from the flat colour (0.5, 0.5, 1): at 0.5 the input (0, 1, 0) ends half
    // way, at (0.25, 0.75, 0.5).
    for (const auto& c : cases) {
        auto* input = new ConstTex(c.input);
        normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(input));
        normal->pblock->SetValue(NormalTex::FLIP_RED, 0, int(c.flipRed));
        normal->pblock->SetValue(NormalTex::FLIP_GREEN, 0, int(c.flipGreen));
        normal->pblock->SetValue(NormalTex::SWAP_RED_GREEN, 0, int(c.swap));
        normal->pblock->SetValue(NormalTex::MULTIPLIER, 0, c.strength);
        update(normal);
        EXPECT_EQ(text(normal->EvalColor(sc)), c.color) << c.what;
    }
}

TEST_F(ProductMapsTest, NormalMapPerturbationOfFlatAndGreyInputsIsOnlyTheAdditionalBump) {
    auto* normal = make<NormalTex>(getNormalTexCd());
    // (0.5, 0.5, 1) encodes a normal that points straight out, so it must not bend the surface.
    auto* flat = new ConstTex(AColor(0.5f, 0.5f, 1.f, 1.f));
    normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(flat));
    update(normal);
    const Point3 none = normal->EvalNormalPerturb(sc);
    EXPECT_NEAR(none.Length(), 0.f, 2e-3f) << text(none);
    // A grey input has no direction; a bump of strength 0 is left out, a negative one turns over.
    flat->color = AColor(0.5f, 0.5f, 0.5f, 1.f);
    normal->pblock->SetValue(NormalTex::ADDITIONAL_BUMP, 0,
                             static_cast<Host::Texmap*>(new ConstTex(AColor(), Point3(0.04f, 0.f, 0.f))));
    for (const float strength : {0.f, 1.f, -1.f}) {
        normal->pblock->SetValue(NormalTex::ADDITIONAL_BUMP_STRENGTH, 0, strength);
        update(normal);
        const Point3 p = normal->EvalNormalPerturb(sc);
        EXPECT_NEAR(p.x, 0.04f * strength, 1e-3f) << strength;
        // Grey decodes to a vector of length zero; normalising it without a check would give
        // values that are not finite.
        EXPECT_TRUE(std::isfinite(p.y) && std::isfinite(p.z));
    }
}

TEST_F(ProductMapsTest, NormalMapGammaCheckComparesEveryImageBelowWithTheExpectedGamma) {
    const struct {
        const char* file;
        float gamma;
        bool addGamma;
        bool wrong;
    } cases[] = {
        {"bricks.PNG", 2.2f, false, true},   {"bricks.png", 1.f, false, false}, {"bricks.exr", 2.2f, false, false},
        {"sky.HDR", 2.2f, false, false},     {"bricks.png", 2.2f, true, false}, {"bricks.png", 1.f, true, true},
        {"bricks.png", 1.00005f, false, false}, {"", 2.2f, false, false},
    };
    // With the add-gamma switch off an image loaded at 2.2 counts as wrong and one at 1 as right;
    // with it on, the other way round. The upper-case HDR is exempt like the lower-case exr, and
    // 1.00005 is close enough to 1. An empty name makes the map no image at all.
    for (const auto& c : cases) {
        auto* normal = make<NormalTex>(getNormalTexCd());
        auto* image = new ConstTex(AColor());
        image->file = Host::toHost(String(c.file));
        image->gamma = c.gamma;
        // The image sits below another map under the normal map.
        auto* mix = make<MixTex>(getMixTexCd());
        mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(image));
        normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(mix));
        normal->pblock->SetValue(NormalTex::ADD_GAMMA, 0, int(c.addGamma));
        // No update comes before the check: it has to find the image while the maps' caches are
        // still unfilled.
        EXPECT_EQ(hasWrongNormalMapGamma(normal, 0), c.wrong) << c.file << " " << c.gamma << " " << c.addGamma;
        // Reading the warning parameter runs the same check.
        EXPECT_EQ(normal->pblock->GetInt(NormalTex::GAMMA_WARNING, 0), int(c.wrong)) << c.file;
    }
}

TEST_F(ProductMapsTest, NormalMapExportsItsInputAndBumpAsScaledElements) {
    auto* normal = make<NormalTex>(getNormalTexCd());
    update(normal);
    EXPECT_EQ(exported(normal), "false");
    normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(new ConstTex(AColor())));
    normal->pblock->SetValue(NormalTex::MULTIPLIER, 0, 0.5f);
    update(normal);
    // The strength 0.5 appears as a ToneMap multiplier around the Normal element; the input sits
    // innermost.
    const std::string normalElement =
        "<map class=\"ToneMap\" originalMapClass=\"NormalTex\"><multiplier>0.5 0.5 0.5</multiplier><child><map "
        "class=\"Normal\"><uvMap><mapChannel>1</mapChannel><mode>uvw</mode></uvMap><child><map "
        "class=\"ConstTex\"/></child></map></child></map>";
    EXPECT_EQ(exported(normal), normalElement);
    normal->pblock->SetValue(NormalTex::ADDITIONAL_BUMP, 0, static_cast<Host::Texmap*>(new ConstTex(AColor())));
    normal->pblock->SetValue(NormalTex::ADDITIONAL_BUMP_STRENGTH, 0, 2.f);
    update(normal);
    const std::string bumpElement = "<map class=\"ToneMap\" originalMapClass=\"NormalTex\"><multiplier>2 2 2"
                                    "</multiplier><child><map class=\"ConstTex\"/></child></map>";
    // With both present the two scaled elements are summed, the bump as a and the normal map as b;
    // reusing the strings shows that adding the bump changes nothing in the normal's own element.
    std::string both = "<map class=\"Mix\" originalMapClass=\"NormalTex\"><operation>Add</operation><a>" +
                       bumpElement + "</a><b>" + normalElement + "</b></map>";
    EXPECT_EQ(exported(normal), both);
}

TEST_F(ProductMapsTest, NormalMapRolloutWarnsAboutAWronglyLoadedImage) {
    auto* normal = make<NormalTex>(getNormalTexCd());
    auto* image = new ConstTex(AColor());
    // A png loaded at gamma 2.2 while the add-gamma switch is off is the wrong case of the gamma
    // check.
    image->file = u"bricks.png";
    image->gamma = 2.2f;
    normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(image));
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(normal));
    ASSERT_EQ(editor.Rollup().GetNumPanels(), 1);
    const Host::HWND panel = editor.Rollup().GetPanelDlg(0);
    // The warning is shown or hidden while the panel paints, so the test paints before it reads
    // the visibility.
    Host::PaintDialog(panel);
    EXPECT_TRUE(Host::IsWindowVisible(Host::GetDlgItem(panel, NormalTex::IDC_GAMMA_WARNING)));
    // Adding the gamma back is what the image needs: the warning goes at the next paint.
    Host::UiScript script(editor.Rollup(), &editor);
    Host::MSTR error;
    EXPECT_TRUE(script.runAll(u"click 5739", error)) << Host::fromHost(error).toUtf8();
    EXPECT_EQ(normal->pblock->GetInt(NormalTex::ADD_GAMMA, 0), 1);
    Host::PaintDialog(panel);
    EXPECT_FALSE(Host::IsWindowVisible(Host::GetDlgItem(panel, NormalTex::IDC_GAMMA_WARNING)));
    // The editor lets go of the map before TearDown deletes it.
    editor.Close();
}

/// A map whose colour is its coordinate, 1.5 u so that a part lies outside [0, 1]: (1.5 u, v, 0.25, 1).
class UvTex : public Host::Texmap {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e57, 2); }
    AColor EvalColor(Host::ShadeContext& sc) override {
        const Point3 p = sc.UVW(1);
        return AColor(1.5f * p.x, p.y, 0.25f, 1.f);
    }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new UvTex(); }
};

class NoHandles : public Host::TexHandleMaker {
public:
    Host::TexHandle* MakeHandle(Host::ViewportImage* image) override {
        // The maker takes the image over, so it deletes it; the null handle tells the caller that
        // there is no texture.
        delete image;
        return nullptr;
    }
};

TEST_F(ProductMapsTest, ViewportPreviewsEqualTheMapEvaluatedAtTheirPixels) {
    auto* mix = make<MixTex>(getMixTexCd());
    mix->pblock->SetValue(MixTex::OPERATION, 0, int(MixTex::ADD));
    mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(new UvTex()));
    mix->pblock->SetValue(MixTex::COLOR_BOTTOM, 0, AColor(0.1f, 0.2f, 0.3f, 1.f));
    auto* normal = make<NormalTex>(getNormalTexCd());
    normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(new UvTex()));
    normal->pblock->SetValue(NormalTex::FLIP_GREEN, 0, 1);
    auto* output = make<OutputTex>(getOutputTexCd());
    output->pblock->SetValue(OutputTex::INPUT_TEXMAP, 0, static_cast<Host::Texmap*>(new UvTex()));
    const struct {
        const char* what;
        Host::Texmap* map;
    } cases[] = {{"mix", mix}, {"normal", normal}, {"output", output}};
    // Previews hold 16 bits a channel and cut the fraction off: 0.1 * 65535 = 6553.5 is stored as
    // 6553. Values are clamped first, as 1.5 u can exceed 1.
    const auto quantised = [](float x) { return float(std::uint32_t(std::clamp(x, 0.f, 1.f) * 65535.f)) / 65535.f; };
    NoHandles maker;
    for (const auto& c : cases) {
        EXPECT_TRUE(c.map->SupportTexDisplay()) << c.what;
        // The preview updates the map itself.
        Host::Interval valid = Host::NEVER;
        std::unique_ptr<Host::ViewportImage> image(c.map->GetVPDisplayDIB(0, maker, valid));
        ASSERT_TRUE(image) << c.what;
        // valid started as NEVER; an intersection could not have left that, so the preview must
        // set the interval itself.
        EXPECT_EQ(valid, Host::FOREVER) << c.what;
        ASSERT_EQ(image->width, 1024) << c.what;
        ASSERT_EQ(image->height, 1024) << c.what;
        UvwContext context(0);
        // Row j from the top at v = 1 - (j + 0.5) / 1024, column k at u = k / 1024; the image
        // runs bottom up.
        for (const auto& [j, k] : {std::pair{0, 0}, {0, 1023}, {511, 300}, {700, 900}, {1023, 1023}}) {
            // Rows are sampled at their centre, columns at their left edge: for row 511 and column
            // 300, v is 1 - 511.5 / 1024 = 0.5005 and u is 300 / 1024 = 0.2930.
            const float u = float(k) / 1024.f;
            const float v = 1.f - 0.5f / 1024.f - float(j) / 1024.f;
            context.SetUVW(Point3(u, v, 0.f));
            context.position = Point3(u, v, 0.f);
            const AColor direct = c.map->EvalColor(context);
            // Row 0 is the top, which lies last in memory: the pixel (0, 0) is found at index 1023
            // * 1024.
            const AColor shown = image->pixels[std::size_t(1023 - j) * 1024 + std::size_t(k)];
            EXPECT_EQ(text(shown), text(AColor(quantised(direct.r), quantised(direct.g), quantised(direct.b),
                                               quantised(direct.a))))
                << c.what << " row " << j << " column " << k;
        }
    }
    // The mix's top right adds 1.5 u to 0.1: the preview clamps it to 1.
    UvwContext context(0);
    context.SetUVW(Point3(1023.f / 1024.f, 0.5f, 0.f));
    EXPECT_GT(mix->EvalColor(context).r, 1.f);
}

TEST_F(ProductMapsTest, ClonesEvaluateAndExportAsTheirSourceWithoutAnUpdate) {
    auto* mix = make<MixTex>(getMixTexCd());
    mix->pblock->SetValue(MixTex::OPERATION, 0, int(MixTex::MIX));
    mix->pblock->SetValue(MixTex::AMOUNT, 0, 0.25f);
    mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(new ConstTex(AColor(1, 0, 0, 1))));
    update(mix);
    // No update follows on the clone: its values must come with the copied cache and its maps from
    // its own block.
    auto* clone = static_cast<MixTex*>(Host::CloneRefHierarchy(mix));
    // Nothing else refers to the clone, so it is listed for deletion like the maps from make.
    made.push_back(clone);
    EXPECT_EQ(text(clone->EvalColor(sc)), text(mix->EvalColor(sc)));
    EXPECT_EQ(exported(clone), exported(mix));
    EXPECT_EQ(exported(mix), exported(mix)) << "an export changes nothing";
    auto* ao = make<AoTex>(getAoTexCd());
    ao->pblock->SetValue(AoTex::TEXMAP_UNOCCLUDED, 0, static_cast<Host::Texmap*>(new ConstTex(AColor(0, 1, 0, 1))));
    update(ao);
    auto* aoClone = static_cast<AoTex*>(Host::CloneRefHierarchy(ao));
    made.push_back(aoClone);
    EXPECT_EQ(exported(aoClone), exported(ao));
}

TEST_F(ProductMapsTest, AmbientOcclusionShowsItsSubstituteOutsideARender) {
    // A directionality of 0 is neutral with exponent 1; the positive sample brings the exponent
    // below 1, the negative one above it.
    EXPECT_FLOAT_EQ(AoTex::occlusionExponent(0.f), 1.f);
    EXPECT_FLOAT_EQ(AoTex::occlusionExponent(0.5f), 1.f / 6.f);
    EXPECT_FLOAT_EQ(AoTex::occlusionExponent(-0.5f), 1.625f);
    auto* ao = make<AoTex>(getAoTexCd());
    ao->pblock->SetValue(AoTex::RAY_DIRECTIONALITY, 0, 0.5f);
    update(ao);
    EXPECT_FLOAT_EQ(ao->shader().phongExponent, 999.f / 1024.f);
    // Another renderer's context: the occluded colour everywhere.
    EXPECT_EQ(text(ao->EvalColor(sc)), "0 0 0 1");
    // The material editor: unoccluded in the middle of the UV square, occluded at its border.
    struct EditorContext : TestShadeContext {
        // Claiming to be the material editor chooses the preview pattern instead of the flat
        // occluded colour that the plain context above gets.
        Host::BOOL InMtlEditor() override { return 1; }
        Point3 UVW(int) override { return uvw; }
    } editor;
    const struct {
        Point3 uvw;
        const char* expected;
    } points[] = {{Point3(0.5f, 0.5f, 0), "1 1 1 1"}, {Point3(1, 0.5f, 0), "0 0 0 1"}, {Point3(0.75f, 0.5f, 0), "0.5 0.5 0.5 1"}};
    // The shade falls off evenly from the middle: at u = 0.75, half the way to the border, it is
    // 0.5.
    for (const auto& p : points) {
        editor.uvw = p.uvw;
        EXPECT_EQ(text(ao->EvalColor(editor)), p.expected) << text(p.uvw);
    }
    // A switched-off occluded map leaves the occluded colour in place.
    ao->pblock->SetValue(AoTex::TEXMAP_OCCLUDED, 0, static_cast<Host::Texmap*>(new ConstTex(AColor(1, 0, 0, 1))));
    update(ao);
    EXPECT_EQ(text(ao->EvalColor(sc)), "1 0 0 1");
    ao->pblock->SetValue(AoTex::TEXMAP_OCCLUDED_ON, 0, 0);
    update(ao);
    EXPECT_EQ(text(ao->EvalColor(sc)), "0 0 0 1");
}

TEST_F(ProductMapsTest, AmbientOcclusionRolloutEditsAndNamesItsExclusionList) {
    auto* ao = make<AoTex>(getAoTexCd());
    Host::INode* crate = addThing(u"Crate");
    // Answers in place of the host's modal dialog: it appends the crate and returns true, as when
    // the user confirms.
    host->setExclusionDialog([&](Host::ExclList& list) {
        list.Append(crate);
        return true;
    });
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(ao));
    const Host::HWND panel = editor.Rollup().GetPanelDlg(0);
    // Repaints first, since the button's caption is renewed while the panel paints, and releases
    // the custom control after reading it. A missing button gives an empty text, which fails the
    // comparison.
    const auto label = [&] {
        Host::PaintDialog(panel);
        Host::MSTR text;
        Host::ICustButton* button = Host::GetICustButton(Host::GetDlgItem(panel, AoTex::IDC_INCLUDE_EXCLUDE));
        if (button) {
            button->GetText(text);
            Host::ReleaseICustButton(button);
        }
        return Host::fromHost(text).toUtf8();
    };
    EXPECT_EQ(label(), "0 objects excluded...");
    Host::UiScript script(editor.Rollup(), &editor);
    Host::MSTR error;
    // The two clicks set the exclude mode to 1 and run the dialog, which adds the crate; with one
    // entry the caption turns to the singular.
    EXPECT_TRUE(script.runAll(u"click 5060; click 5034", error)) << Host::fromHost(error).toUtf8();
    EXPECT_EQ(ao->pblock->GetInt(AoTex::EXCLUDE_MODE, 0), 1);
    EXPECT_EQ(label(), "1 object excluded...");
    // The list reaches the shader; the export names the node.
    update(ao);
    EXPECT_EQ(ao->shader().getExcludeList().nodes.count(crate), 1u);
    EXPECT_NE(exported(ao).find("<includeExclude><excluded>"), std::string::npos) << exported(ao);
    editor.Close();
}

TEST_F(ProductMapsTest, AmbientOcclusionExportsAMixByTheCoreShader) {
    auto* ao = make<AoTex>(getAoTexCd());
    ao->pblock->SetValue(AoTex::SAMPLES_COUNT, 0, 32);
    ao->pblock->SetValue(AoTex::TEXMAP_DISTANCE, 0, static_cast<Host::Texmap*>(new ConstTex(AColor())));
    update(ao);
    // The occlusion itself is the blend weight: the unoccluded white is a, the occluded black is
    // b, and the Ao element sits in amountB.
    EXPECT_EQ(exported(ao), "<map class=\"Mix\" originalMapClass=\"AoTex\"><operation>mix</operation><amountB>"
                            "<map class=\"Ao\"><samples>32</samples><maxDistance>100</maxDistance><mappedDistance>"
                            "<map class=\"ConstTex\"/></mappedDistance><excludeMode>List</excludeMode></map>"
                            "</amountB><a><map class=\"Solid\">1 1 1</map></a><b><map class=\"Solid\">0 0 0</map>"
                            "</b></map>");
    // An empty include list still restricts (to nothing): it is written, empty.
    ao->pblock->SetValue(AoTex::TEXMAP_DISTANCE_ON, 0, 0);
    // Together with the include mode set next, the empty list is read as an include list, which is
    // different from having no list: the element must appear although it has no children.
    ao->pblock->SetValue(AoTex::EXCLUDE_MODE, 0, 1);
    ao->pblock->SetValue(AoTex::INCLUDE_MODE, 0, 1);
    update(ao);
    EXPECT_NE(exported(ao).find("<excludeMode>List</excludeMode><includeExclude/>"), std::string::npos)
        << exported(ao);
    ao->pblock->SetValue(AoTex::EXCLUDE_MODE, 0, 3);
    update(ao);
    // In mode 3 the list no longer applies, so no includeExclude element may follow excludeMode.
    EXPECT_NE(exported(ao).find("<excludeMode>Other</excludeMode></map>"), std::string::npos) << exported(ao);
}

TEST_F(ProductMapsTest, ColorMapperLooksTheInputBrightnessUpInTheGradient) {
    auto* mapper = make<ColorMapperTex>(getColorMapperTexCd());
    update(mapper);
    EXPECT_EQ(text(mapper->EvalColor(sc)), "1 0 0 1") << "no input: red";
    auto* input = new ConstTex(AColor(0.25f, 0.5f, 0.75f, 0.f));
    mapper->pblock->SetValue(ColorMapperTex::INPUT_MAP, 0, static_cast<Host::Texmap*>(input));
    update(mapper);
    // The brightness is the channel mean, (0.25 + 0.5 + 0.75) / 3 = 0.5, and the default gradient
    // from black to white gives grey there. The input's alpha 0 does not come through.
    EXPECT_EQ(text(mapper->EvalColor(sc)), "0.5 0.5 0.5 1");
    input->color = AColor(2, 2, 2, 1);
    // The input's own colour is read at shading time, so the change shows without an update.
    EXPECT_EQ(text(mapper->EvalColor(sc)), "1 1 1 1") << "brightness clamped to 1";
    // Points added out of order count in position order; beyond the last point, its colour.
    mapper->pblock->SetCount(ColorMapperTex::POINTS, 0);
    // The default points were removed first, so the gradient consists of these two, blue at 0.8
    // stored before red at 0.2.
    mapper->addPoint(0.8f, Float4(0, 0, 1, 0), 0);
    mapper->addPoint(0.2f, Float4(1, 0, 0, 0), 0);
    update(mapper);
    const struct {
        float x;
        const char* expected;
    } points[] = {{0.9f, "0 0 1 0"}, {0.5f, "0.5 0 0.5 0"}, {0.2f, "1 0 0 0"}, {0.1f, "1 0 0 0"}};
    // 0.5 is half way between 0.2 and 0.8, so red and blue mix in equal parts; 0.1 lies before the
    // first point and takes its colour.
    for (const auto& p : points) {
        const Float4 c = mapper->gradientColor(p.x);
        EXPECT_EQ(text(AColor(c[0], c[1], c[2], c[3])), p.expected) << p.x;
    }
    mapper->pblock->SetCount(ColorMapperTex::POINTS, 0);
    update(mapper);
    EXPECT_EQ(text(mapper->EvalColor(sc)), "0 0 0 1") << "no points: black";
}

TEST_F(ProductMapsTest, GradientEditorAddsMovesRecoloursAndDeletesPoints) {
    auto* mapper = make<ColorMapperTex>(getColorMapperTexCd());
    update(mapper);
    GradientEditor editor;
    editor.setMap(mapper, 0);
    int picks = 0;
    // Answers in place of the colour dialog with green and counts its calls, so the test can tell
    // a recolouring click from a drag.
    editor.setPicker([&picks](Float4& color) {
        ++picks;
        color = Float4(0, 1, 0, 0);
        return true;
    });
    // At 300 pixels wide, x = 150 is position 0.5. The editor gets the size anew with each mouse
    // call, so the same pair is passed throughout.
    const int W = 300, H = 150;
    // A click on empty space at the middle adds a grey point there.
    editor.leftDown(150, 40, W, H);
    // The point is added by a press and release at the same place; the return value true tells
    // this from the drag below, which adds nothing.
    EXPECT_TRUE(editor.leftUp(150, 40, W, H));
    ASSERT_EQ(mapper->pblock->Count(ColorMapperTex::POINTS), 3);
    // The fourth component holds the point's position, here 150 / 300, beside the grey in the
    // first three.
    EXPECT_EQ(text(mapper->pblock->GetAColor(ColorMapperTex::POINTS, 0, 2)), "0.5 0.5 0.5 0.5");
    // Its marker spans 146..154 along the bottom 12 rows.
    EXPECT_EQ(editor.hitTest(146, H - 12, W, H), 2);
    // 155 is one pixel right of the marker and H - 13 one row above it; both must miss.
    EXPECT_EQ(editor.hitTest(155, H - 1, W, H), -1);
    EXPECT_EQ(editor.hitTest(150, H - 13, W, H), -1);
    // Dragging it to the left edge moves it to 0; the end points do not move.
    editor.leftDown(150, H - 5, W, H);
    EXPECT_TRUE(editor.mouseMove(60, H - 5, true, W, H));
    // -20 lies left of the window; the position is clamped, so the point ends at 0 and not below
    // it.
    EXPECT_TRUE(editor.mouseMove(-20, H - 5, true, W, H));
    EXPECT_FALSE(editor.leftUp(-20, H - 5, W, H)) << "a drag adds nothing";
    EXPECT_FLOAT_EQ(mapper->pblock->GetAColor(ColorMapperTex::POINTS, 0, 2).a, 0.f);
    editor.leftDown(299, H - 5, W, H);
    // x = 299 meets the end point at 1, which can be clicked but not dragged.
    EXPECT_EQ(editor.dragIndex(), -1);
    EXPECT_FALSE(editor.mouseMove(200, H - 5, true, W, H));
    // A click on a marker recolours it (the end point at 1 too).
    editor.leftUp(299, H - 5, W, H);
    EXPECT_EQ(picks, 1);
    // Green replaces the colour while the fourth component stays 1: the 0 returned by the picker
    // must not overwrite the position.
    EXPECT_EQ(text(mapper->pblock->GetAColor(ColorMapperTex::POINTS, 0, 1)), "0 1 0 1");
    // A right click deletes a point, but not an end point.
    EXPECT_FALSE(editor.rightDown(1, H - 5, W, H)) << "the end point at 0 is hit first";
    // The dragged point lies at 0, under the end point's marker; moved to 0.5 it can be hit at x =
    // 150 again.
    mapper->setPointPosition(2, 0.5f, 0);
    update(mapper);
    EXPECT_TRUE(editor.rightDown(150, H - 5, W, H));
    EXPECT_EQ(mapper->pblock->Count(ColorMapperTex::POINTS), 2);
    // Indices beyond the list are ignored.
    mapper->removePoint(5);
    mapper->setPointColor(5, Float4(1, 1, 1, 0), 0);
    EXPECT_EQ(mapper->pblock->Count(ColorMapperTex::POINTS), 2);
    // The scan line runs from black to the recoloured end.
    const std::vector<std::uint8_t> row = editor.row(4);
    EXPECT_EQ(std::vector<std::uint8_t>(row.begin(), row.begin() + 3), (std::vector<std::uint8_t>{0, 0, 0}));
    // Pixel 2 of 4 is at 2 / 4 = 0.5, and half of green 255 is 127.5, rounded to 128; 3 * 2 + 1 is
    // its green byte.
    EXPECT_EQ(int(row[3 * 2 + 1]), 128);
}

} // namespace
} // namespace Velmix
