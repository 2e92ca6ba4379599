// The asset-tracking window lists the files of the scene's objects and materials, found or not.

#include "base/io/TestDirectory.h"
#include "host/app/FunctionPublishing.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/scene/AssetTracking.h"
#include "host/testing/HostTesting.h"

namespace Velmix::Host {
namespace {

using namespace Testing;

// Builds nodes whose files are reachable only through a material's diffuse map, so the listing has
// to follow the node, its material and the map below it.
class AssetTrackingTest : public HostFixture {
public:
    void TearDown() override {
        // The window is shared by the whole process; closing it empties the list and lets the next
        // test start with it closed.
        TheAssetTracking().SetDialogVisibility(false);
        HostFixture::TearDown();
    }
    /// A node below parent whose material's diffuse map shows file.
    INode* mapped(INode* parent, const MSTR& name, const MSTR& file) {
        INode* node = addThing(name.c_str());
        auto* material = new StdMat2();
        auto* map = new BitmapTex();
        map->SetMapName(file.c_str());
        material->SetSubTexmap(ID_DI, map);
        node->SetMtl(material);
        // Without a parent the node stays where addThing put it.
        if (parent) {
            parent->AttachChild(node);
        }
        return node;
    }
};

// Three nodes name two distinct files: "gone/wood.png" is used by a child and by a separate node,
// so it must be reached through the recursion and still be listed once.
TEST_F(AssetTrackingTest, TheWindowListsTheScenesFilesFoundOrNot) {
    const String present = (folder / "present.png").genericStr();
    Velmix::Testing::writeBytes(folder / "present.png", "x");
    INode* parent = mapped(nullptr, u"Parent", toHost(present));
    mapped(parent, u"Child", u"gone/wood.png");
    mapped(nullptr, u"Again", u"gone/wood.png");
    IAssetTracking& window = TheAssetTracking();
    // Plug-ins that ask by id must get the same object that the scripts act on.
    EXPECT_EQ(static_cast<IAssetTracking*>(GetCOREInterface(IAssetTracking::ID)), &window);
    EXPECT_FALSE(window.IsDialogVisible());
    const CallOutcome shown = CallPublishedFunction(u"ATSOps.show(true)");
    ASSERT_TRUE(shown.ok) << fromHost(shown.text).toUtf8();
    ASSERT_TRUE(window.IsDialogVisible());
    ASSERT_EQ(window.ListedFiles().size(), 2u);
    // In name order: the temporary folder's absolute path first.
    EXPECT_EQ(window.ListedFiles()[0].file, toHost(present));
    EXPECT_TRUE(window.ListedFiles()[0].found);
    EXPECT_EQ(window.ListedFiles()[1].file, u"gone/wood.png");
    EXPECT_FALSE(window.ListedFiles()[1].found);
    // One of the two entries is not found; the count is of files, not of the nodes that use them.
    EXPECT_EQ(CallPublishedFunction(u"ATSOps.missingCount()").text, u"1");
    window.SetDialogVisibility(false);
    EXPECT_TRUE(window.ListedFiles().empty());
}

} // namespace
} // namespace Velmix::Host
