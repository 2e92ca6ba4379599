#pragma once
// The template every class of the utilities plug-in is built on: over a host base class (map,
// material, modifier, shadow type, geometry object or light) it supplies one automatically built
// parameter block as reference 0, the reference and sub-anim plumbing around it, the class
// identity from the class descriptor, the parameter dialogs, reset, validity, cloning and the
// save chunk 4000.
//
// Traits give: Base (the host base class), Final (the class itself, for Clone) and
// classDesc() (the class's descriptor, a ClassDescCommon). A final class may define
// copyCache(const Final&) to take its cached state into a clone.
//
// The template's own virtuals, in this order: getExtraReference, setExtraReference,
// getExtraReferenceName (references from 1 on; a class without them never reaches them), then
// Reset, CreateParamDlg and Validity (which override the host's own on maps and materials).

#include "base/common/Exception.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"
#include "hostutils/contract/PluginContract.h"

#include <type_traits>

namespace Velmix {

/// The chunk in which every object of the plug-in saves its host base's data.
constexpr std::uint16_t PLUGIN_TEMPLATE_CHUNK = 4000;

template <typename Traits>
class PluginTemplate : public Traits::Base {
public:
    using Base = typename Traits::Base;
    static constexpr bool IS_MTL_BASE = std::is_base_of_v<Host::MtlBase, Base>;

    PluginTemplate() { Traits::classDesc()->MakeAutoParamBlocks(this); }
    ~PluginTemplate() override = default;

    void DeleteThis() override { delete this; }
    void GetClassName(Host::MSTR& name) override { name = Traits::classDesc()->ClassName(); }
    Host::Class_ID ClassID() override { return Traits::classDesc()->ClassID(); }
    void BeginEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* prev) override {
        Traits::classDesc()->BeginEditParams(ip, this, flags, prev);
    }
    void EndEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* next) override {
        Traits::classDesc()->EndEditParams(ip, this, flags, next);
    }
    int NumSubs() override { return this->NumRefs(); }
    Host::Animatable* SubAnim(int i) override { return this->GetReference(i); }
    Host::MSTR SubAnimName(int i) override { return i == 0 ? Host::MSTR(u"Pblock") : getExtraReferenceName(i); }
    int NumParamBlocks() override { return 1; }
    Host::IParamBlock2* GetParamBlock(int) override { return pblock; }
    Host::IParamBlock2* GetParamBlockByID(Host::BlockID) override { return pblock; }

    int NumRefs() override { return 1; }
    Host::RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : getExtraReference(i); }
    void SetReference(int i, Host::RefTargetHandle target) override {
        if (i == 0) {
            pblock = target && target->SuperClassID() == Host::PARAMETER_BLOCK2_CLASS_ID
                         ? static_cast<Host::IParamBlock2*>(target)
                         : nullptr;
        } else {
            setExtraReference(i, target);
        }
    }
    Host::RefResult NotifyRefChanged(const Host::Interval&, Host::RefTargetHandle, Host::PartID&, Host::RefMessage,
                                     Host::BOOL) override {
        return Host::REF_SUCCEED;
    }

    /// The template interface for the other plug-in (Validity), then the base's interfaces.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override {
        if (id == Contract::TemplateInterface::ID) {
            return &m_templateInterface;
        }
        return Base::GetInterface(id);
    }
    using Base::GetInterface;

    Host::IOResult Save(Host::ISave* isave) override {
        isave->BeginChunk(PLUGIN_TEMPLATE_CHUNK);
        const Host::IOResult result = Base::Save(isave);
        if (result != Host::IO_OK) {
            return result;
        }
        isave->EndChunk();
        return Host::IO_OK;
    }

    /// Chunk 4000 goes to the base's load; other chunks are skipped. A damaged chunk fails.
    Host::IOResult Load(Host::ILoad* iload) override {
        Host::IOResult opened;
        while ((opened = iload->OpenChunk()) == Host::IO_OK) {
            const Host::IOResult result =
                iload->CurChunkID() == PLUGIN_TEMPLATE_CHUNK ? Base::Load(iload) : Host::IO_OK;
            iload->CloseChunk();
            if (result != Host::IO_OK) {
                return result;
            }
        }
        return opened == Host::IO_ERROR ? Host::IO_ERROR : Host::IO_OK;
    }

    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override {
        using Final = typename Traits::Final;
        auto* clone = new Final();
        if constexpr (IS_MTL_BASE) {
            static_cast<Host::MtlBase&>(*clone) = static_cast<const Host::MtlBase&>(*this);
        }
        for (int i = 0; i < this->NumRefs(); ++i) {
            Host::ReferenceTarget* target = this->GetReference(i);
            if (target && this->IsRealDependency(target)) {
                clone->ReplaceReference(i, remap.CloneRef(target), true);
            }
        }
        this->BaseClone(this, clone, remap);
        if constexpr (requires(Final& f, const Final& from) { f.copyCache(from); }) {
            clone->copyCache(static_cast<const Final&>(*this));
        }
        return clone;
    }

    // The template's own virtuals.
    virtual Host::RefTargetHandle getExtraReference(int i) { VELMIX_STOP(); }
    virtual void setExtraReference(int i, Host::RefTargetHandle target) { VELMIX_STOP(); }
    virtual Host::MSTR getExtraReferenceName(int i) { VELMIX_STOP(); }
    /// Every parameter back to its default, the user interface updated, the set hooks called.
    virtual void Reset() { Traits::classDesc()->Reset(this, 1, 1); }
    virtual Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) {
        Host::ParamDlg* dialog = Traits::classDesc()->CreateParamDlgs(editor, params, this);
        Traits::classDesc()->RestoreRolloutState();
        return dialog;
    }
    /// FOREVER narrowed by the block's validity at t.
    virtual Host::Interval Validity(Host::TimeValue t) {
        Host::Interval valid = Host::FOREVER;
        if (pblock) {
            valid &= pblock->GetValidity(t);
        }
        return valid;
    }

    /// The class's parameter block (reference 0); null until the block is made.
    Host::IParamBlock2* pblock = nullptr;

private:
    class TemplateInterfaceImpl : public Contract::TemplateInterface {
    public:
        explicit TemplateInterfaceImpl(PluginTemplate* owner) : m_owner(owner) {}
        Host::Interval Validity(Host::TimeValue t) override { return m_owner->Validity(t); }

    private:
        PluginTemplate* m_owner;
    };
    TemplateInterfaceImpl m_templateInterface{this};
};

} // namespace Velmix
