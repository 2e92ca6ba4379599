#include "hostutils/PluginTemplate/MtlFilter.h"

#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/objects/ClassDesc.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <iterator>
#include <set>

namespace Velmix {

namespace {

using Host::Class_ID;

struct HiddenClasses {
    std::set<Class_ID> materials{std::begin(HostClassIds::HIDDEN_MATERIALS), std::end(HostClassIds::HIDDEN_MATERIALS)};
    std::set<Class_ID> maps{std::begin(HostClassIds::HIDDEN_MAPS), std::end(HostClassIds::HIDDEN_MAPS)};
};

} // namespace

Host::Interface_ID VelmixMtlFilter::GetID() { return Contract::MTL_FILTER_INTERFACE_ID; }

bool VelmixMtlFilter::Enabled() {
    if (!m_enabled) {
        return false;
    }
    Host::Interface* host = Host::GetCOREInterface11();
    Host::Renderer* renderer = host ? host->GetRendererInUse(true) : nullptr;
    return renderer && renderer->ClassID() == Contract::RENDERER_CLASS_ID;
}

bool VelmixMtlFilter::Include(Host::ClassDesc& classDesc, Host::DWORD flags) {
    static const HiddenClasses hidden;
    const Class_ID id = classDesc.ClassID();
    if (flags & Host::BROWSE_MATSONLY) {
        if (hidden.materials.count(id)) {
            return false;
        }
        return !(m_hideMultiMaterial && id == Host::MULTI_MATERIAL_CID);
    }
    return hidden.maps.count(id) == 0;
}

VelmixMtlFilter& VelmixMtlFilter::instance() {
    static VelmixMtlFilter filter;
    return filter;
}

FilterHolder& FilterHolder::instance() {
    static FilterHolder holder;
    return holder;
}

} // namespace Velmix
