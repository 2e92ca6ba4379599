#pragma once
// The data map: geometric and diagnostic data of the render's hit point as a colour (position,
// normals, facing ratio, depth, wire colour, back-side hits, mapping derivatives, identity
// colours of primitives, materials and instances). It answers only inside the renderer's
// shading; anywhere else it is opaque black. Six of its modes export to the core's data map.
//
// Thread rules: Update and the export run on the host's main thread; EvalColor only reads the
// cached mode and queries the context, on every render thread at once.

#include "core/api/DebugShader.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

struct DataTexTraits {
    using Base = Host::Texmap;
    using Final = DataTex;
    static ClassDescCommon* classDesc() { return getDataTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class DataTex : public TexmapTemplate<DataTexTraits>,
                public Contract::ExportableTexmap,
                public Contract::DataTexParams {
public:
    enum Control : int { TEMPLATE = 5521, IDC_MODE = 5475 };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext&) override { return Host::Point3(); }
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const DataTex& from);

private:
    int m_mode = WIRE_COLOR;
    DebugShader m_debugShader;
};

} // namespace Velmix
