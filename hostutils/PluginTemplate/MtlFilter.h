#pragma once
// The material browser's filter of both plug-ins: while the product's renderer is the host's
// renderer and the user has the filter on, a fixed set of the host's own material and map
// classes is not offered (and, with hideMultiMaterial, the host's multi-material). FilterHolder
// names that filter for every sub-slot of the product's maps and materials.
//
// Thread rules: the host's user-interface thread; the class sets are built once, thread-safely.

#include "host/materials/MtlBrowserFilter.h"

namespace Velmix {

class VelmixMtlFilter : public Host::IMtlBrowserFilter {
public:
    explicit VelmixMtlFilter(bool hideMultiMaterial = true) : m_hideMultiMaterial(hideMultiMaterial) {}

    Host::Interface_ID GetID() override;
    Host::LifetimeType LifetimeControl() override { return Host::noRelease; }
    Host::BaseInterface* CloneInterface(void* remapDir = nullptr) override { return nullptr; }
    const Host::MCHAR* FilterName() override { return u"VelmixMtlFilter"; }
    /// True only while switched on and the host's renderer is the product's.
    bool Enabled() override;
    void Enable(bool enable) override { m_enabled = enable; }
    bool Include(Host::ClassDesc& classDesc, Host::DWORD flags) override;
    /// Existing materials and maps are always offered.
    bool Include(Host::MtlBase& mtlBase, Host::DWORD flags) override { return true; }

    /// The library's one filter for sub-slots.
    static VelmixMtlFilter& instance();

private:
    bool m_hideMultiMaterial;
    bool m_enabled = true;
};

class FilterHolder : public Host::ISubMtlMap_BrowserFilter {
public:
    Host::IMtlBrowserFilter* GetSubMapFilter(int i) override { return &VelmixMtlFilter::instance(); }
    Host::IMtlBrowserFilter* GetSubMtlFilter(int i) override { return &VelmixMtlFilter::instance(); }

    static FilterHolder& instance();
};

} // namespace Velmix
