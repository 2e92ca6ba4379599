#pragma once
// The host's material editor: one slot whose material or map is edited in a rollup window
// through the object's own editor dialog (MtlBase::CreateParamDlg). A slot button's
// WM_TEXMAP_BUTTON steps into the sub-map it names (run when the host processes its messages);
// GoToParent steps back.
//
// Sample slots: each slot holds a material (Open puts the edited one into the active slot) and
// the image of its last sample render. Putting a material into a slot whose sample is shown
// renders the sample again (the same material too: that is how a plug-in asks for new samples). A sample render shows the slot's material on a sphere of
// the editor's own sample scene (the sphere, a camera and two lights), rendered square at the
// sample size by the material-editor renderer through Open, Render and Close with inMtlEdit.
//
// Thread rules: the user-interface thread.

#include "host/app/FunctionPublishing.h"
#include "host/ui/ParamMap2.h"

#include <array>
#include <memory>
#include <vector>

namespace Velmix::Host {

class Bitmap;
class INode;
class Mtl;

/// The material editor's slots for plug-ins, registered as a core interface while an editor
/// exists (GetCOREInterface(IMtlEditInterface::ID)).
class IMtlEditInterface : public FPFunctionInterface {
public:
    static constexpr Interface_ID ID{0x2C7B3F6E, 0x16FB35D4};
    IMtlEditInterface() : FPFunctionInterface(ID, u"medit") {}
    virtual int GetNumMtlSlots() = 0;
    virtual int GetActiveMtlSlot() = 0;
    virtual void SetActiveMtlSlot(int slot) = 0;
    virtual MtlBase* GetMtlSlot(int slot) = 0;
    virtual void PutMtlToMtlEditor(MtlBase* material, int slot) = 0;
};

class HostMtlEditor : public IMtlParams {
public:
    HostMtlEditor();
    ~HostMtlEditor() override;
    HostMtlEditor(const HostMtlEditor&) = delete;
    HostMtlEditor& operator=(const HostMtlEditor&) = delete;

    /// Edits object (closing what was edited); false when the object gives no dialog.
    bool Open(MtlBase* object);
    /// Ends the dialog (its rollouts go) and forgets the path of parents.
    void Close();
    MtlBase* Edited() const { return m_edited; }
    ParamDlg* Dialog() const { return m_dialog; }
    /// Steps into sub-map slot of the edited object; false when the slot is empty.
    bool StepInto(MtlBase* owner, int slot);
    /// Back to the object the editor stepped in from; false at the top.
    bool GoToParent();
    int Depth() const { return int(m_parents.size()); }
    HostRollupWindow& Rollup() { return *m_rollup; }
    HWND GetHwnd() const { return m_window; }
    /// MtlChanged calls (the sample would be redrawn).
    int ChangeCount() const { return m_changes; }

    static constexpr int SAMPLE_SLOTS = 6;
    /// The renderer setting of the material editor's renderer (Interface::GetRenderer).
    static constexpr int RS_MEDIT = 3;
    static constexpr int DEFAULT_SAMPLE_SIZE = 88;
    /// The radius of the sample sphere (scene units).
    static constexpr float SAMPLE_RADIUS = 25.f;
    int ActiveSlot() const { return m_activeSlot; }
    /// False for a slot out of range.
    bool SetActiveSlot(int slot);
    /// The material of the slot (null: empty or out of range); putting one drops the slot's image.
    Mtl* GetSlotMaterial(int slot) const;
    bool SetSlotMaterial(int slot, Mtl* material);
    /// Edge length of the square sample images in pixels (1 to 1024).
    int SampleSize() const { return m_sampleSize; }
    bool SetSampleSize(int size);
    /// Whether the slot shows the checker background behind its sample (off at first); false
    /// for a slot out of range.
    bool SetSampleBackground(int slot, bool shown);
    bool SampleBackground(int slot) const;
    /// Renders the slot's sample; its image (owned by the slot) or null with the reason in error
    /// (empty slot, no renderer, the renderer refused or failed, a render already running).
    Bitmap* RenderSample(int slot, MSTR& error);
    /// The image of the slot's last sample render; null before one.
    Bitmap* SampleImage(int slot) const;
    /// Sample renders started so far (successful or not).
    int SampleRenders() const { return m_sampleRenders; }

    HWND AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title, LPARAM param = 0,
                       DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) override;
    void DeleteRollupPage(HWND page) override;
    IRollupWindow* GetMtlEditorRollup() override { return m_rollup.get(); }
    TimeValue GetTime() override;
    void MtlChanged() override { ++m_changes; }
    BOOL IsRollupPanelOpen(HWND page) override;

private:
    bool openDialog(MtlBase* object);
    HWND m_window = nullptr;
    std::unique_ptr<HostRollupWindow> m_rollup;
    MtlBase* m_edited = nullptr;
    ParamDlg* m_dialog = nullptr;
    std::vector<MtlBase*> m_parents;
    int m_changes = 0;

    /// The sample scene, made on the first sample render.
    void makeSampleScene();
    class SlotHolder;
    std::unique_ptr<SlotHolder> m_holder;
    std::array<std::unique_ptr<Bitmap>, SAMPLE_SLOTS> m_images;
    std::array<bool, SAMPLE_SLOTS> m_backgrounds{};
    int m_activeSlot = 0;
    int m_sampleSize = DEFAULT_SAMPLE_SIZE;
    bool m_rendering = false;
    int m_sampleRenders = 0;
    class EditInterface;
    std::unique_ptr<EditInterface> m_interface;
    INode* m_sampleRoot = nullptr;
    INode* m_sampleObject = nullptr;
    INode* m_sampleCamera = nullptr;
};

} // namespace Velmix::Host
