// File-name resolution: names as they stand, beside the scene, in the map folders, Windows names.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "host/objects/HostText.h"
#include "host/scene/AssetResolution.h"
#include "host/testing/HostTesting.h"

namespace Velmix::Host {
namespace {

using namespace Testing;

// The manager outlives each test, so its map folders are cleared both before and after; otherwise
// one test's folders would change what the next one finds.
class AssetResolution : public HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        manager()->ClearMapDirs();
        for (const char16_t* dir : {u"scene", u"maps", u"maps/sub", u"other"}) {
            Io::createDirs(folder / String(dir));
        }
        // Each file sits in one folder only, so the path found shows which search step found it.
        for (const char16_t* file : {u"maps/wood.png", u"maps/sub/stone.png", u"scene/beside.png", u"other/o.png"}) {
            Velmix::Testing::writeBytes(folder / String(file), "x");
        }
    }
    void TearDown() override {
        manager()->ClearMapDirs();
        HostFixture::TearDown();
    }
    static IFileResolutionManager* manager() { return IFileResolutionManager::GetInstance(); }
    String resolve(const String& name) { return fromHost(manager()->GetFullFilePath(toHost(name).c_str(), kBitmapAsset)); }
    // Normalised in the same way as the resolver's answers, so the two texts can be compared
    // directly.
    String full(const char16_t* relative) { return (folder / String(relative)).normalized().str(); }
};

TEST_F(AssetResolution, FindsNamesWhereTheHostLooks) {
    ASSERT_TRUE(manager()->AddMapDir(toHost((folder / u"maps").str()).c_str()));
    // Saving gives the host a current scene path, which the cases beside the scene depend on.
    ASSERT_TRUE(host->SaveToFile(toHost((folder / u"scene/s.vmscene").str()).c_str()));
    struct Case {
        String name;
        String expected;
    };
    // The "..\maps\sub\stone.png" case becomes "../maps/sub/stone.png", is appended to the scene
    // folder, and normalises to maps/sub/stone.png. The "gone/wood.png" case is absolute and
    // missing, so just "wood.png" is looked up, first beside the scene and then in maps.
    const Case cases[] = {
        {(folder / u"other/o.png").str(), full(u"other/o.png")},      // as it stands
        {u"beside.png", full(u"scene/beside.png")},                   // beside the scene file
        {u"wood.png", full(u"maps/wood.png")},                        // in a map folder
        {u"sub/stone.png", full(u"maps/sub/stone.png")},              // relative part under a map folder
        {u"C:\\textures\\wood.png", full(u"maps/wood.png")},          // a Windows name, by file name
        {u"..\\maps\\sub\\stone.png", full(u"maps/sub/stone.png")},   // Windows separators beside the scene
        {(folder / u"gone/wood.png").str(), full(u"maps/wood.png")},  // a moved file, by file name
        {u"missing.png", String()},
        {String(), String()},
        {String(NULL_ASSET_TEXT), String()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(c.name), c.expected) << c.name.toUtf8();
    }
}

TEST_F(AssetResolution, MapFoldersAreSearchedInOrderAndListedOnce) {
    // A second wood.png makes the order visible: "other" is added before "maps", so its copy must
    // be the answer.
    Velmix::Testing::writeBytes(folder / u"other/wood.png", "y");
    EXPECT_TRUE(manager()->AddMapDir(toHost((folder / u"other").str()).c_str()));
    EXPECT_TRUE(manager()->AddMapDir(toHost((folder / u"maps").str()).c_str()));
    EXPECT_FALSE(manager()->AddMapDir(toHost((folder / u"maps").str()).c_str()));
    EXPECT_FALSE(manager()->AddMapDir(u""));
    EXPECT_EQ(manager()->GetNumMapDirs(), 2);
    EXPECT_EQ(resolve(u"wood.png"), full(u"other/wood.png"));
    manager()->ClearMapDirs();
    // Both copies still exist on disk, but no searched folder leads to them any more.
    EXPECT_EQ(resolve(u"wood.png"), String());
}

} // namespace
} // namespace Velmix::Host
