#pragma once
// The ray-switch material: one material for global-illumination rays (the base case), one each
// for reflection, refraction and camera rays, and the choice of the one that supplies the
// displacement. The plug-in never shades with it; the renderer plug-in reads the four slots and
// the choice by parameter id (a contract) and builds a material per ray type. A new one shows
// one fresh physical material in all four slots.
//
// Thread rules: the host's user-interface thread.

#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"
#include "hostutils/contract/ObjectParams.h"

namespace Velmix {

class RaySwitchMtl;
ClassDescCommon* getRaySwitchMtlCd();

struct RaySwitchMtlTraits {
    using Base = Host::Mtl;
    using Final = RaySwitchMtl;
    static ClassDescCommon* classDesc() { return getRaySwitchMtlCd(); }
};

class RaySwitchMtl : public MtlContainer<RaySwitchMtlTraits>, public Contract::RaySwitchMtlParams {
public:
    static constexpr int SLOT_COUNT = 4;
    static constexpr int BLOCK_VERSION = 1983712;
    /// The rollout's template and control ids: slot i's material button IDC_SLOT + i.
    enum Control : int { TEMPLATE = 2100, IDC_SLOT = 2101, IDC_DISPLACEMENT = 2110 };

    RaySwitchMtl();

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    int NumSubMtls() override { return SLOT_COUNT; }
    Host::Mtl* GetSubMtl(int i) override;
    void SetSubMtl(int i, Host::Mtl* material) override;
    Host::MSTR GetSubMtlSlotName(int i) override;

private:
    /// Set while Update runs: a material that holds itself is updated once.
    bool m_updating = false;
};

} // namespace Velmix
