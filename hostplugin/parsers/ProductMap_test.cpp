// The product map of the light material's faded emission: the operands' maps blended over their
// colours by the maps' alpha, the evaluations it refuses and its export as a "Mix" map.

#include "hostplugin/parsers/AuxiliaryMaps.h"

#include "base/xml/XmlWriterNode.h"
#include "core/api/IResourceManager.h"
#include "hostplugin/testing/CorePoint.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

/// A map of one colour and alpha.
class FlatMap : public Abstract::Map {
public:
    // Whatever shading point it is given, the map answers with the same colour and alpha, so each
    // expected value in the tests can be worked out by hand.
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
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return "flat"; }

private:
    Rgb m_colour;
    float m_alpha;
};

/// Records the operands it is asked to write.
class Recorder : public IResourceManager {
public:
    String exportFile(const String& path) override { return path; }
    void exportMaterial(const Abstract::Material&, XmlWriterNode&) override {}
    // Writes a marker instead of calling the map's own exportXml, so FlatMap may return false
    // there and the XML still shows which operand went to which child.
    void exportMap(const ColorOrMap& value, bool, XmlWriterNode& node) override {
        node.setValue(value.hasMap() ? String("map") : String("colour"));
        ++written;
    }
    int written = 0;
};

// Each case isolates one term of the blend. In the last one the map's 0.4 at alpha 0.5 over a
// black colour gives 0.4 * 0.5 + 0 * 0.5 = 0.2, and multiplying by white keeps 0.2. In the third
// the map hides the red completely, so the product is c * 0.5 = (0.1, 0.25, 0.35).
TEST(MultMap, MultipliesItsOperandsWithTheirMapsBlendedByAlpha) {
    const Rgb c(0.2f, 0.5f, 0.7f);
    const struct {
        const char* name;
        ColorOrMap a;
        ColorOrMap b;
        Rgb expected;
    } cases[] = {
        {"white times a colour", ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr), ColorOrMap(c, nullptr), c},
        {"a map of alpha 0 gives its operand's colour",
         ColorOrMap(c, makeShared<FlatMap>(Rgb(1.f, 0.f, 0.f), 0.f)), ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr), c},
        {"a map of alpha 1 gives its own colour",
         ColorOrMap(Rgb(1.f, 0.f, 0.f), makeShared<FlatMap>(c, 1.f)), ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr),
         c * 0.5f},
        {"half alpha blends map and colour",
         ColorOrMap(Rgb(0.f, 0.f, 0.f), makeShared<FlatMap>(Rgb(0.4f, 0.4f, 0.4f), 0.5f)),
         ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr), Rgb(0.2f, 0.2f, 0.2f)},
    };
    Testing::CorePoint point;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const MultMap map(k.a, k.b);
        // Starts at 0 so that the 1 expected below has to be written by the map, even where the
        // operand's own map has alpha 0 or 0.5.
        float alpha = 0.f;
        const Rgb result = map.evalColor(point, nullptr, alpha);
        EXPECT_FLOAT_EQ(alpha, 1.f);
        EXPECT_NEAR(result.r(), k.expected.r(), 1e-5f);
        EXPECT_NEAR(result.g(), k.expected.g(), 1e-5f);
        EXPECT_NEAR(result.b(), k.expected.b(), 1e-5f);
    }
}

TEST(MultMap, RefusesMonoAndBumpAndExportsAsAMix) {
    // One operand has a map and the other is a plain colour, so swapped operands would show up in
    // the exported <a> and <b>.
    const MultMap map(ColorOrMap(Rgb(1.f, 1.f, 1.f), makeShared<FlatMap>(Rgb(1.f, 0.f, 0.f), 1.f)),
                      ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr));
    Testing::CorePoint point;
    float alpha = 0.f;
    EXPECT_THROW(map.evalMono(point, nullptr, alpha), Exception);
    EXPECT_THROW(map.evalBump(point, nullptr), Exception);
    XmlWriterNode node("map");
    Recorder recorder;
    EXPECT_TRUE(map.exportXml(recorder, node));
    // Both operands go through the resource manager, one exportMap call each.
    EXPECT_EQ(recorder.written, 2);
    const std::string xml = node.toString(false).toUtf8();
    EXPECT_NE(xml.find("class=\"Mix\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<a>map</a>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<b>colour</b>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<operation>mul</operation>"), std::string::npos) << xml;
    EXPECT_EQ(map.getName().toUtf8(), "LightMtl opacity helper");
}

} // namespace
} // namespace Velmix
