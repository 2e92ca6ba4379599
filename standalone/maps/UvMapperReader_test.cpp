#include "standalone/maps/UvMapperReader.h"

#include "base/common/Exception.h"
#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

constexpr float DEG = 0.017453292f;

AutoPtr<UvMapper> read(const char16_t* text) {
    const XmlReaderNode document(text);
    const XmlValidator validator(u"XML mtl lib", FilePath(u"lib.mtl"));
    return parseUvMapper(validator, *document.getFirstChild());
}

void expectSameTm(const AffineTm& a, const AffineTm& b) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(a(i, j), b(i, j), 1e-6f) << i << " " << j;
        }
    }
}

TEST(UvMapperReaderTest, OnlyTheModeGivesTheDefaults) {
    const AutoPtr<UvMapper> m = read(u"<uvMap><mode>UVW</mode></uvMap>");
    EXPECT_EQ(m->mode, UvMapper::UVW);
    EXPECT_EQ(m->wrapModeU, UvMapper::REPEAT);
    EXPECT_EQ(m->wrapModeV, UvMapper::REPEAT);
    EXPECT_EQ(m->enviroMode, UvMapper::SPHERICAL);
    EXPECT_EQ(m->mapChannel, 0);
    EXPECT_EQ(m->blur, 1.f);
    EXPECT_EQ(m->enviroRotate, 0.f);
    expectSameTm(m->tm, AffineTm::IDENTITY);
    const SharedPtr<UvMapper> d = makeDefaultUvMapper();
    EXPECT_EQ(d->mode, UvMapper::UVW);
    EXPECT_EQ(d->wrapModeU, UvMapper::REPEAT);
    expectSameTm(d->tm, AffineTm::IDENTITY);
}

TEST(UvMapperReaderTest, EveryChildReachesTheMapper) {
    const AutoPtr<UvMapper> m =
        read(u"<UVMAP><Mode>forceenviro</Mode><mapChannel>3</mapChannel><scale>2 3 1</scale><offset>0.25 0 0</offset>"
             u"<rotateZ>45</rotateZ><enviroRotate>90</enviroRotate><enviroMode>screen</enviroMode>"
             u"<wrapModeU>mirror</wrapModeU><wrapModeV>Clamp</wrapModeV><blur>5.</blur>"
             u"<useRealWorldScale>TRUE</useRealWorldScale></UVMAP>");
    EXPECT_EQ(m->mode, UvMapper::FORCE_ENVIRO);
    EXPECT_EQ(m->mapChannel, 3);
    EXPECT_EQ(m->enviroMode, UvMapper::SCREEN);
    EXPECT_EQ(m->wrapModeU, UvMapper::MIRROR);
    EXPECT_EQ(m->wrapModeV, UvMapper::CLAMP);
    EXPECT_EQ(m->blur, 5.f);
    EXPECT_EQ(m->enviroRotate, 90.f * DEG);
    expectSameTm(m->tm, UvMapper::compute3zuRevTransform(Dir(2.f, 3.f, 1.f), Dir(0.25f, 0.f, 0.f), 45.f * DEG,
                                                         UvMapper::MIRROR, UvMapper::CLAMP, true));
    const AutoPtr<UvMapper> centred = read(u"<uvMap><mode>local</mode><rotateZ>45</rotateZ>"
                                           u"<useRealWorldScale>0</useRealWorldScale></uvMap>");
    expectSameTm(centred->tm, UvMapper::compute3zuRevTransform(Dir(1.f, 1.f, 1.f), Dir(0.f, 0.f, 0.f), 45.f * DEG,
                                                               UvMapper::REPEAT, UvMapper::REPEAT, false));
}

TEST(UvMapperReaderTest, MalformedValuesAreRefusedByTheValidator) {
    const char16_t* const refused[] = {
        u"<uvMap><mode>uvw</mode><mapChannel>-1</mapChannel></uvMap>",
        u"<uvMap><mode>uvw</mode><scale>2 2</scale></uvMap>",
        u"<uvMap><mode>uvw</mode><useRealWorldScale>yes</useRealWorldScale></uvMap>",
        u"<uvMap><mode>uvw</mode><mode>world</mode></uvMap>",
        u"<uvMap><mode>uvw</mode><tile>2</tile></uvMap>",
        u"<uvMap><mode><uvw/></mode></uvMap>",
    };
    for (const char16_t* text : refused) {
        EXPECT_THROW(read(text), Exception) << String(text).toUtf8();
    }
    // The validator's checks come before the names: a bad name and a bad number report the number.
    try {
        read(u"<uvMap><mode>planar</mode><blur>x</blur></uvMap>");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.getMessage().contains(u"Element value mismatch")) << e.getMessage().toUtf8();
    }
}

} // namespace
} // namespace Velmix
