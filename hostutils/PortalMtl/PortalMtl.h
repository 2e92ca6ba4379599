#pragma once
// The environment portal: a material without parameters that marks geometry (planes over window
// openings) through which the environment is sampled. The renderer plug-in knows it by its class.

#include "hostutils/ClassDescs/PluginClasses.h"

namespace Velmix {

struct PortalMtlTraits {
    using Base = Host::Mtl;
    using Final = PortalMtl;
    static ClassDescCommon* classDesc() { return getPortalMtlCd(); }
    static Array<TexmapSlot> texmapSlots() { return {}; }
};

class PortalMtl : public TexmapTemplate<PortalMtlTraits> {
public:
    static constexpr int BLOCK_VERSION = 1983712;
    enum Control : int { TEMPLATE = 21300 };

    void Update(Host::TimeValue, Host::Interval&) override {}
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    // Half-transparent grey in the viewports.
    Host::Color GetAmbient(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    Host::Color GetDiffuse(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    Host::Color GetSpecular(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    float GetShininess(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetShinStr(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetXParency(int = 0, Host::BOOL = 0) override { return 0.5f; }
    float GetSelfIllum(int = 0, Host::BOOL = 0) override { return 0.5f; }
    Host::Color GetSelfIllumColor(int = 0, Host::BOOL = 0) override { return Host::Color(0.5f, 0.5f, 0.5f); }
    void SetAmbient(Host::Color, Host::TimeValue) override;
    void SetDiffuse(Host::Color, Host::TimeValue) override {}
    void SetSpecular(Host::Color, Host::TimeValue) override;
    void SetShininess(float, Host::TimeValue) override;
};

} // namespace Velmix
