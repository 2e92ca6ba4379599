#pragma once
// The round-edges map: a bump map that makes sharp geometric edges look rounded within a radius
// (the core's round-edges shader probes the geometry around the point), optionally with a second
// bump map on top and a radius scaled by a map. It needs the renderer's shading context: elsewhere
// it has no effect. Its colour is a grey of the effect's strength. Exported as the core's
// "RoundEdges".
//
// Thread rules: Update and the rollout on the host's main thread; evaluation reads the cache and
// calls the core's const shader, from any number of threads.

#include "core/api/RoundEdgesShader.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

class RoundEdgesTex;
ClassDescCommon* getRoundEdgesTexCd();

struct RoundEdgesTexTraits {
    using Base = Host::Texmap;
    using Final = RoundEdgesTex;
    static ClassDescCommon* classDesc() { return getRoundEdgesTexCd(); }
    static Array<TexmapSlot> texmapSlots() { return {{u"Additional bump", 604, 605}, {u"Radius map", 602, 603}}; }
};

class RoundEdgesTex : public TexmapTemplate<RoundEdgesTexTraits>,
                      public Contract::ExportableTexmap,
                      public Contract::RoundEdgesTexParams {
public:
    static constexpr int BLOCK_VERSION = 1983712;

    enum Control : int {
        TEMPLATE = 16044,
        IDC_RADIUS_EDIT = 16002,
        IDC_RADIUS_SPIN = 16003,
        IDC_RADIUS_MAP = 16004,
        IDC_RADIUS_MAP_ON = 16005,
        IDC_SAMPLES_EDIT = 16006,
        IDC_SAMPLES_SPIN = 16007,
        IDC_BUMP_MAP = 16028,
        IDC_STRENGTH_EDIT = 16030,
        IDC_STRENGTH_SPIN = 16032,
        IDC_BUMP_MAP_ON = 16043,
        IDC_EXCLUDE_LIST = 16050,
        IDC_EXCLUDE_OTHERS = 16051,
        IDC_NO_EXCLUDES = 16052,
        IDC_INCLUDE_EXCLUDE = 16053,
    };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    /// A grey of the perturbation's length, alpha 1.
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext&) override { return 0.f; }
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const RoundEdgesTex& from);

    const RoundEdgesShader& shader() const { return m_shader; }

    /// The change of the normal at the point: zero outside the renderer's shading contexts.
    Host::Point3 perturbation(Host::ShadeContext& sc) const;

private:
    RoundEdgesShader m_shader;
    float m_radius = 1.f;
    Host::Texmap* m_radiusMap = nullptr;
    float m_strength = 1.f;
    Host::Texmap* m_bumpMap = nullptr;
};

} // namespace Velmix
