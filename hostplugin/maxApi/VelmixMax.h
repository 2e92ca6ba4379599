#pragma once
// The renderer the host creates through the renderer's class descriptor: its one reference is
// the parameter block VelmixPb, held by its settings bridge. Saving writes the reference data in
// chunk 5000; loading registers the conversion of older blocks.
//
// A render job is Open (checks the scene and the settings, applies the string options, fills the
// job's RenderParams), Render once per frame (the view and shutter of the frame, then the frame
// routine) and Close (the job's local settings back to their defaults). The renderer answers the
// host's capability queries and hands out the settings dialog's tab object.

#include "core/api/LogMessage.h"
#include "host/app/Renderer.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/ProductRenderer.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <vector>

namespace Velmix {

class VelmixRendParamDlg;

class VelmixMax : public ProductRenderer {
public:
    VelmixMax();
    ~VelmixMax() override;

    Host::Class_ID ClassID() override;
    void GetClassName(Host::MSTR& name) override;
    int NumRefs() override { return 1; }
    Host::RefTargetHandle GetReference(int i) override;
    void SetReference(int i, Host::RefTargetHandle target) override;
    int NumSubs() override { return 1; }
    Host::Animatable* SubAnim(int i) override { return i == 0 ? GetReference(0) : nullptr; }
    Host::MSTR SubAnimName(int i) override { return i == 0 ? Host::MSTR(u"Pblock") : Host::MSTR(); }
    int NumParamBlocks() override { return 1; }
    Host::IParamBlock2* GetParamBlock(int) override { return m_settings.getBlock(); }
    Host::IParamBlock2* GetParamBlockByID(Host::BlockID) override { return m_settings.getBlock(); }

    int Open(Host::INode* scene, Host::INode* viewNode, Host::ViewParams* view, Host::RendParams& params,
             Host::HWND window, void* defaultLights = nullptr, int defaultLightCount = 0,
             Host::RendProgressCallback* progress = nullptr) override;
    int Render(Host::TimeValue t, Host::Bitmap* bitmap, Host::FrameRendParams& frameParams, Host::HWND window,
               Host::RendProgressCallback* progress = nullptr, Host::ViewParams* view = nullptr) override;
    void Close(Host::HWND window, Host::RendProgressCallback* progress = nullptr) override;
    void ResetParams() override { m_settings.resetToDefaults(); }
    bool ApplyRenderEffects(Host::TimeValue, Host::Bitmap*, bool) override { return false; }
    Host::BOOL SupportsTexureBaking() override { return 1; }
    bool IsStopSupported() const override { return true; }
    void StopRendering() override;
    /// Codes 1 to 6: false for 2 and 4; any other code is a failed check.
    bool HasRequirement(int requirement) override;
    bool CompatibleWithAnyRenderElement() const override { return true; }
    bool CompatibleWithRenderElement(Host::IRenderElement& element) const override;
    Host::MSTR GetVendorInformation() const override;
    Host::MSTR GetPlatformInformation() const override { return u"[GetPlatformInformation]"; }
    /// The render settings dialog: the one already open unless prog (the variant of an active
    /// render, which is not kept).
    Host::RendParamDlg* CreateParamDialog(Host::IRendParams* params, Host::BOOL prog = 0) override;
    VelmixRendParamDlg* paramDialog() const { return m_paramDialog; }
    const Host::RendParamDlg* keptParamDialog() const override;
    void forgetParamDialog() override { m_paramDialog = nullptr; }
    /// The settings dialog's tab object; the base's answer for any other id.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;
    using Host::Animatable::GetInterface;

    Host::IOResult Save(Host::ISave* isave) override;
    Host::IOResult Load(Host::ILoad* iload) override;
    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override;

    /// A parameter of the block changed (delivered once per burst, on the user-interface thread).
    void onParamChanged(int id);
    /// Asks every rollout of the kept settings dialog to apply its visibility rules again.
    void refreshDialogRollouts() override;
    /// The parameter changes delivered so far, in order.
    const std::vector<int>& deliveredChanges() const { return m_changes; }

    MaxSettings& settings() override { return m_settings; }
    RenderParams& renderParams() { return m_params; }

private:
    MaxSettings m_settings;
    RenderParams m_params;
    std::vector<int> m_changes;
    /// Open counted this job among the open jobs (Close counts it off once).
    bool m_openCounted = false;
    VelmixRendParamDlg* m_paramDialog = nullptr;
};

/// The threads a render uses for system.numThreads on a machine with that many logical
/// processors: 0 or more than there are means all of them, a negative count leaves that many
/// out (at least one).
int effectiveThreadCount(int setting, int processors);
/// The warnings and errors about the host's and the renderer's set-up that a production job
/// reports when it opens; none of them stops the render.
void checkRenderSetup(MaxSettings& settings, const Host::RendParams& params);
/// The error that lists the scene's XRef files that are missing (a slave renders without them);
/// whether there were any.
bool reportMissingXRefFiles(Host::INode* root);
/// The button of the bitmap-paging error: switches paging off and tells the user to restart.
LogAttachment disablePagingButton();
/// Once per process (the first job that gets this far in Open, material-editor jobs included):
/// the class interfaces that the outside geometry-object plug-ins publish for renderers hear of
/// it; nothing happens for a plug-in that is not installed.
void noticeGeometryPlugins();
/// Applies stringOptions line by line; every line the settings reader rejects is reported.
void applyStringOptions(MaxSettings& settings);

} // namespace Velmix
