// What other classes ask of the bitmap map: the normal map's gamma check over it, the multi-map's
// batch loading of files into bitmap items, and the files a scene's bitmap maps and proxies name
// (asset enumeration).

#include "hostutils/BitmapTex/BitmapTex.h"

#include "base/image/ImageTestUtils.h"
#include "base/image/ImageWriter.h"
#include "base/system/Lib.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/scene/AssetResolution.h"
#include "host/testing/HostTesting.h"
#include "host/ui/HostWindows.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/UiScript.h"
#include "hostutils/MixTex/MixTex.h"
#include "hostutils/MultiMapTex/MultiMapTex.h"
#include "hostutils/PluginTemplate/NormalMapGamma.h"
#include "hostutils/NormalTex/NormalTex.h"
#include "hostutils/Proxy/Proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Velmix {
namespace {

using B = BitmapTex;

// Each test starts with a 4 x 4 normals.png in the fixture's folder and the bitmap class
// registered. Objects from make() are freed in TearDown. Maps from bitmap() are not on that list:
// the tests hand each of them to a parameter block, which then holds it.
class BitmapTexUsersTest : public Host::Testing::HostFixture {
public:
    static void SetUpTestSuite() { Lib::startup(); }
    static void TearDownTestSuite() { Lib::shutdown(); }
    // The base SetUp has to come first, because the picture is written into the folder it
    // prepares.
    void SetUp() override {
        HostFixture::SetUp();
        TestImages::TestPicture picture(4, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // The colour of a flat normal: 2 * 0.5 - 1 = 0 for x and y, 2 * 1 - 1 = 1 for z.
                picture.set(x, y, Rgb(0.5f, 0.5f, 1.f), 1.f);
            }
        }
        saveImage(folder / u"normals.png", picture, false);
        Host::GetClassDirectory().AddClass(getBitmapTexCd(), u"utilities");
    }
    void TearDown() override {
        // The choice goes first: a test that stops at an ASSERT would otherwise leave a callback
        // behind that refers to its dead local variables.
        Host::SetFilesDialogChoice({});
        // Newest first, and before the base tears the host down that these objects live in.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            (*it)->MaybeAutoDelete();
        }
        HostFixture::TearDown();
    }
    // Neither cast is checked at run time, so desc has to be the descriptor of T. The object is
    // freed in TearDown; a test must not delete it itself.
    template <typename T>
    T* make(ClassDescCommon* desc) {
        T* object = static_cast<T*>(static_cast<Host::Animatable*>(desc->Create(0)));
        made.push_back(object);
        return object;
    }
    /// A bitmap map on file, loaded with gamma (-1: the image's own).
    B* bitmap(const FilePath& file, float gamma) {
        auto* map = static_cast<B*>(static_cast<Host::Animatable*>(getBitmapTexCd()->Create(0)));
        map->isNewMap = false;
        map->pblock->SetValue(B::GAMMA, 0, gamma);
        map->pblock->SetValue(B::FILENAME, 0, Host::toHost(file.str()).c_str());
        Host::Interval valid = Host::FOREVER;
        // The update reads the file with the gamma set above, so isLoaded() has its answer when
        // the map is returned.
        map->Update(0, valid);
        return map;
    }
    FilePath png() const { return folder / u"normals.png"; }
    std::string log() const {
        std::string text;
        for (const Host::MSTR& line : host->logLines()) {
            text += Host::fromHost(line).toUtf8() + "\n";
        }
        return text;
    }
    std::vector<Host::ReferenceTarget*> made;
};

TEST_F(BitmapTexUsersTest, NormalMapGammaCheckAsksTheBitmapMapBelowIt) {
    const struct {
        const char* what;
        bool addGamma;
        float gamma;
        bool missing;
        bool underMix;
        bool wrong;
    } cases[] = {
        {"loaded with gamma 2.2, none expected", false, 2.2f, false, false, true},
        {"loaded linear, none expected", false, 1.f, false, false, false},
        {"loaded with gamma 2.2, added back", true, 2.2f, false, false, false},
        {"loaded linear, 2.2 expected", true, 1.f, false, false, true},
        {"the image's own gamma, added back", true, -1.f, false, false, false},
        {"a difference below the tolerance", false, 1.00005f, false, false, false},
        {"reached through a mix map", false, 2.2f, false, true, true},
        {"a file that is not there loads nothing", false, 2.2f, true, false, false},
    };
    for (const auto& c : cases) {
        auto* normal = make<NormalTex>(getNormalTexCd());
        B* image = bitmap(c.missing ? folder / u"gone.png" : png(), c.gamma);
        // Checked first, so that the verdict on the missing file really comes from a map with
        // nothing loaded.
        EXPECT_EQ(image->isLoaded(), !c.missing) << c.what;
        Host::Texmap* input = image;
        if (c.underMix) {
            auto* mix = static_cast<MixTex*>(static_cast<Host::Animatable*>(getMixTexCd()->Create(0)));
            mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(image));
            // The normal map now refers to the mix only, so the check must walk down through it to
            // find the bitmap.
            input = mix;
        }
        normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, input);
        normal->pblock->SetValue(NormalTex::ADD_GAMMA, 0, int(c.addGamma));
        EXPECT_EQ(hasWrongNormalMapGamma(normal, 0), c.wrong) << c.what;
    }
}

TEST_F(BitmapTexUsersTest, NormalMapRolloutWarnsOnlyAboutABitmapLoadedWithTheWrongGamma) {
    for (const float gamma : {2.2f, 1.f}) {
        auto* normal = make<NormalTex>(getNormalTexCd());
        normal->pblock->SetValue(NormalTex::NORMAL_MAP, 0, static_cast<Host::Texmap*>(bitmap(png(), gamma)));
        Host::HostMtlEditor& editor = host->materialEditor();
        ASSERT_TRUE(editor.Open(normal));
        const Host::HWND panel = editor.Rollup().GetPanelDlg(0);
        // The rollout is painted before the warning's visibility is read.
        Host::PaintDialog(panel);
        // The block expects no added gamma here, so 2.2 shows the warning and 1 hides it.
        EXPECT_EQ(Host::IsWindowVisible(Host::GetDlgItem(panel, NormalTex::IDC_GAMMA_WARNING)) != 0, gamma != 1.f)
            << gamma;
        editor.Close();
    }
}

// The item count is the number of files held between 2 and 100: 1 file gives 2 items, 3 give 3,
// 150 give 100. Item i has to hold file i.
TEST_F(BitmapTexUsersTest, BatchLoadingMakesOneBitmapItemPerChosenFile) {
    const FilePath second = folder / u"second.png";
    // The picture is static because the lambda returns its address. Its content does not matter,
    // only that a second readable file exists.
    saveImage(second, *[] {
        static TestImages::TestPicture p(2, 2);
        return &p;
    }(), false);
    const struct {
        const char* what;
        int files;
        int items;
    } cases[] = {{"one file gives the least item count", 1, 2}, {"three files", 3, 3}, {"at most 100 items", 150, 100}};
    for (const auto& c : cases) {
        auto* multi = make<MultiMapTex>(getMultiMapTexCd());
        std::vector<Host::MSTR> files;
        for (int i = 0; i < c.files; ++i) {
            // Even items get normals.png and odd ones second.png, so files loaded in the wrong
            // order would show up below.
            files.push_back(Host::toHost((i % 2 ? second : png()).str()));
        }
        Host::MSTR asked;
        // The title is kept as proof that the button opened the dialog. The lambda refers to this
        // pass's local variables and is replaced in the next pass.
        Host::SetFilesDialogChoice([&](const Host::MSTR& title, const Host::MSTR&) {
            asked = title;
            return files;
        });
        // The rollout's button asks the question.
        Host::HostMtlEditor& editor = host->materialEditor();
        ASSERT_TRUE(editor.Open(multi));
        Host::UiScript script(editor.Rollup(), &editor);
        Host::MSTR error;
        EXPECT_TRUE(script.runAll(u"click 15786", error)) << Host::fromHost(error).toUtf8();
        editor.Close();
        EXPECT_FALSE(asked.empty()) << c.what;
        EXPECT_EQ(multi->pblock->GetInt(MultiMapTex::ITEMS, 0), c.items) << c.what;
        // The number of items expected to hold a map. This local hides the fixture's list of the
        // same name.
        const int made = std::min(c.files, 100);
        for (int i = 0; i < made; ++i) {
            // The loop asks for a bitmap map in particular; another kind of map in the slot would
            // give null.
            auto* item = dynamic_cast<B*>(multi->GetSubTexmap(i));
            ASSERT_NE(item, nullptr) << c.what << " item " << i;
            EXPECT_EQ(Host::fromHost(item->GetName()).toUtf8(), "Subtex" + std::to_string(i)) << c.what;
            EXPECT_TRUE(item->isLoaded()) << c.what << " item " << i << ": " << item->infoText().toUtf8();
            EXPECT_EQ(item->getResolvedFileName(0), (i % 2 ? second : png()).normalized().str()) << c.what;
        }
        // The slot after the last file holds nothing: with one file that is the second item, with
        // 150 files it is index 100, past the end.
        EXPECT_EQ(multi->GetSubTexmap(made), nullptr) << c.what;
        // The loop does not clear the log between cases, so the case with more than 100 files has
        // to stay the last one.
        EXPECT_EQ(log().find("150 files chosen, the first 100 are loaded") != std::string::npos, c.files > 100)
            << c.what << ": " << log();
    }
    // Cancelled: nothing changes.
    auto* multi = make<MultiMapTex>(getMultiMapTexCd());
    // An empty choice stands for a cancelled dialog. The call returns 0 and the new map keeps its
    // 6 empty items.
    Host::SetFilesDialogChoice({});
    EXPECT_EQ(multi->batchLoadTextures(0), 0);
    EXPECT_EQ(multi->pblock->GetInt(MultiMapTex::ITEMS, 0), 6);
    EXPECT_EQ(multi->GetSubTexmap(0), nullptr);
}

/// Records every asset and every accessor's asset.
class Assets : public Host::AssetEnumCallback {
public:
    void RecordAsset(const Host::AssetUser& asset) override { recorded.push_back(Host::fromHost(asset.GetFileName()).toUtf8()); }
    // The name is noted before the rename, so declared holds what the object named and not what it
    // was given.
    void DeclareAsset(Host::IAssetAccessor& accessor) override {
        declared.push_back(Host::fromHost(accessor.GetAsset().GetFileName()).toUtf8());
        if (!renameTo.empty()) {
            // The new asset keeps the type of the one it replaces.
            EXPECT_TRUE(accessor.SetAsset(Host::AssetUser(renameTo, accessor.GetAssetType())));
        }
    }
    // Filled when the enumeration runs without the accessor flag; with the flag, declared is
    // filled instead.
    std::vector<std::string> recorded;
    std::vector<std::string> declared;
    // Empty leaves the assets as they are; otherwise each declared asset is renamed to this.
    Host::MSTR renameTo;
};

TEST_F(BitmapTexUsersTest, BitmapMapsAndProxiesNameTheirFilesOnceEach) {
    // The expected path takes the same trip through host text as the path stored in the block.
    const std::string found = Host::fromHost(Host::toHost(png().str())).toUtf8();
    const std::string gone = (folder / u"gone.png").str().toUtf8();
    // A mix over a found bitmap twice (top and base) and a missing one as its amount map.
    auto* mix = make<MixTex>(getMixTexCd());
    B* present = bitmap(png(), -1.f);
    mix->pblock->SetValue(MixTex::TEXMAP_TOP, 0, static_cast<Host::Texmap*>(present));
    mix->pblock->SetValue(MixTex::TEXMAP_BOTTOM, 0, static_cast<Host::Texmap*>(present));
    mix->pblock->SetValue(MixTex::TEXMAP_MIX, 0, static_cast<Host::Texmap*>(bitmap(folder / u"gone.png", -1.f)));
    auto* none = make<B>(getBitmapTexCd());
    // The placeholder for "no file" must not be reported as a file name.
    none->pblock->SetValue(B::FILENAME, 0, Host::NULL_ASSET_TEXT);
    auto* proxy = make<Proxy>(getProxyCd());
    proxy->pblock->SetValue(Proxy::FILENAME, 0, u"meshes/missing.vxmesh");

    const struct {
        const char* what;
        Host::DWORD flags;
        std::vector<std::string> mixFiles;
        std::vector<std::string> proxyFiles;
    } cases[] = {
        {"every file a render needs", Host::FILE_ENUM_ALL, {found, gone}, {"meshes/missing.vxmesh"}},
        {"missing files only", Host::FILE_ENUM_ALL | Host::FILE_ENUM_MISSING_ONLY, {gone}, {"meshes/missing.vxmesh"}},
        {"viewport files only", Host::FILE_ENUM_VP, {}, {}},
    };
    for (const auto& c : cases) {
        Assets mixAssets, proxyAssets, noAssets;
        Host::EnumerateAssets(*mix, mixAssets, c.flags);
        Host::EnumerateAssets(*proxy, proxyAssets, c.flags);
        Host::EnumerateAssets(*none, noAssets, c.flags);
        // The order in which the mix's inputs are visited is not part of the test, so both lists
        // are sorted before they are compared.
        std::sort(mixAssets.recorded.begin(), mixAssets.recorded.end());
        std::vector<std::string> expected = c.mixFiles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(mixAssets.recorded, expected) << c.what;
        EXPECT_EQ(proxyAssets.recorded, c.proxyFiles) << c.what;
        EXPECT_TRUE(noAssets.recorded.empty()) << c.what;
        // A mark left on the shared bitmap could make the next enumeration take it for visited and
        // skip it.
        EXPECT_FALSE(present->TestAFlag(Host::A_WORK1)) << c.what << ": the marks are cleared";
    }

    // Accessors instead of records: a file-path editor renames through them.
    Assets editor;
    editor.renameTo = u"renamed/proxy.vxmesh";
    // With the accessor flag the assets arrive through DeclareAsset and nothing is recorded.
    Host::EnumerateAssets(*proxy, editor, Host::FILE_ENUM_RENDER | Host::FILE_ENUM_ACCESSOR_INTERFACE);
    EXPECT_EQ(editor.declared, std::vector<std::string>{"meshes/missing.vxmesh"});
    EXPECT_TRUE(editor.recorded.empty());
    EXPECT_EQ(Host::fromHost(Host::MSTR(proxy->pblock->GetStr(Proxy::FILENAME, 0))).toUtf8(), "renamed/proxy.vxmesh");
    Assets images;
    images.renameTo = Host::toHost(png().str());
    Host::EnumerateAssets(*mix, images, Host::FILE_ENUM_RENDER | Host::FILE_ENUM_ACCESSOR_INTERFACE);
    // Three inputs but two files: the bitmap used as top and base is declared once.
    EXPECT_EQ(images.declared.size(), 2u);
    Host::Interval valid = Host::FOREVER;
    auto* amount = static_cast<B*>(mix->pblock->GetTexmap(MixTex::TEXMAP_MIX, 0));
    // The rename changes the file name; the update then reads the file it now names.
    amount->Update(0, valid);
    EXPECT_TRUE(amount->isLoaded()) << "the missing file renamed to the found one is read";
}

} // namespace
} // namespace Velmix
