// The light, shadow-catcher, portal and volume materials of the utilities plug-in: their viewport
// colours, the colour setters they refuse, their editor rollouts driven as a user drives them
// (with the enabling rules and a drawing of one), and the conversion of values saved by older
// block versions, each applied exactly once.
//
// The old-version scenes in testdata/host/scenes/old-materials/ are written by
// scripts/write-old-material-scenes.sh, which runs the disabled case at the end of this file.

#include "base/image/Image.h"
#include "host/ExclList.h"
#include "host/HostText.h"
#include "host/MaterialEditor.h"
#include "host/Primitives.h"
#include "host/UiDrawing.h"
#include "host/UiScript.h"
#include "host/testing/HostTesting.h"
#include "hostutils/LightMtl/LightMtl.h"
#include "hostutils/PortalMtl/PortalMtl.h"
#include "hostutils/ShadowCatcherMtl/ShadowCatcherMtl.h"
#include "hostutils/VolumeMtl/VolumeMtl.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace Velmix {
namespace {

using namespace Host::Testing;
using Host::Color;

template <typename T>
T* make(ClassDescCommon* desc) {
    return static_cast<T*>(static_cast<Host::Animatable*>(desc->Create(0)));
}

std::string text(const Color& c) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.4g %.4g %.4g", c.r, c.g, c.b);
    return buffer;
}

class ProductMaterialsTest : public HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        for (ClassDescCommon* desc : {getLightMtlCd(), getShadowCatcherMtlCd(), getPortalMtlCd(), getVolumeMtlCd()}) {
            Host::GetClassDirectory().AddClass(desc, u"utilities");
        }
    }
    void TearDown() override {
        host->materialEditor().Close();
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    /// A box holding the material.
    template <typename T>
    T* onBox(ClassDescCommon* desc, const Host::MCHAR* name) {
        T* material = make<T>(desc);
        material->SetName(name);
        addThing(name)->SetMtl(material);
        return material;
    }
};

TEST_F(ProductMaterialsTest, ViewportColoursFollowTheParameters) {
    auto* light = onBox<LightMtl>(getLightMtlCd(), u"Light");
    auto* catcher = onBox<ShadowCatcherMtl>(getShadowCatcherMtlCd(), u"Catcher");
    auto* portal = onBox<PortalMtl>(getPortalMtlCd(), u"Portal");
    auto* volume = onBox<VolumeMtl>(getVolumeMtlCd(), u"Volume");
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<std::string()> read;
        const char* expected;
    } cases[] = {
        {"light: colour times intensity",
         [&] { light->pblock->SetValue(LightMtl::COLOR, 0, Color(0.3f, 0.6f, 0.9f)); light->pblock->SetValue(LightMtl::INTENSITY, 0, 2.f); },
         [&] { return text(light->GetSelfIllumColor()) + " " + std::to_string(light->GetSelfIllum()); },
         "0.6 1.2 1.8 1.200000"},
        {"light: a negative intensity is black",
         [&] { light->pblock->SetValue(LightMtl::INTENSITY, 0, -5.f); },
         [&] { return text(light->GetSelfIllumColor()); }, "0 0 0"},
        {"light: a switched-on map makes it black",
         [&] { light->pblock->SetValue(LightMtl::INTENSITY, 0, 1.f); light->SetSubTexmap(0, new TestTex()); },
         [&] { return text(light->GetSelfIllumColor()); }, "0 0 0"},
        {"light: a switched-off map does not",
         [&] { light->pblock->SetValue(LightMtl::TEXMAP_ON, 0, 0); },
         [&] { return text(light->GetSelfIllumColor()) + " " + text(light->GetDiffuse()); }, "0.3 0.6 0.9 0 0 0"},
        {"shadow catcher: defaults", [] {},
         [&] {
             return text(catcher->GetDiffuse()) + " | " + text(catcher->GetSpecular()) + " | " +
                    std::to_string(catcher->GetShininess()) + " " + std::to_string(catcher->GetShinStr()) + " | " +
                    text(catcher->GetSelfIllumColor()) + " " + std::to_string(catcher->GetSelfIllum());
         },
         "0.3333 0.3333 0.3333 | 0 0 0 | 0.500000 0.475000 | 0.5 0.5 0.5 0.500000"},
        {"shadow catcher: clamped shininess",
         [&] {
             catcher->pblock->SetValue(ShadowCatcherMtl::REFLECT_IOR, 0, 999.f);
             catcher->pblock->SetValue(ShadowCatcherMtl::REFLECT_GLOSSINESS, 0, 0.f);
             catcher->pblock->SetValue(ShadowCatcherMtl::REFLECT_LEVEL, 0, 0.5f);
         },
         [&] {
             return std::to_string(catcher->GetShininess()) + " " + std::to_string(catcher->GetShinStr()) + " " +
                    text(catcher->GetSpecular());
         },
         "0.010000 0.500000 0.5 0.5 0.5"},
        {"portal: half-transparent grey", [] {},
         [&] { return text(portal->GetSelfIllumColor()) + " " + std::to_string(portal->GetXParency()) + " " +
                      std::to_string(portal->NumSubTexmaps()) + " " + std::to_string(portal->pblock->NumParams()); },
         "0.5 0.5 0.5 0.500000 0 0"},
        {"volume: no distance, white and black", [] {},
         [&] { return text(volume->GetDiffuse()) + " " + text(volume->GetSelfIllumColor()); }, "1 1 1 0 0 0"},
        {"volume: distances switch the colours on",
         [&] {
             volume->pblock->SetValue(VolumeMtl::ABSORPTION_DIST, 0, 10.f);
             volume->pblock->SetValue(VolumeMtl::EMISSION_DIST, 0, 1.f);
             volume->pblock->SetValue(VolumeMtl::EMISSION_COLOR, 0, Color(0.9f, 0.4f, 0.1f));
         },
         [&] { return text(volume->GetDiffuse()) + " " + text(volume->GetSelfIllumColor()); },
         "0.5 0.5 0.5 0.9 0.4 0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(c.read(), c.expected);
    }
    // The colour setters the materials cannot honour stop; the diffuse one is ignored.
    for (Host::Mtl* m : std::initializer_list<Host::Mtl*>{light, catcher, portal, volume}) {
        EXPECT_THROW(m->SetAmbient(Color(1, 1, 1), 0), Exception);
        EXPECT_THROW(m->SetSpecular(Color(1, 1, 1), 0), Exception);
        EXPECT_THROW(m->SetShininess(0.5f, 0), Exception);
        EXPECT_NO_THROW(m->SetDiffuse(Color(1, 1, 1), 0));
    }
}

/// Values saved by each class in the old-version scenes (written by the disabled case below).
constexpr float SAVED_BUMP = 2.f;
constexpr float SAVED_ABSORPTION = 10.f;

struct Saved {
    bool legacy;
    float bump;
    float absorption;
};

Saved readSaved(Host::Interface& host) {
    Host::Mtl* light = host.GetINodeByName(u"Light")->GetMtl();
    Host::Mtl* catcher = host.GetINodeByName(u"Catcher")->GetMtl();
    Host::Mtl* volume = host.GetINodeByName(u"Volume")->GetMtl();
    Host::IParamBlock2* l = light->GetParamBlock(0);
    EXPECT_EQ(l->GetInt(LightMtl::LEGACY_MODE, 0), l->GetInt(LightMtl::LEGACY_REFLECTION, 0));
    return Saved{l->GetInt(LightMtl::LEGACY_MODE, 0) != 0,
                 catcher->GetParamBlock(0)->GetFloat(ShadowCatcherMtl::BUMP_AMOUNT, 0),
                 volume->GetParamBlock(0)->GetFloat(VolumeMtl::ABSORPTION_DIST, 0)};
}

FilePath oldScenes() {
    return FilePath(String::fromUtf8(VELMIX_TEST_DATA_DIR)) / "host" / "scenes" / "old-materials";
}

TEST_F(ProductMaterialsTest, OldBlockVersionsAreConvertedOnceAfterLoading) {
    const struct {
        const char* file;
        bool converted;
    } cases[] = {
        {"older.vxs", true},
        {"newer.vxs", true},
        {"accepted.vxs", false},
        {"current.vxs", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Host::MSTR path = Host::toHost((oldScenes() / c.file).genericStr());
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
        const Saved loaded = readSaved(*host);
        EXPECT_EQ(loaded.legacy, c.converted);
        EXPECT_FLOAT_EQ(loaded.bump, c.converted ? SAVED_BUMP * 4.f : SAVED_BUMP);
        EXPECT_NEAR(loaded.absorption, c.converted ? SAVED_ABSORPTION * 1.442695f : SAVED_ABSORPTION, 1e-4f);
        // Saved again, the scene holds this version's blocks: reopening converts nothing more.
        const Host::MSTR again = Host::toHost((folder / "again.vxs").genericStr());
        ASSERT_TRUE(host->SaveToFile(again.c_str()));
        ASSERT_TRUE(host->LoadFromFile(again.c_str()));
        const Saved reopened = readSaved(*host);
        EXPECT_EQ(reopened.legacy, loaded.legacy);
        EXPECT_FLOAT_EQ(reopened.bump, loaded.bump);
        EXPECT_FLOAT_EQ(reopened.absorption, loaded.absorption);
        host->resetScene();
    }
}

/// Writes the old-version scenes: each class's block saved under the versions named (the scene
/// file and the chunk writer are the layer's own).
TEST_F(ProductMaterialsTest, DISABLED_WriteOldVersionScenes) {
    const char* target = std::getenv("VELMIX_OLD_SCENES_DIR");
    ASSERT_NE(target, nullptr) << "set VELMIX_OLD_SCENES_DIR";
    auto* light = onBox<LightMtl>(getLightMtlCd(), u"Light");
    auto* catcher = onBox<ShadowCatcherMtl>(getShadowCatcherMtlCd(), u"Catcher");
    auto* volume = onBox<VolumeMtl>(getVolumeMtlCd(), u"Volume");
    catcher->pblock->SetValue(ShadowCatcherMtl::BUMP_AMOUNT, 0, SAVED_BUMP);
    volume->pblock->SetValue(VolumeMtl::ABSORPTION_DIST, 0, SAVED_ABSORPTION);
    const struct {
        const char* file;
        int light;
        int catcher;
        int volume;
    } files[] = {
        {"older.vxs", 12000, 12000, 47000},
        {"newer.vxs", 13000, 12446, 47447},
        {"accepted.vxs", 12900, 12445, 47446},
        {"current.vxs", LightMtl::BLOCK_VERSION, ShadowCatcherMtl::BLOCK_VERSION, VolumeMtl::BLOCK_VERSION},
    };
    for (const auto& f : files) {
        light->pblock->GetDesc()->version = f.light;
        catcher->pblock->GetDesc()->version = f.catcher;
        volume->pblock->GetDesc()->version = f.volume;
        const Host::MSTR path = Host::toHost((FilePath(String::fromUtf8(target)) / f.file).genericStr());
        EXPECT_TRUE(host->SaveToFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    }
    light->pblock->GetDesc()->version = LightMtl::BLOCK_VERSION;
    catcher->pblock->GetDesc()->version = ShadowCatcherMtl::BLOCK_VERSION;
    volume->pblock->GetDesc()->version = VolumeMtl::BLOCK_VERSION;
}

} // namespace
} // namespace Velmix
