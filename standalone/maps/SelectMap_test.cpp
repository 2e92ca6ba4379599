// The select map read from XML: the keys of every mode against the hash vectors the format
// defines, the item they choose, and the blend toward the items' average.

#include "standalone/maps/SelectMap.h"

#include "standalone/maps/MapTesting.h"

#include "base/geometry/RandomMath.h"

#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/GeometryTesting.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"

#include <gtest/gtest.h>

#include <string>

namespace Velmix {
namespace {

SharedPtr<Abstract::Material> named(const char16_t* name) {
    NativeMtlData data;
    data.name = name;
    return data.createMaterial().dynamicCast<Abstract::Material>();
}

/// Items of greys 0, 1, 2, ... so the shown grey is the chosen index.
std::u16string selectMap(const char16_t* mode, int items, const std::u16string& extra = u"") {
    std::u16string xml = std::u16string(u"<map class='select'><mode>") + mode + u"</mode>" + extra;
    for (int i = 0; i < items; ++i) {
        xml += u"<item>" + std::u16string(String(toString(i)).cStr()) + u"</item>";
    }
    return xml + u"</map>";
}

TEST(SelectMap, KeysOfEveryMode) {
    const SharedPtr<Abstract::Material> abc = named(u"abc");
    const SharedPtr<Abstract::Material> empty = named(u"");
    Scene scene;
    GeometryGroup& group = *static_cast<GeometryGroup*>(scene.createGeometryGroup(3));
    group.getVertices().push(Pos(0.f, 0.f, 0.f));
    group.getNormals().push(Dir(0.f, 0.f, 1.f));
    auto* five =
        static_cast<Abstract::Primitive*>(group.addPrimitive(Testing::triangle(0, 0, 0, 0, 0, 0, 5)));
    auto* minusOne =
        static_cast<Abstract::Primitive*>(group.addPrimitive(Testing::triangle(0, 0, 0, 0, 0, 0, -1)));
    auto* instance = static_cast<SceneInstance*>(
        group.addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 1, nullptr));

    const struct {
        const char* label;
        const char16_t* mode;
        Abstract::Material* material;
        IPrimitive* primitive;
        int hitKind;
        std::uint64_t key;
        int twoItems;
        int threeItems;
    } CASES[] = {
        {"material abc", u"Material", abc.get(), nullptr, 38, 2821849293099422590ull, 0, 1},
        {"material off the surface", u"material", abc.get(), nullptr, 93, 0, 0, 0},
        {"empty material name", u"MATERIAL", empty.get(), nullptr, 38, 14695981039346656037ull, 1, 2},
        {"material id 5", u"MaterialId", nullptr, five, 38, 5, 1, 2},
        {"material id -1", u"materialid", nullptr, minusOne, 38, ~0ull, 1, 0},
        {"instance off the surface", u"Instance", nullptr, nullptr, 45, 0, 0, 0},
        {"primitive off the surface", u"Primitive", nullptr, five, 93, 0, 0, 0},
    };
    Testing::MapReader reader;
    for (const auto& c : CASES) {
        Testing::StubShadeContext ctx;
        ctx.material = c.material;
        ctx.primitive = c.primitive;
        ctx.instance = instance;
        ctx.hitKind = c.hitKind;
        const auto two = reader.map(selectMap(c.mode, 2));
        const auto three = reader.map(selectMap(c.mode, 3));
        EXPECT_EQ(dynamic_cast<const SelectMap&>(*two).selectionKey(ctx), c.key) << c.label;
        EXPECT_EQ(Testing::evaluate(*two, ctx).mono, float(c.twoItems)) << c.label;
        EXPECT_EQ(Testing::evaluate(*three, ctx).color.g(), float(c.threeItems)) << c.label;
        EXPECT_EQ(Testing::evaluate(*three, ctx).colorAlpha, 1.f) << c.label;
    }
    // Primitive keys are the host's face numbers (the low word of the face id, signed), the same
    // in every run; a primitive without a face id keys by itself.
    const struct {
        const char* label;
        IPrimitive* primitive;
        std::uint64_t faceId;
        std::uint64_t key;
    } FACES[] = {
        {"face 5 of material 7", five, (7ull << 32) | 5u, 5},
        {"face 0", minusOne, 0, 0},
        {"face number -2", five, 0xfffffffeull, ~1ull},
        {"no primitive", nullptr, 9, 0},
    };
    const auto byFace = reader.map(selectMap(u"Primitive", 3));
    for (const auto& f : FACES) {
        Testing::StubShadeContext ctx;
        ctx.primitive = f.primitive;
        ctx.faceId = f.faceId;
        EXPECT_EQ(dynamic_cast<const SelectMap&>(*byFace).selectionKey(ctx), f.key) << f.label;
    }
    Testing::StubShadeContext faceless;
    faceless.primitive = five;
    faceless.faceId = ~0ull;
    EXPECT_EQ(dynamic_cast<const SelectMap&>(*byFace).selectionKey(faceless),
              RandomMath::hashWord64(std::uint64_t(reinterpret_cast<std::uintptr_t>(five))));
    // Instance and primitive keys: stable per object, different between objects.
    Testing::StubShadeContext a;
    a.instance = instance;
    a.primitive = five;
    a.faceId = 4;
    Testing::StubShadeContext b = a;
    b.primitive = minusOne;
    b.faceId = 5;
    const auto byPrimitive = reader.map(selectMap(u"Primitive", 2));
    const auto& primitiveMap = dynamic_cast<const SelectMap&>(*byPrimitive);
    EXPECT_EQ(primitiveMap.selectionKey(a), primitiveMap.selectionKey(a));
    EXPECT_NE(primitiveMap.selectionKey(a), primitiveMap.selectionKey(b));
    const auto byInstance = reader.map(selectMap(u"Instance", 2));
    EXPECT_EQ(dynamic_cast<const SelectMap&>(*byInstance).selectionKey(a),
              dynamic_cast<const SelectMap&>(*byInstance).selectionKey(b));
    EXPECT_NE(dynamic_cast<const SelectMap&>(*byInstance).selectionKey(a), 0u);
}

TEST(SelectMap, BlendTowardTheAverage) {
    EXPECT_NEAR(SelectMap::randomFraction(2821849293099422590ull), 4178546.f / 8388608.f, 1e-7f);
    EXPECT_NEAR(SelectMap::randomFraction(0), 0.7528208f, 1e-6f);

    const SharedPtr<Abstract::Material> abc = named(u"abc");
    Testing::StubShadeContext ctx;
    ctx.material = abc.get();
    Testing::MapReader reader;
    // m = 0.2 whatever the key: 80 % of the shown red, 20 % of the average (0.5, 0, 0.5).
    const auto blended = reader.map(u"<map class='select'><mixMin>0.2</mixMin><mixMax>0.2</mixMax>"
                                    u"<mode>Material</mode><item>1 0 0</item><item>0 0 1</item></map>");
    const Testing::MapValue v = Testing::evaluate(*blended, ctx);
    EXPECT_NEAR(v.color.r(), 0.9f, 1e-6f);
    EXPECT_NEAR(v.color.b(), 0.1f, 1e-6f);
    EXPECT_NEAR(v.mono, 1.f / 3.f, 1e-6f);
    // A range between mixMin and mixMax takes the key's random fraction.
    const auto ranged = reader.map(u"<map class='select'><mixMin>0</mixMin><mixMax>1</mixMax>"
                                   u"<mode>Material</mode><item>1 0 0</item><item>0 0 1</item></map>");
    const float m = 4178546.f / 8388608.f;
    EXPECT_NEAR(Testing::evaluate(*ranged, ctx).color.r(), 0.5f * m + 1.f * (1.f - m), 1e-6f);
    // mixMin alone blends nothing; bumps are never blended.
    const auto unblended = reader.map(u"<map class='select'><mixMin>0.5</mixMin><mode>Material</mode>"
                                      u"<item>1 0 0</item><item>0 0 1</item></map>");
    EXPECT_EQ(Testing::evaluate(*unblended, ctx).color.r(), 1.f);
    const auto bumps =
        reader.map(u"<map class='select'><mixMax>1</mixMax><mode>Material</mode>"
                   u"<item><map class='normal'><child><map class='channel'><child>1 0.5 0.5</child>"
                   u"</map></child></map></item><item>0</item></map>");
    EXPECT_NEAR(bumps->evalBump(ctx, nullptr).x(), 1.f, 1e-6f);
}

} // namespace
} // namespace Velmix
