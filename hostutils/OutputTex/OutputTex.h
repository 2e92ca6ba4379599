#pragma once
// The output map: passes its input through and, unless the input is said to be affected by the
// render's colour mapping, undoes that colour mapping on the input's value, so that the frame
// buffer's colour mapping shows the input value again (emission and backplate textures that must
// match their image). Outside the renderer's shading it is a plain pass-through.
//
// Thread rules: Update and the export run on the host's main thread; the evaluations only read
// what Update cached and run on every render thread at once.

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/ExportableTexmap.h"
#include "hostutils/contract/MapParams.h"

namespace Velmix {

struct OutputTexTraits {
    using Base = Host::Texmap;
    using Final = OutputTex;
    static ClassDescCommon* classDesc() { return getOutputTexCd(); }
    static Array<TexmapSlot> texmapSlots();
};

class OutputTex : public TexmapTemplate<OutputTexTraits>,
                  public Contract::ExportableTexmap,
                  public Contract::OutputTexParams {
public:
    enum Control : int { TEMPLATE = 5508, IDC_AFFECTED = 5262, IDC_INPUT = 5263 };

    void Update(Host::TimeValue t, Host::Interval& valid) override;
    /// The viewport shows the map sampled over its unit UV square.
    Host::BOOL SupportTexDisplay() override { return 1; }
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                         Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) override;
    Host::AColor EvalColor(Host::ShadeContext& sc) override;
    float EvalMono(Host::ShadeContext& sc) override;
    Host::Point3 EvalNormalPerturb(Host::ShadeContext& sc) override;
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;

    bool exportMap(IResourceManager& resources, const Contract::ChildMapExporter& exportChild,
                   XmlWriterNode& element) override;
    Host::TextureOutput* getTextureOutput() override { return nullptr; }

    void copyCache(const OutputTex& from);

private:
    Host::Texmap* m_inputMap = nullptr;
    bool m_affectedByColorMapping = false;
};

} // namespace Velmix
