#pragma once
// The wire map: the triangle edges and vertices of the rendered geometry drawn as coloured lines
// and dots over a base colour or map, their widths in world units or in pixels. The core's wire
// test decides per point; it needs the renderer's shading context, elsewhere the map shows its
// base. Exported as the core's "Wire".
//
// Thread rules: Update and the rollout on the host's main thread; evaluation reads the cache and
// calls the core's const test, from any number of threads.

#include "core/api/WireShader.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

class WireTex;
ClassDescCommon* getWireTexCd();

struct WireTexTraits {
    using Base = Host::Texmap;
    using Final = WireTex;
    static ClassDescCommon* classDesc() { return getWireTexCd(); }
    static Array<TexmapSlot> texmapSlots() { return {{u"Base", 12, 13}}; }
};

class WireTex : public TexmapTemplate<WireTexTraits>,
                public Contract::ExportableTexmap,
                public Contract::WireTexParams {
public:
    static constexpr int BLOCK_VERSION = 1983712;

    enum Control : int {
        TEMPLATE = 5523,
        IDC_WIDTH_PIXELS = 5477,
        IDC_WIDTH_WORLD = 5479,
        IDC_ALL_EDGES = 5481,
        IDC_EDGE_COLOR = 5482,
        IDC_BASE_COLOR = 5483,
        IDC_VERTEX_COLOR = 5484,
        IDC_EDGES_ON = 5485,
        IDC_VERTICES_ON = 5486,
        IDC_EDGE_PIXELS_EDIT = 5487,
        IDC_EDGE_PIXELS_SPIN = 5488,
        IDC_VERTEX_PIXELS_EDIT = 5489,
        IDC_VERTEX_PIXELS_SPIN = 5490,
        IDC_VERTEX_WORLD_EDIT = 5491,
        IDC_VERTEX_WORLD_SPIN = 5492,
        IDC_EDGE_WORLD_EDIT = 5493,
        IDC_EDGE_WORLD_SPIN = 5494,
        IDC_BASE_MAP = 5670,
        IDC_BASE_MAP_ON = 5850,
    };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    /// The base map's; edges and vertices do not bump.
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    /// The cache, and the base map again from the block (whatever its switch).
    void copyCache(const WireTex& from);

    const WireShader& wireSettings() const { return m_wire; }

private:
    /// The core's test at the point: NEITHER outside the renderer's surface context.
    WireShader::Result classify(Host::ShadeContext& sc) const;

    WireShader m_wire;
    Host::Texmap* m_baseMap = nullptr;
    Host::Color m_edgeColor{0.f, 0.f, 0.f};
    Host::Color m_baseColor{0.5f, 0.5f, 0.5f};
    Host::Color m_vertexColor{1.f, 1.f, 1.f};
    float m_edgeMono = 0.f;
    float m_baseMono = 0.5f;
    float m_vertexMono = 1.f;
};

} // namespace Velmix
