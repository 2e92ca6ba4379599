// The render scope of the scene's mesh proxies: each proxy object hears of the render's beginning
// once, wherever it stands in the node tree and however many nodes share it, and of its end when
// the scope closes; other objects hear nothing.

#include "hostplugin/parsers/ProxyTranslation.h"

#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "hostutils/contract/PluginContract.h"

#include <vector>

namespace Velmix {
namespace {

/// An object with the proxy's class id that records what it hears.
class RecordingProxy : public Host::GeomObject {
public:
    explicit RecordingProxy(Host::Class_ID id = Contract::utilityClassId(u"VxProxy")) : m_id(id) {}
    Host::Class_ID ClassID() override { return m_id; }
    void GetClassName(Host::MSTR& name) override { name = u"RecordingProxy"; }
    int RenderBegin(Host::TimeValue t, Host::ULONG) override {
        heard.push_back(t);
        return 0;
    }
    int RenderEnd(Host::TimeValue t) override {
        heard.push_back(-t);
        return 0;
    }

    std::vector<Host::TimeValue> heard;

private:
    Host::Class_ID m_id;
};

class ProxyRenderScopeTest : public Host::Testing::HostFixture {};

TEST_F(ProxyRenderScopeTest, EveryProxyHearsTheRenderOnceAndOthersNothing) {
    auto* shared = new RecordingProxy();
    auto* nested = new RecordingProxy();
    auto* other = new RecordingProxy(Host::Class_ID(0x1234, 0x5678));
    Host::INode* a = host->CreateObjectNode(shared, u"A");
    host->CreateObjectNode(shared, u"B");
    Host::INode* child = host->CreateObjectNode(nested, u"Child");
    child->Detach();
    a->AttachChild(child);
    host->CreateObjectNode(other, u"Other");
    {
        const ProxyRenderScope scope(host->GetRootNode(), 320);
        EXPECT_EQ(scope.proxyCount(), 2);
        EXPECT_EQ(shared->heard, std::vector<Host::TimeValue>({320}));
        EXPECT_EQ(nested->heard, std::vector<Host::TimeValue>({320}));
    }
    EXPECT_EQ(shared->heard, std::vector<Host::TimeValue>({320, -320}));
    EXPECT_EQ(nested->heard, std::vector<Host::TimeValue>({320, -320}));
    EXPECT_TRUE(other->heard.empty());
    // No scene: nothing to tell.
    const ProxyRenderScope none(nullptr, 0);
    EXPECT_EQ(none.proxyCount(), 0);
    host->resetScene();
}

} // namespace
} // namespace Velmix
