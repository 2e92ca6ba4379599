#pragma once
// The layered material: up to ten layer materials over one base material, each with an amount
// and an optional mask map. The plug-in never shades with it; the renderer plug-in reads its
// block by parameter id (the ids, types and table sizes below are a contract) and builds the
// core's layered material. A new one starts with a fresh physical material as its base.
//
// Thread rules: the host's user-interface thread.

#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"
#include "hostutils/contract/ObjectParams.h"

namespace Velmix {

class LayeredMtl;
ClassDescCommon* getLayeredMtlCd();

struct LayeredMtlTraits {
    using Base = Host::Mtl;
    using Final = LayeredMtl;
    static ClassDescCommon* classDesc() { return getLayeredMtlCd(); }
};

class LayeredMtl : public MtlContainer<LayeredMtlTraits>, public Contract::LayeredMtlParams {
public:
    static constexpr int LAYER_COUNT = 10;
    static constexpr int BLOCK_VERSION = 1983712;
    /// The rollout's template and control ids: row i holds material LAYER + i, amount edit
    /// AMOUNT_EDIT + i and spinner AMOUNT_SPIN + i, mask MASK + i.
    enum Control : int {
        TEMPLATE = 2600, IDC_BASE = 2601, IDC_LAYER = 2610, IDC_AMOUNT_EDIT = 2620, IDC_AMOUNT_SPIN = 2630,
        IDC_MASK = 2640
    };

    LayeredMtl();

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    int NumSubMtls() override { return 1 + LAYER_COUNT; }
    Host::Mtl* GetSubMtl(int i) override;
    void SetSubMtl(int i, Host::Mtl* material) override;
    Host::MSTR GetSubMtlSlotName(int i) override;
    int NumSubTexmaps() override { return LAYER_COUNT; }
    Host::Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Host::Texmap* map) override;
    Host::MSTR GetSubTexmapSlotName(int i) override;

private:
    /// Set while Update runs: a material that holds itself is updated once.
    bool m_updating = false;
};

} // namespace Velmix
