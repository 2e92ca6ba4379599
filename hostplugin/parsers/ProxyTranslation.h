#pragma once
// The utilities plug-in's mesh proxies during a scene translation: every proxy of the scene is told
// that a render begins before its render meshes are asked for (it opens a file changed on disk
// again and shows the sample of a hidden range's end while rendering) and that it ends afterwards.
// Proxies are otherwise translated like any geometry object, through their render meshes.
//
// Thread rules: the host's main thread.

#include "host/objects/HostTypes.h"

#include <vector>

namespace Velmix::Host {
class INode;
class Object;
} // namespace Velmix::Host

namespace Velmix {

class ProxyRenderScope {
public:
    /// Tells every proxy object under root (each object once) that a render at t begins.
    ProxyRenderScope(Host::INode* root, Host::TimeValue t);
    /// Tells them that it ended.
    ~ProxyRenderScope();
    ProxyRenderScope(const ProxyRenderScope&) = delete;
    ProxyRenderScope& operator=(const ProxyRenderScope&) = delete;

    int proxyCount() const { return int(m_proxies.size()); }

private:
    std::vector<Host::Object*> m_proxies;
    Host::TimeValue m_time;
};

} // namespace Velmix
