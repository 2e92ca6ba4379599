// The converters' helper maps: the product of two colour-or-maps, the orientation weight of
// Top/Bottom (world and object space), the side weight of Double Sided, their exports and the
// evaluations they refuse.

#include "base/common/Exception.h"
#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "hostplugin/parsers/AuxiliaryMaps.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

/// A constant colour with a constant coverage.
class FlatMap final : public Abstract::Map {
public:
    // The alpha handed out is the fixed coverage, so a test can set how much of the operand's own
    // colour shows through.
    FlatMap(const Rgb& colour, float alpha) : m_colour(colour), m_alpha(alpha) {}
    Rgb evalColor(const IShadeContext&, void*, float& alpha) const override {
        alpha = m_alpha;
        return m_colour;
    }
    float evalMono(const IShadeContext&, void*, float& alpha) const override {
        alpha = m_alpha;
        return m_colour.average();
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(0.f, 0.f, 0.f); }
    bool exportXml(IResourceManager&, XmlWriterNode& node) const override {
        node.addAttribute(u"class", u"Flat");
        return true;
    }
    String getName() const override { return String(u"flat"); }

private:
    Rgb m_colour;
    float m_alpha;
};

/// Writes colours as their three numbers and maps as their own element.
class TextResources final : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    // A map takes precedence over the colour and writes itself into a nested "map" element, with
    // this object passed on for whatever it has to export in turn. A plain colour becomes the text
    // of the node.
    void exportMap(const ColorOrMap& value, bool, XmlWriterNode& node) override {
        if (value.hasMap()) {
            value.getMap()->exportXml(*this, node.addChild(u"map"));
        } else {
            const Rgb& c = value.getColor();
            node.setValue(toString(c.r()) + " " + toString(c.g()) + " " + toString(c.b()));
        }
    }
};

// The null map makes hasMap() false, so operandValue returns the colour after a round trip through
// the wide gamut.
ColorOrMap plain(float r, float g, float b) { return ColorOrMap(Rgb(r, g, b), nullptr); }

// Puts colours and maps of full, half and no coverage through MultMap and compares channel by
// channel, so that both the blend inside an operand and the product of the two are checked.
TEST(AuxiliaryMaps, TheProductMapMultipliesItsOperandsWithTheirMapsCoverage) {
    const Testing::CorePoint point;
    struct Case {
        const char* name;
        ColorOrMap a;
        ColorOrMap b;
        Rgb expected;
    };
    // The last case shows both steps: 0.6 at half coverage over 0.2 gives 0.3 + 0.1 = 0.4, and
    // times 0.5 that is 0.2. With a coverage of 1 the operand's own colour drops out, with 0 the
    // map does.
    const Case cases[] = {
        {"white times a colour", plain(1, 1, 1), plain(0.2f, 0.5f, 0.8f), Rgb(0.2f, 0.5f, 0.8f)},
        {"two colours", plain(0.5f, 0.5f, 1.f), plain(0.4f, 0.2f, 0.6f), Rgb(0.2f, 0.1f, 0.6f)},
        {"a map of full coverage replaces its colour",
         ColorOrMap(Rgb(0.1f, 0.1f, 0.1f), makeShared<FlatMap>(Rgb(0.5f, 0.5f, 0.5f), 1.f)), plain(1, 1, 1),
         Rgb(0.5f, 0.5f, 0.5f)},
        {"a map without coverage leaves its colour",
         ColorOrMap(Rgb(0.3f, 0.3f, 0.3f), makeShared<FlatMap>(Rgb(0.9f, 0.9f, 0.9f), 0.f)), plain(1, 1, 1),
         Rgb(0.3f, 0.3f, 0.3f)},
        {"a map of full coverage over another colour, per channel",
         ColorOrMap(Rgb(1.f, 0.f, 0.f), makeShared<FlatMap>(Rgb(0.2f, 0.5f, 0.7f), 1.f)), plain(0.5f, 0.5f, 0.5f),
         Rgb(0.1f, 0.25f, 0.35f)},
        {"half coverage over black",
         ColorOrMap(Rgb(0.f, 0.f, 0.f), makeShared<FlatMap>(Rgb(0.4f, 0.4f, 0.4f), 0.5f)), plain(1, 1, 1),
         Rgb(0.2f, 0.2f, 0.2f)},
        {"half coverage mixes half and half",
         ColorOrMap(Rgb(0.2f, 0.2f, 0.2f), makeShared<FlatMap>(Rgb(0.6f, 0.6f, 0.6f), 0.5f)), plain(0.5f, 0.5f, 0.5f),
         Rgb(0.2f, 0.2f, 0.2f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MultMap map(c.a, c.b);
        // Starts at a value other than the expected 1, so the check below proves that evalColor
        // writes it.
        float alpha = 0.f;
        const Rgb result = map.evalColor(point, nullptr, alpha);
        EXPECT_EQ(alpha, 1.f);
        // The tolerance leaves room for rounding in the two gamut conversions that each operand
        // passes through.
        EXPECT_NEAR(result.r(), c.expected.r(), 1e-4f);
        EXPECT_NEAR(result.g(), c.expected.g(), 1e-4f);
        EXPECT_NEAR(result.b(), c.expected.b(), 1e-4f);
    }
}

// Checks the weight at both ends, in the middle and on the slope, then repeats it through a turned
// instance to tell object space from world space.
TEST(AuxiliaryMaps, TopBottomWeighsTheNormalInWorldOrObjectSpace) {
    // Turned 90 degrees about x: the object's +z points along world -y.
    const AffineTm turned(1.f, 0.f, 0.f, 5.f, 0.f, 0.f, -1.f, 0.f, 0.f, 1.f, 0.f, 0.f);
    struct Case {
        const char* name;
        Dir normal;
        bool local;
        AffineTm tm;
        float expected;
    };
    // With position 0 and blend 0.5 the weight is z + 0.5, clamped: z = 0.25 gives 0.75, and z =
    // 0.5 just reaches 1. For the turned object, world (0, -1, 0) has the local z (-1) * (-1) = 1,
    // hence full weight. The shift of 5 along x in that transform must have no effect.
    const Case cases[] = {
        {"up", Dir(0, 0, 1), false, AffineTm::IDENTITY, 1.f},
        {"down", Dir(0, 0, -1), false, AffineTm::IDENTITY, 0.f},
        {"horizontal", Dir(1, 0, 0), false, AffineTm::IDENTITY, 0.5f},
        {"half way up", Dir(0.f, 0.8660254f, 0.5f), false, AffineTm::IDENTITY, 1.f},
        {"a quarter up", Dir(0.f, 0.9682458f, 0.25f), false, AffineTm::IDENTITY, 0.75f},
        {"local +z of a turned object", Dir(0, -1, 0), true, turned, 1.f},
        {"local -z of a turned object", Dir(0, 1, 0), true, turned, 0.f},
        {"world up is horizontal for the turned object", Dir(0, 0, 1), true, turned, 0.5f},
        {"world space ignores the turn", Dir(0, -1, 0), false, turned, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::CorePoint point;
        point.shadingNormal = c.normal;
        // The transform is set for the world-space cases too; the last of them fails if evalMono
        // applies it without being asked.
        point.instanceTm = c.tm;
        const TopBottomMap map(0.f, 0.5f, c.local);
        float alpha = 0.f;
        EXPECT_NEAR(map.evalMono(point, nullptr, alpha), c.expected, 1e-5f);
        EXPECT_EQ(alpha, 1.f);
    }
}

TEST(AuxiliaryMaps, DoubleSidedWeighsTheSideThatWasHit) {
    const DoublesidedMap map(0.3f);
    Testing::CorePoint point;
    float alpha = 0.f;
    EXPECT_NEAR(map.evalMono(point, nullptr, alpha), 0.7f, 1e-6f) << "no primitive counts as the front";
    point.backFace = true;
    EXPECT_NEAR(map.evalMono(point, nullptr, alpha), 0.7f, 1e-6f) << "no primitive counts as the front";
    // evalMono only tests the primitive for null and does not read through it, so the address of a
    // plain int is enough here.
    int anything = 0;
    point.primitive = reinterpret_cast<IPrimitive*>(&anything);
    EXPECT_NEAR(map.evalMono(point, nullptr, alpha), 0.3f, 1e-6f);
    point.backFace = false;
    EXPECT_NEAR(map.evalMono(point, nullptr, alpha), 0.7f, 1e-6f);
    EXPECT_EQ(alpha, 1.f);
}

// Compares the exported XML as exact text, so the order of elements and attributes counts as well,
// and then checks that the evaluations a map does not offer throw.
TEST(AuxiliaryMaps, ExportsAndRefusedEvaluations) {
    TextResources resources;
    XmlWriterNode mult(u"map");
    // The second operand has both a colour and a map; only the map may appear in the output.
    EXPECT_TRUE(MultMap(plain(1, 0.5f, 0.25f), ColorOrMap(Rgb(0, 0, 0), makeShared<FlatMap>(Rgb(1, 1, 1), 1.f)))
                    .exportXml(resources, mult));
    EXPECT_EQ(mult.toString(false).toUtf8(),
              "<map class=\"Mix\"><a>1 0.5 0.25</a><b><map class=\"Flat\"/></b><operation>mul</operation></map>");
    XmlWriterNode topBottom(u"map");
    // Position 0.2 and blend 0.3 leave no trace in the expected text, while the local flag shows
    // up as the mode.
    EXPECT_TRUE(TopBottomMap(0.2f, 0.3f, true).exportXml(resources, topBottom));
    EXPECT_EQ(topBottom.toString(false).toUtf8(),
              "<map class=\"ToneMap\" originalMapClass=\"TopBottomMap\"><offset>0.5 0.5 0.5</offset><multiplier>0.5 0.5 "
              "0.5</multiplier><child><map class=\"Falloff\" originalMapClass=\"TopBottomMap\"><mode>local</mode><axis>0 "
              "0 1</axis><absValue>0</absValue></map></child></map>");
    XmlWriterNode doubleSided(u"map");
    // A false result tells the caller that there is no XML form for this map.
    EXPECT_FALSE(DoublesidedMap(0.5f).exportXml(resources, doubleSided));

    const Testing::CorePoint point;
    float alpha = 0.f;
    const MultMap product(plain(1, 1, 1), plain(1, 1, 1));
    const TopBottomMap orientation(0.f, 0.5f, false);
    const DoublesidedMap side(0.5f);
    // VELMIX_STOP surfaces as an Exception, which is what lets these refusals be tested at all.
    EXPECT_THROW(product.evalMono(point, nullptr, alpha), Exception);
    EXPECT_THROW(product.evalBump(point, nullptr), Exception);
    EXPECT_EQ(product.getName().toUtf8(), "LightMtl opacity helper");
    EXPECT_THROW(orientation.evalColor(point, nullptr, alpha), Exception);
    EXPECT_THROW(orientation.evalBump(point, nullptr), Exception);
    EXPECT_THROW(side.evalColor(point, nullptr, alpha), Exception);
    EXPECT_THROW(side.evalBump(point, nullptr), Exception);
}

} // namespace
} // namespace Velmix
