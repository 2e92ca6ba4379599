#pragma once
// The product's shadow type (VelmixShadows), which a host light picks as its kind of shadow, and
// its generator: when the renderer evaluates a host light at a shading point, the generator
// traces shadow rays from the point to the light through the core and writes their
// transmittance into the renderer's light shading context; optionally soft shadows of a
// spherical emitter from several rays to points of a disk around the light. Under any other
// renderer the generator casts no shadow.
//
// Thread rules: the type and the generator's Update on the user-interface thread; Sample from
// the core's workers at once (it reads only the generator and writes only the context it gets).

#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/PluginTemplate.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"

namespace Velmix {

class Shadows;
ClassDescCommon* getShadowsCd();

struct ShadowsTraits {
    using Base = Host::ShadowType;
    using Final = Shadows;
    static ClassDescCommon* classDesc() { return getShadowsCd(); }
    static Array<TexmapSlot> texmapSlots() { return {}; }
};

class Shadows : public PluginTemplate<ShadowsTraits> {
public:
    enum Param : Host::ParamID { AREA_RADIUS = 100, AREA_SHADOWS = 101, SAMPLES = 102 };
    /// The smallest area radius.
    static constexpr float MIN_RADIUS = 0.0001f;

    /// Rollout template and control ids.
    enum Control : int {
        TEMPLATE = 5517,
        IDC_AREA_SHADOWS = 5330,
        IDC_SAMPLES_EDIT = 5331,
        IDC_SAMPLES_SPIN = 5332,
        IDC_RADIUS_EDIT = 5333,
        IDC_RADIUS_SPIN = 5334,
    };

    class VelmixShadowsGen;

    /// The rollout of the block in the light's command-panel page.
    Host::ShadowParamDlg* CreateShadowParamDlg(Host::Interface* ip) override;
    Host::ShadowGenerator* CreateShadowGenerator(Host::LightObject* light, Host::ObjLightDesc* desc,
                                                 Host::ULONG flags) override;
    /// Soft shadows work for omni lights as well.
    Host::BOOL CanDoOmni() override { return 1; }
};

} // namespace Velmix
