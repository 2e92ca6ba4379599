#pragma once
// The physical material ("VelmixMtl"): its map slots as the material editor sees them, the
// host's simple shading queries (viewport colours, shininess, transparency), its rendering
// requirements, the message to dependents when an enabled displacement map changes, and the
// conversion of blocks saved by earlier versions after a scene has loaded. It never shades: the
// renderer plug-in reads its block by ParamID.
//
// Thread rules: the user-interface thread.

#include "host/ui/CustomControls.h"
#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"
#include "hostutils/contract/MtlParams.h"

#include <array>

namespace Velmix {

class Mtl;
ClassDescCommon* getMtlCd();

struct MtlTraits {
    using Base = Host::Mtl;
    using Final = Mtl;
    static ClassDescCommon* classDesc() { return getMtlCd(); }
    static Array<TexmapSlot> texmapSlots();
};

/// Sent to the material's dependents when its enabled displacement map changes.
constexpr Host::RefMessage REFMSG_MTL_DISPLACEMENT_CHANGED = Host::REFMSG_USER + 0x293;

// Requirement bits the material reports.
constexpr Host::ULONG MTLREQ_2SIDE = 0x1;
constexpr Host::ULONG MTLREQ_TRANSP = 0x8;
constexpr Host::ULONG MTLREQ_BUMPUV = 0x100;
constexpr Host::ULONG MTLREQ_BGCOL = 0x200;
constexpr Host::ULONG MTLREQ_PHONG = 0x400;
constexpr Host::ULONG MTLREQ_TRANSP_IN_VP = 0x800000;

/// Drag and drop of maps onto the small map button of one slot.
class SmallTexmapDrag : public Host::DADMgr {
public:
    Host::SClass_ID GetDragType(Host::HWND, Host::POINT) override { return Host::TEXMAP_CLASS_ID; }
    Host::BOOL OkToDrop(Host::ReferenceTarget*, Host::HWND, Host::HWND, Host::POINT, Host::SClass_ID type,
                        Host::BOOL) override {
        return type == Host::TEXMAP_CLASS_ID;
    }
    int SlotOwner() override { return Host::OWNER_MTL_TEX; }
    Host::ReferenceTarget* GetInstance(Host::HWND, Host::POINT, Host::SClass_ID) override;
    /// Assigns the dropped map (null for anything that is not a map) to the slot.
    void Drop(Host::ReferenceTarget* dropThis, Host::HWND, Host::POINT, Host::SClass_ID, Host::DADMgr*,
              Host::BOOL) override;

    Mtl* material = nullptr;
    int slot = 0;
};

class Mtl : public TexmapTemplate<MtlTraits> {
public:
    Mtl();
    ~Mtl() override;

    // Map slots.
    int NumSubTexmaps() override { return MtlPb::SLOT_COUNT; }
    Host::Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Host::Texmap* map) override;
    /// 1 only for a slot with a map whose switch is on.
    int SubTexmapOn(int i) override;
    int MapSlotType(int i) override;
    Host::MSTR GetSubTexmapSlotName(int i) override;

    // Viewport and editor queries (at time 0).
    Host::Color GetAmbient(int = 0, Host::BOOL = 0) override { return Host::Color(0.f, 0.f, 0.f); }
    Host::Color GetDiffuse(int = 0, Host::BOOL = 0) override;
    Host::Color GetSpecular(int = 0, Host::BOOL = 0) override;
    float GetShininess(int = 0, Host::BOOL = 0) override;
    float GetShinStr(int = 0, Host::BOOL = 0) override;
    float GetXParency(int = 0, Host::BOOL = 0) override;
    Host::BOOL GetSelfIllumColorOn(int = 0, Host::BOOL = 0) override { return 1; }
    Host::Color GetSelfIllumColor(int = 0, Host::BOOL = 0) override;
    float GetSelfIllum(int = 0, Host::BOOL = 0) override;
    float WireSize() { return 1.f; }
    /// Stores the colour with level 1.
    void SetDiffuse(Host::Color c, Host::TimeValue t) override;
    /// Not supported: STOP.
    void SetAmbient(Host::Color, Host::TimeValue) override;
    void SetSpecular(Host::Color, Host::TimeValue) override;
    void SetShininess(float, Host::TimeValue) override;
    Host::BOOL SupportTexDisplay() override { return 0; }

    /// The material's own requirements (transparency from opacity and refraction).
    Host::ULONG LocalRequirements(int subMtlNum);
    /// With those of the maps; cached until a change or Update.
    Host::ULONG Requirements(int subMtlNum);

    Host::RefResult NotifyRefChanged(const Host::Interval& interval, Host::RefTargetHandle target,
                                     Host::PartID& part, Host::RefMessage message, Host::BOOL propagate) override;
    /// Updates the maps; the requirements are computed again.
    void Update(Host::TimeValue t, Host::Interval& valid) override;
    /// The editor's four rollouts, with the small map buttons of three of them.
    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;
    /// Registers the upgrade of older blocks, then loads the template's chunks.
    Host::IOResult Load(Host::ILoad* iload) override;

    /// The caption of a slot's small button: " " without a map, "m" switched off, "M" on.
    const Host::MCHAR* slotCaption(int slot);

    /// The small map button of each slot while its rollout shows this material (null otherwise).
    std::array<Host::ICustButton*, MtlPb::SLOT_COUNT> buttons{};
    std::array<SmallTexmapDrag, MtlPb::SLOT_COUNT> dragManagers;

private:
    void checkDisplacement();

    Host::ULONG m_cachedRequirements = 0;
    bool m_requirementsValid = false;
};

/// The material's block descriptor ("VelmixMtlPb").
Host::ParamBlockDesc2* mtlBlockDesc();
/// The accessor of the map and switch parameters: keeps the small buttons' captions current.
Host::PBAccessor& mapsAccessor();

/// Brings a block loaded from a scene up to the current version (the version it was saved with
/// is version; unversioned blocks give 0). Applied once by the material's post-load callback.
void upgradeMtlBlock(Host::IParamBlock2* block, int version);

} // namespace Velmix
