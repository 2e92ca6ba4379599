/*
 * Checks the release table and the node selection against a test host. The selection test builds
 * on its own earlier steps: each call adds to or replaces what the undo history holds, so the
 * order of the calls matters.
 */
#include "hostplugin/PluginUtils.h"

#include "base/common/Exception.h"
#include "host/objects/Hold.h"
#include "hostplugin/testing/RendererTesting.h"

namespace Velmix {
namespace {

TEST(PluginUtils, HostReleasesNameTheirYear) {
    const std::pair<unsigned, int> releases[] = {{12900, 2011}, {14850, 2013}, {15901, 2014},
                                                 {16900, 2015}, {18000, 2016}, {19000, 2017}};
    for (const auto& [release, year] : releases) {
        EXPECT_EQ(maxVersionOfRelease(release), year) << release;
    }
    // Lies between the known releases 18000 and 18900, so it proves that gaps are refused.
    EXPECT_THROW(maxVersionOfRelease(18500), Exception);
    EXPECT_EQ(getMaxVersion(), 2017);
}

class SelectNodesTest : public Testing::RendererFixture {};

TEST_F(SelectNodesTest, NodesAreSelectedOnceInOrderAsOneUndoableStep) {
    Host::INode* a = host->CreateObjectNode(new Host::Testing::Thing(), u"A");
    Host::INode* b = host->CreateObjectNode(new Host::Testing::Thing(), u"B");
    selectNode(a);
    selectNodes(Array<Host::INode*>{b, a, b});
    ASSERT_EQ(host->GetSelNodeCount(), 2);
    EXPECT_EQ(host->GetSelNode(0), b);
    EXPECT_EQ(host->GetSelNode(1), a);
    EXPECT_EQ(Host::theHold.LastRecordName(), u"Select");
    ASSERT_TRUE(Host::theHold.Undo());
    ASSERT_EQ(host->GetSelNodeCount(), 1);
    EXPECT_EQ(host->GetSelNode(0), a);
    // An empty selection still makes its step.
    selectNodes(Array<Host::INode*>());
    EXPECT_EQ(host->GetSelNodeCount(), 0);
    // Undo took back the step that selected b and a; the first selection and the empty one remain.
    EXPECT_EQ(Host::theHold.UndoCount(), 2);
}

} // namespace
} // namespace Velmix
