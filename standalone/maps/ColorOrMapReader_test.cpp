#include "standalone/maps/ColorOrMapReader.h"

#include "standalone/maps/SolidMap.h"
#include "standalone/maps/UvMapperReader.h"
#include "standalone/maps/TextMap.h"
#include "standalone/parsers/ParserState.h"

#include "core/api/RaySwitcherMap.h"
#include "core/scene/materials/MaterialTesting.h"

#include "base/common/Exception.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

/// Reads the top element of a text as a colour/map node, with a table of named maps.
class ColorOrMapReaderTest : public ::testing::Test {
protected:
    ColorOrMap read(const char16_t* text, SharedPtr<UvMapper> mapper = makeDefaultUvMapper()) {
        const XmlReaderNode document(text);
        return parseColorOrMap(state, validator, *document.getFirstChild(), mapper);
    }

    std::string error(const char16_t* text) {
        try {
            read(text);
        } catch (const Exception& e) {
            return e.getMessage().toUtf8();
        }
        return "read";
    }

    static void expectColor(const ColorOrMap& c, float r, float g, float b) {
        EXPECT_EQ(c.getColor().r(), r);
        EXPECT_EQ(c.getColor().g(), g);
        EXPECT_EQ(c.getColor().b(), b);
    }

    ParserState state{ParserStateBase::KIND_MTL, FilePath(u"lib.mtl"), nullptr, nullptr};
    XmlValidator validator{u"XML mtl lib", FilePath(u"lib.mtl")};
};

TEST_F(ColorOrMapReaderTest, InlineColours) {
    struct Case {
        const char16_t* text;
        float r, g, b;
    };
    const Case cases[] = {
        {u"<c>0.5</c>", 0.5f, 0.5f, 0.5f},     {u"<c>0.2 0.4 0.6</c>", 0.2f, 0.4f, 0.6f},
        {u"<c>1 2</c>", 1.f, 1.f, 1.f},        {u"<c>1 2 3 4</c>", 1.f, 2.f, 3.f},
        {u"<c> -1e1 </c>", -10.f, -10.f, -10.f},
    };
    for (const Case& c : cases) {
        const ColorOrMap value = read(c.text);
        expectColor(value, c.r, c.g, c.b);
        EXPECT_FALSE(value.hasMap());
    }
    EXPECT_NE(error(u"<c>red<map class='solid'>1</map></c>").find("Node can only have single or three floats in it"),
              std::string::npos);
    EXPECT_NE(error(u"<c/>").find("Empty color/map node"), std::string::npos);
    EXPECT_NE(error(u"<c><map class='solid'>1</map><extra/></c>").find("Unknown child element: 'extra'"),
              std::string::npos);
}

TEST_F(ColorOrMapReaderTest, MapsKeepTheInlineColourBesideThem) {
    const ColorOrMap shaded = read(u"<c>0.3<map class='text'><text>hi</text></map></c>");
    expectColor(shaded, 0.3f, 0.3f, 0.3f);
    ASSERT_TRUE(shaded.hasMap());
    EXPECT_EQ(shaded.getMap()->getName(), u"TextMap");
    const ColorOrMap bare = read(u"<c><map class='TEXT'/></c>");
    expectColor(bare, 0.f, 0.f, 0.f);
    // "solid" gives a plain colour and drops the inline one; attributes besides class are ignored.
    const ColorOrMap solid = read(u"<c>0.9<map class='SOLID' note='x'>0.1 0.2 0.3</map></c>");
    expectColor(solid, 0.1f, 0.2f, 0.3f);
    EXPECT_FALSE(solid.hasMap());
    expectColor(read(u"<c><map class='solid'>0.25</map></c>"), 0.25f, 0.25f, 0.25f);
}

TEST_F(ColorOrMapReaderTest, ReferencesShareTheNamedMap) {
    state.namedMaps->emplace(String(u"my_map"), read(u"<c>0.7<map class='text'/></c>"));
    state.namedMaps->emplace(String(u"grey"), read(u"<c>0.5</c>"));
    const ColorOrMap first = read(u"<c><map class='reference'>my map</map></c>");
    const ColorOrMap second = read(u"<c>0.1<map class='Reference' note='x'>MY_MAP</map></c>");
    ASSERT_TRUE(first.hasMap());
    EXPECT_EQ(first.getMap().get(), second.getMap().get());
    // The entry's colour is not carried over: the referring node's colour (or black) is.
    expectColor(first, 0.f, 0.f, 0.f);
    expectColor(second, 0.1f, 0.1f, 0.1f);
    // A named plain colour comes back as it is, whatever the node's own colour.
    const ColorOrMap grey = read(u"<c>0.9<map class='reference'>Grey</map></c>");
    expectColor(grey, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(grey.hasMap());
    EXPECT_EQ(error(u"<c><map class='reference'>other map</map></c>"),
              "ERROR in XML mtl lib file: Reference to undefined map: 'other_map'\nFile name: lib.mtl\nLine: 1\n"
              "XML tree path:\n<c>\n   <map class=\"reference\">");
}

TEST_F(ColorOrMapReaderTest, RaySwitcherAnswersPerRayType) {
    Testing::StubShadeContext ctx;
    const ColorOrMap onlyBase = read(u"<c><map class='raySwitcher'><base>0.5</base></map></c>");
    const ColorOrMap overridden = read(u"<c><map class='RAYSWITCHER'><base>0.5</base><direct>1 0 0</direct>"
                                       u"<reflect><map class='text'/></reflect></map></c>");
    for (int rayType = 0; rayType < RAY_TYPE_COUNT; ++rayType) {
        ctx.rayType = rayType;
        float alpha = 0.f;
        EXPECT_EQ(onlyBase.getMap()->evalColor(ctx, nullptr, alpha).g(), 0.5f);
        EXPECT_EQ(alpha, 1.f);
        const Rgb c = overridden.getMap()->evalColor(ctx, nullptr, alpha);
        if (rayType == 3) {
            EXPECT_EQ(c.r(), 1.f);
            EXPECT_EQ(c.g(), 0.f);
        } else if (rayType != 1) {
            EXPECT_EQ(c.g(), 0.5f);
        }
    }
    const auto* switcher = dynamic_cast<const RaySwitcherMap*>(overridden.getMap().get());
    ASSERT_NE(switcher, nullptr);
    EXPECT_TRUE(switcher->getSlot(RayType::Reflect).hasMap());
    EXPECT_FALSE(switcher->isOverridden(RayType::Refract));
}

TEST_F(ColorOrMapReaderTest, TheUvMapperIsReadBeforeTheClass) {
    // A broken uvMap fails on its own before the class is looked at, also below "solid".
    EXPECT_NE(error(u"<c><map class='solid'><uvMap/>1</map></c>").find("Missing mandatory child element(s) 'mode'"),
              std::string::npos);
    EXPECT_NE(error(u"<c><map class='nothing'><uvMap><mode>x</mode></uvMap></map></c>").find("Unknown mapping mode"),
              std::string::npos);
    // Read without an inherited mapper (the scene's environment): the map still gets one.
    const ColorOrMap environment = read(u"<c><map class='text'><uvMap><mode>world</mode></uvMap></map></c>", nullptr);
    EXPECT_TRUE(environment.hasMap());
    EXPECT_TRUE(read(u"<c><map class='text'/></c>", nullptr).hasMap());
}

TEST_F(ColorOrMapReaderTest, ClassesAreFoundByNameOnly) {
    // Each class reaches its own reader, whatever the letter case: an empty element fails on an
    // element that reader requires.
    const struct {
        const char16_t* name;
        const char* required;
    } CLASSES[] = {{u"TONEMAP", "child"},  {u"curve", "child"},     {u"Interpolation", "child"},
                   {u"mix", "a"},          {u"select", "item"},     {u"frontBack", "back"},
                   {u"fresnel", "child"},  {u"channel", "child"},   {u"data", "mode"},
                   {u"gradient", "mode"},  {u"falloff", "axis"},    {u"roundEdges", "maxRadius"},
                   {u"ao", "maxDistance"}, {u"sky", "groundColor"}, {u"noise", "size"},
                   {u"wire", "base"},      {u"checker", "size"},    {u"normal", "child"}};
    for (const auto& c : CLASSES) {
        const std::string name = String(c.name).toUtf8();
        const String text = String(u"<c><map class='") + c.name + u"'/></c>";
        EXPECT_NE(
            error(text.cStr()).find(std::string("Missing mandatory child element(s) '") + c.required + "'"),
            std::string::npos)
            << name << ": " << error(text.cStr());
    }
    EXPECT_NE(error(u"<c><map class='Bitmap'/></c>").find("Unrecognized map class 'Bitmap'"),
              std::string::npos);
    EXPECT_NE(error(u"<c><map>1</map></c>").find("XML map definition is missing a class"), std::string::npos);
}

TEST(StandaloneMapsTest, ConstantAndTextMaps) {
    Testing::StubShadeContext ctx;
    const SolidMap solid(Rgb(0.3f, 0.6f, 0.9f));
    float alpha = 0.f;
    EXPECT_EQ(solid.evalColor(ctx, nullptr, alpha).g(), 0.6f);
    EXPECT_EQ(alpha, 1.f);
    alpha = 0.f;
    EXPECT_EQ(solid.evalMono(ctx, nullptr, alpha), (0.3f * 0.33333334f + 0.6f * 0.33333334f) + 0.9f * 0.33333334f);
    EXPECT_EQ(alpha, 1.f);
    EXPECT_EQ(solid.evalBump(ctx, nullptr).lengthSquared(), 0.f);
    EXPECT_EQ(solid.getName(), u"SolidMap");

    // The text map shows its background where the point has no text.
    const TextMap text(u"", Rgb(1.f, 1.f, 1.f), Rgb(0.f, 0.5f, 1.f));
    alpha = 0.f;
    const Rgb c = text.evalColor(ctx, nullptr, alpha);
    EXPECT_EQ(alpha, 1.f);
    EXPECT_EQ(c.g(), 0.5f);
    EXPECT_EQ(text.evalMono(ctx, nullptr, alpha), c.average());
    EXPECT_EQ(text.evalBump(ctx, nullptr).lengthSquared(), 0.f);
}

} // namespace
} // namespace Velmix
