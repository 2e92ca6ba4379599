// The element the host plug-ins' bitmap map exports, read back by the standalone's map reader: it
// is the same texture, and it evaluates to the values the host map gave at the same points.

#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/UvMapperReader.h"
#include "standalone/parsers/ParserState.h"

#include "core/scene/ShadeContext.h"

#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/io/DirectoryVfs.h"
#include "base/io/TestDirectory.h"
#include "base/system/Lib.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace Velmix {
namespace {

/// A core surface hit at given mapping coordinates.
class UvContext : public ShadeContext {
public:
    UvContext(float u, float v) : coords(u, v, 0.f, 0.f) {
        primitive = reinterpret_cast<Abstract::Primitive*>(std::uintptr_t(16)); // a surface hit, never read
        rayDirection = Dir(0.f, 0.f, -1.f);
    }
    Float4 getMapCoords(int) const override { return coords; }
    Float4 getMapCoordsGradient(int) const override { return Float4(1.f, 1.f, 0.f, 0.f); }
    float getFootprint(float) const override { return 0.f; }
    AffineTm getDpDuvw(int) const override { return AffineTm::IDENTITY; }
    Float4 coords;
};

FilePath golden(const char16_t* name) {
    return FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / u"hostutils/bitmap" / String(name);
}

TEST(ExportedBitmapMap, ReadsBackAndEvaluatesToTheHostMapsValues) {
    Lib::startup();
    {
        // The image the host map was loaded from: texel (x, y), y from the top row,
        // ((20 + 60 x) / 255, (20 + 60 y) / 255, 200 / 255) with alpha (255 - 40 y) / 255.
        TestDirectory dir;
        TestImages::TestPicture picture(4, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                picture.set(x, y, Rgb(float(20 + 60 * x) / 255.f, float(20 + 60 * y) / 255.f, 200.f / 255.f),
                            float(255 - 40 * y) / 255.f);
            }
        }
        saveImage(dir / u"grid.png", picture, false);
        const std::string xml = Testing::readBytes(golden(u"export.xml"));
        ASSERT_FALSE(xml.empty());
        ParserState state{ParserStateBase::KIND_MTL, FilePath(u"lib.mtl"), nullptr,
                          SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::DirectoryVfs>(dir.path()))};
        XmlValidator validator{u"XML mtl lib", FilePath(u"lib.mtl")};
        const XmlReaderNode document(String::fromUtf8("<c>" + xml + "</c>"));
        const ColorOrMap value = parseColorOrMap(state, validator, *document.getFirstChild(), makeDefaultUvMapper());
        ASSERT_TRUE(value.hasMap());
        std::istringstream values(Testing::readBytes(golden(u"values.txt")));
        int points = 0;
        for (float u, v, r, g, b, a; values >> u >> v >> r >> g >> b >> a; ++points) {
            float alpha = -1.f;
            const Rgb c = value.getMap()->evalColor(UvContext(u, v), nullptr, alpha);
            EXPECT_NEAR(c.r(), r, 2e-5f) << u << " " << v;
            EXPECT_NEAR(c.g(), g, 2e-5f) << u << " " << v;
            EXPECT_NEAR(c.b(), b, 2e-5f) << u << " " << v;
            EXPECT_NEAR(alpha, a, 2e-5f) << u << " " << v;
        }
        EXPECT_EQ(points, 5);
    }
    Lib::shutdown();
}

} // namespace
} // namespace Velmix
