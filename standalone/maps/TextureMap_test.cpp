#include "standalone/maps/TextureMap.h"

#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/UvMapperReader.h"
#include "standalone/parsers/MtlParserXml.h"
#include "standalone/parsers/ParserState.h"

#include "core/shaders/imageTexture/TextureTesting.h"
#include "core/scene/ShadeContext.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"
#include "base/io/TestDirectory.h"
#include "base/system/Lib.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace Velmix {
namespace {

/// A core surface hit at given mapping coordinates (a change of 1 per unit of distance), with a
/// pixel footprint (none unless given) and the identity tangent frame.
class UvContext : public ShadeContext {
public:
    explicit UvContext(float u, float v, float pixel = 0.f) : coords(u, v, 0.f, 0.f), footprint(pixel) {
        primitive = reinterpret_cast<Abstract::Primitive*>(std::uintptr_t(16)); // a surface hit, never read
        rayDirection = Dir(0.f, 0.f, -1.f);
    }
    Float4 getMapCoords(int) const override { return coords; }
    Float4 getMapCoordsGradient(int) const override { return Float4(1.f, 1.f, 0.f, 0.f); }
    float getFootprint(float scale) const override { return footprint * scale; }
    AffineTm getDpDuvw(int) const override { return AffineTm::IDENTITY; }
    Float4 coords;
    float footprint;
};

/// Maps read outside a library (their image loads at once) from a folder holding "lib.mtl"'s
/// textures: "grid.tga", 4 x 2 RGB, texel (x, y) = (40 x + 10, 100 y + 20, 200).
class TextureMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lib::startup(); }
    static void TearDownTestSuite() { Lib::shutdown(); }

    TextureMapTest() {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                pixels.insert(pixels.end(), {std::uint8_t(40 * x + 10), std::uint8_t(100 * y + 20), 200});
            }
        }
        std::filesystem::create_directory(dir.native() / "library");
        std::filesystem::create_directory(dir.native() / "textures");
        Testing::writeBytes(dir / u"textures/grid.tga", Testing::tgaBytes(4, 2, 3, pixels));
    }

    const TextureMap& read(const std::u16string& text) {
        const XmlReaderNode document(String(text.c_str()));
        m_value = parseColorOrMap(state, validator, *document.getFirstChild(), makeDefaultUvMapper());
        const auto* map = dynamic_cast<const TextureMap*>(m_value.getMap().get());
        if (map == nullptr) {
            throw Exception(u"not a texture map");
        }
        return *map;
    }

    std::string error(const std::u16string& text) {
        try {
            read(text);
        } catch (const Exception& e) {
            return e.getMessage().toUtf8();
        }
        return "read";
    }

    static Rgb texel(int x, int y) {
        return Rgb(float(40 * x + 10) / 255.f, float(100 * y + 20) / 255.f, 200.f / 255.f);
    }

    TestDirectory dir;
    ParserState state{ParserStateBase::KIND_MTL, FilePath(u"library/lib.mtl"), nullptr,
                      SharedPtr<Io::Abstract::VirtualFileSystem>(makeShared<Io::DirectoryVfs>(dir.path()))};
    XmlValidator validator{u"XML mtl lib", FilePath(u"library/lib.mtl")};

private:
    ColorOrMap m_value;
};

TEST_F(TextureMapTest, OnlyAnImageTakesTheDefaults) {
    const TextureMap& map = read(u"<c><map class='TeXtUrE'><image>../textures/grid.tga</image></map></c>");
    EXPECT_EQ(map.getName(), u"TextureMap");
    const TextureShader::Config& config = map.getShader().getConfig();
    ASSERT_TRUE(config.image);
    EXPECT_TRUE(config.image->isValid());
    EXPECT_EQ(config.image->getFilePath(), FilePath(u"library/../textures/grid.tga"));
    EXPECT_EQ(config.interpolation, TextureShader::BILINEAR);
    EXPECT_EQ(config.bumpStrength, 1.f);
    EXPECT_EQ(config.gamma, 2.2f); // the TGA's own
    EXPECT_FALSE(config.crop.enabled);
    EXPECT_FALSE(config.placement.enabled);
    EXPECT_EQ(config.mapper.wrapModeU, UvMapper::REPEAT);
    EXPECT_EQ(config.mapper.blur, 1.f);
}

TEST_F(TextureMapTest, EverySettingIsRead) {
    const TextureMap& map = read(u"<c><map class='texture'>"
                                 u"<uvMap><mode>uvw</mode><wrapModeU>Clamp</wrapModeU><blur>0.5</blur></uvMap>"
                                 u"<image>../textures/grid.tga</image><gamma>1.5</gamma>"
                                 u"<bumpStrength>-0.25</bumpStrength><interpolation> Bicubic smooth</interpolation>"
                                 u"<crop><endY>0.9</endY><startX>0.1</startX><endX>0.8</endX><startY>0.2</startY></crop>"
                                 u"<placement><startX>0.5</startX><startY>0</startY><endX>1</endX><endY>0.5</endY>"
                                 u"</placement></map></c>");
    const TextureShader::Config& config = map.getShader().getConfig();
    EXPECT_EQ(config.gamma, 1.5f);
    EXPECT_EQ(config.bumpStrength, -0.25f);
    EXPECT_EQ(config.interpolation, TextureShader::BICUBIC);
    EXPECT_TRUE(config.crop.enabled);
    EXPECT_EQ(config.crop.startX, 0.1f);
    EXPECT_EQ(config.crop.startY, 0.2f);
    EXPECT_EQ(config.crop.endX, 0.8f);
    EXPECT_EQ(config.crop.endY, 0.9f);
    EXPECT_TRUE(config.placement.enabled);
    EXPECT_EQ(config.placement.startX, 0.5f);
    EXPECT_EQ(config.placement.endY, 0.5f);
    EXPECT_EQ(config.mapper.wrapModeU, UvMapper::CLAMP);
    EXPECT_EQ(config.mapper.wrapModeV, UvMapper::REPEAT);
    EXPECT_EQ(config.mapper.blur, 0.5f);
}

TEST_F(TextureMapTest, InterpolationNames) {
    const auto filterOf = [this](const char16_t* text) {
        return read(std::u16string(u"<c><map class='texture'><image>../textures/grid.tga</image><interpolation>") +
                    text + u"</interpolation></map></c>")
            .getShader()
            .getConfig()
            .interpolation;
    };
    EXPECT_EQ(filterOf(u"nearest"), TextureShader::NEAREST);
    EXPECT_EQ(filterOf(u"BILINEAR"), TextureShader::BILINEAR);
    EXPECT_EQ(filterOf(u"Bicubic"), TextureShader::BICUBIC);
    EXPECT_EQ(filterOf(u"  "), TextureShader::BILINEAR); // no word: the default stays
    EXPECT_EQ(error(u"<c><map class='texture'><image>../textures/grid.tga</image>"
                    u"<interpolation>Trilinear</interpolation></map></c>"),
              "ERROR in XML mtl lib file: Invalid interpolation mode: 'Trilinear', expected:'Bilinear', 'Bicubic', "
              "'Nearest', \n"
              "File name: library/lib.mtl\n"
              "Line: 1\n"
              "XML tree path:\n"
              "<c>\n"
              "   <map class=\"texture\">\n"
              "      <interpolation>");
}

TEST_F(TextureMapTest, MalformedElementsFail) {
    struct Case {
        const char16_t* text;
        const char* message;
    };
    const Case cases[] = {
        {u"<c><map class='texture'/></c>", "Missing mandatory child element(s) 'image'"},
        {u"<c><map class='texture'><image>a.tga</image><image>b.tga</image></map></c>",
         "Too many child elements of type 'image'"},
        {u"<c><map class='texture'><image>../textures/grid.tga</image><size>2</size></map></c>",
         "Unknown child element: 'size'"},
        {u"<c><map class='texture'><image>../textures/grid.tga</image><gamma>bright</gamma></map></c>",
         "Element value mismatch. Expected decimal number, got: 'bright'"},
        {u"<c><map class='texture'><image>../textures/grid.tga</image>"
         u"<crop><startX>0</startX><startY>0</startY><endX>1</endX></crop></map></c>",
         "Missing mandatory child element(s) 'endY'"},
        {u"<c><map class='texture'><image>../textures/grid.tga</image>"
         u"<placement id='1'><startX>0</startX><startY>0</startY><endX>1</endX><endY>1</endY></placement></map></c>",
         "Element cannot have attributes, instead it has 1"},
        {u"<c><map class='texture'><image>../textures/none.tga</image></map></c>",
         "Fatal error in mtl-XML file: 'library/lib.mtl': Texture with file name: 'library/../textures/none.tga' "
         "not found/not accesible"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(error(c.text).find(c.message), std::string::npos) << error(c.text);
    }
}

TEST_F(TextureMapTest, EvaluatesToTheTexelAtTheShadingPoint) {
    const TextureMap& map = read(u"<c><map class='texture'><image>../textures/grid.tga</image><gamma>1</gamma>"
                                 u"<interpolation>Nearest</interpolation></map></c>");
    struct Case {
        float u, v;
        int x, y;
    };
    const Case cases[] = {{0.1f, 0.2f, 0, 0}, {0.6f, 0.2f, 2, 0}, {0.9f, 0.7f, 3, 1}, {1.3f, -0.4f, 1, 1}};
    for (const Case& c : cases) {
        const UvContext ctx(c.u, c.v);
        float alpha = -1.f;
        const Rgb color = map.evalColor(ctx, nullptr, alpha);
        const Rgb expected = texel(c.x, c.y);
        EXPECT_NEAR(color.r(), expected.r(), 1e-6f) << c.u << ", " << c.v;
        EXPECT_NEAR(color.g(), expected.g(), 1e-6f) << c.u << ", " << c.v;
        EXPECT_NEAR(color.b(), expected.b(), 1e-6f) << c.u << ", " << c.v;
        EXPECT_EQ(alpha, 1.f);
        alpha = -1.f;
        EXPECT_NEAR(map.evalMono(ctx, nullptr, alpha), expected.average(), 1e-6f);
        EXPECT_EQ(alpha, 1.f);
    }
}

TEST_F(TextureMapTest, BumpFollowsTheImage) {
    const TextureMap& map =
        read(u"<c><map class='texture'><image>../textures/grid.tga</image><gamma>1</gamma></map></c>");
    // A pixel covers a quarter of the texture: the differences reach half a texel (0.125 in u,
    // a quarter of a row in v). The intensity rises 40 / 3 per texel along u and 100 / 3 per row.
    const Dir bump = map.evalBump(UvContext(0.375f, 0.25f, 0.5f), nullptr);
    EXPECT_NEAR(bump.x(), -(20.f / 765.f) / 0.125f, 1e-4f);
    EXPECT_NEAR(bump.y(), -(25.f / 765.f) / 0.125f, 1e-4f);
    EXPECT_EQ(bump.z(), 0.f);
}

TEST_F(TextureMapTest, OutsideThePlacementNothingShows) {
    const TextureMap& map = read(u"<c>0.7<map class='texture'><image>../textures/grid.tga</image><gamma>1</gamma>"
                                 u"<interpolation>Nearest</interpolation><placement><startX>0.5</startX>"
                                 u"<startY>0</startY><endX>1</endX><endY>1</endY></placement></map></c>");
    float alpha = -1.f;
    const Rgb outside = map.evalColor(UvContext(0.25f, 0.5f), nullptr, alpha);
    EXPECT_EQ(outside.r(), 0.f);
    EXPECT_EQ(outside.g(), 0.f);
    EXPECT_EQ(alpha, 0.f);
    // The mono value always reports full coverage.
    EXPECT_EQ(map.evalMono(UvContext(0.25f, 0.5f), nullptr, alpha), 0.f);
    EXPECT_EQ(alpha, 1.f);
    // Inside, the window shows the whole image: u = 0.625 is a quarter across it.
    const Rgb inside = map.evalColor(UvContext(0.625f, 0.25f), nullptr, alpha);
    EXPECT_NEAR(inside.r(), texel(1, 0).r(), 1e-6f);
    EXPECT_EQ(alpha, 1.f);
}

TEST_F(TextureMapTest, MapsOfOneLibraryShareTheImageNotTheSettings) {
    MtlParserXml::parse(state, u"<mtlLib>"
                               u"<mapDefinition name='a'><map class='texture'><image>../textures/grid.tga</image>"
                               u"<gamma>1</gamma></map></mapDefinition>"
                               u"<mapDefinition name='b'><map class='texture'><image>..\\textures\\grid.tga</image>"
                               u"<bumpStrength>3</bumpStrength></map></mapDefinition></mtlLib>");
    const auto shaderOf = [this](const char16_t* name) -> const TextureShader& {
        return dynamic_cast<const TextureMap&>(*state.namedMaps->at(String(name)).getMap()).getShader();
    };
    const TextureShader& a = shaderOf(u"a");
    const TextureShader& b = shaderOf(u"b");
    ASSERT_TRUE(a.getConfig().image);
    EXPECT_EQ(a.getConfig().image.get(), b.getConfig().image.get());
    EXPECT_EQ(a.getConfig().gamma, 1.f);
    EXPECT_EQ(b.getConfig().gamma, 2.2f);
    EXPECT_EQ(a.getConfig().bumpStrength, 1.f);
    EXPECT_EQ(b.getConfig().bumpStrength, 3.f);
}

} // namespace
} // namespace Velmix
