#pragma once
// The participating medium inside a closed object: absorption, scattering and emission, each a
// colour with a distance or directionality, with maps for the absorption and scattering colours.
// The renderer plug-in reads the block by ParamID; the surface itself is fully transparent.

#include "hostutils/ClassDescs/PluginClasses.h"

namespace Velmix {

struct VolumeMtlTraits {
    using Base = Host::Mtl;
    using Final = VolumeMtl;
    static ClassDescCommon* classDesc() { return getVolumeMtlCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class VolumeMtl : public TexmapTemplate<VolumeMtlTraits> {
public:
    /// Block version of this build; blocks saved with another version kept the absorption
    /// distance in units of ln 2.
    static constexpr int BLOCK_VERSION = 47346;

    enum Param : Host::ParamID {
        ABSORPTION_DIST = 101,
        ABSORPTION_COLOR = 102,
        EMISSION_DIST = 201,
        EMISSION_COLOR = 202,
        SCATTERING_COLOR = 203,
        SCATTERING_DIRECTIONALITY = 204,
        SCATTERING_COLOR_TEXMAP = 205,
        ABSORPTION_COLOR_TEXMAP = 206,
        SCATTERING_COLOR_TEXMAP_ON = 207,
        ABSORPTION_COLOR_TEXMAP_ON = 208,
        SINGLE_BOUNCE = 209,
    };

    enum Control : int {
        TEMPLATE = 21400,
        IDC_ABSORPTION_COLOR = 21401,
        IDC_ABSORPTION_MAP,
        IDC_ABSORPTION_MAP_ON,
        IDC_ABSORPTION_DIST_EDIT,
        IDC_ABSORPTION_DIST_SPIN,
        IDC_SCATTERING_COLOR,
        IDC_SCATTERING_MAP,
        IDC_SCATTERING_MAP_ON,
        IDC_DIRECTIONALITY_EDIT,
        IDC_DIRECTIONALITY_SPIN,
        IDC_SINGLE_BOUNCE,
        IDC_EMISSION_DIST_EDIT,
        IDC_EMISSION_DIST_SPIN,
        IDC_EMISSION_COLOR,
    };

    Host::IOResult Load(Host::ILoad* iload) override;
    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    Host::Color GetAmbient(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    /// The absorption colour while absorption is on; else white.
    Host::Color GetDiffuse(int = 0, Host::BOOL = 0) override;
    Host::Color GetSpecular(int = 0, Host::BOOL = 0) override { return Host::Color(); }
    float GetShininess(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetShinStr(int = 0, Host::BOOL = 0) override { return 0.f; }
    float GetXParency(int = 0, Host::BOOL = 0) override { return 0.7f; }
    float GetSelfIllum(int = 0, Host::BOOL = 0) override { return 1.f; }
    /// The emission colour while emission is on; else black.
    Host::Color GetSelfIllumColor(int = 0, Host::BOOL = 0) override;
    void SetAmbient(Host::Color, Host::TimeValue) override;
    void SetDiffuse(Host::Color, Host::TimeValue) override {}
    void SetSpecular(Host::Color, Host::TimeValue) override;
    void SetShininess(float, Host::TimeValue) override;
};

} // namespace Velmix
