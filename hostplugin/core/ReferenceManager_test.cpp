// A render's start collects the files the scene needs and the host cannot find.

#include "hostplugin/core/ReferenceManager.h"

#include "base/io/FileSystem.h"
#include "host/AssetEnum.h"
#include "host/AssetResolution.h"
#include "host/HostText.h"
#include "host/testing/HostTesting.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Velmix {
namespace {

/// An object that names one file for rendering.
class FileThing : public Host::Testing::Thing {
public:
    explicit FileThing(Host::MSTR name) : file(std::move(name)) {}
    // Reports its file when render files are asked for; with the missing-only flag, just when no
    // full path is found for it.
    void EnumAuxFiles(Host::AssetEnumCallback& callback, Host::DWORD flags) override {
        const Host::AssetUser asset(file, Host::kBitmapAsset);
        if ((flags & Host::FILE_ENUM_RENDER) &&
            (!(flags & Host::FILE_ENUM_MISSING_ONLY) || asset.GetFullFilePath().empty())) {
            callback.RecordAsset(asset);
        }
        Thing::EnumAuxFiles(callback, flags);
    }
    Host::MSTR file;
};

using ReferenceManagerTest = Host::Testing::HostFixture;

// Three levels of nodes mix missing and present files, so the expected set shows both the filter
// and the walk down the hierarchy.
TEST_F(ReferenceManagerTest, ARenderStartCollectsTheMissingFilesOfTheWholeHierarchy) {
    const FilePath present = folder / "present.png";
    // Writing the file makes its path resolve, so the missing-only search must leave it out.
    std::ofstream(present.genericStr().toUtf8()) << "x";
    Host::INode* parent = host->CreateObjectNode(new FileThing(u"gone/wood.png"), u"Parent");
    Host::INode* child = host->CreateObjectNode(new FileThing(Host::toHost(present.genericStr())), u"Child");
    Host::INode* grandchild = host->CreateObjectNode(new FileThing(u"gone/stone.png"), u"Grandchild");
    // Names the same file as Parent, to show that a repeated name is collected once.
    Host::INode* again = host->CreateObjectNode(new FileThing(u"gone/wood.png"), u"Again");
    parent->AttachChild(child);
    // The grandchild's missing file lies below a child whose file is present: the walk must go on
    // past a node that has nothing to report.
    child->AttachChild(grandchild);
    // A node with the null asset text must add no entry.
    host->CreateObjectNode(new FileThing(Host::NULL_ASSET_TEXT), u"None");
    (void)again;

    ReferenceManager references;
    references.track(host->GetRootNode(), false);
    EXPECT_TRUE(references.missingAssets.empty()) << "only a render's start looks";
    references.track(host->GetRootNode(), true);
    // Of the five nodes, Parent and Again share one entry, Grandchild gives the other, and Child
    // and None give nothing.
    EXPECT_EQ(references.missingAssets, (std::set<String>{"gone/stone.png", "gone/wood.png"}));
}

} // namespace
} // namespace Velmix
