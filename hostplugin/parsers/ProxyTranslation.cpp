/*
 * Walks the node tree depth first to gather the distinct proxy base objects, then calls
 * RenderBegin on each in the constructor and RenderEnd in the destructor, so the objects must
 * outlive the scope.
 */
#include "hostplugin/parsers/ProxyTranslation.h"

#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "hostutils/contract/PluginContract.h"

#include <algorithm>

namespace Velmix {

namespace {

void collectProxies(Host::INode* node, std::vector<Host::Object*>& out) {
    if (!node) {
        return;
    }
    if (Host::Object* object = node->GetObjectRef()) {
        Host::Object* base = object->FindBaseObject();
        // Base objects are compared, not the nodes' object references, so nodes that share one
        // proxy add it only once.
        if (base && base->ClassID() == Contract::utilityClassId(u"VxProxy") &&
            std::find(out.begin(), out.end(), base) == out.end()) {
            out.push_back(base);
        }
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        collectProxies(node->GetChildNode(i), out);
    }
}

} // namespace

ProxyRenderScope::ProxyRenderScope(Host::INode* root, Host::TimeValue t) : m_time(t) {
    collectProxies(root, m_proxies);
    for (Host::Object* proxy : m_proxies) {
        proxy->RenderBegin(t);
    }
}

ProxyRenderScope::~ProxyRenderScope() {
    for (Host::Object* proxy : m_proxies) {
        proxy->RenderEnd(m_time);
    }
}

} // namespace Velmix
