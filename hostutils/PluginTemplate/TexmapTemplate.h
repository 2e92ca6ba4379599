#pragma once
// The two templates between PluginTemplate and the product's maps and materials:
// TexmapTemplate (maps and the materials without sub-materials): a fixed table of map slots seen
// by the material editor, a cached viewport texture, the material browser's sub-slot filter and
// the declaration that the map may be evaluated from several threads; MtlContainer (the
// materials that hold sub-materials): viewport colours from the first sub-material present.
//
// Traits of TexmapTemplate also give texmapSlots(), the class's slot table.

#include "base/common/Array.h"
#include "base/common/String.h"
#include "host/objects/HostText.h"
#include "hostutils/PluginTemplate/MtlFilter.h"
#include "hostutils/PluginTemplate/PluginTemplate.h"

namespace Velmix {

/// One map slot: its name in the material editor, the map parameter and its on/off parameter.
struct TexmapSlot {
    /// A slot without arguments names no parameter (0xffff) and has no switch.
    TexmapSlot() = default;
    TexmapSlot(const char16_t* slotName, Host::ParamID map, Host::ParamID mapOn = 0)
        : name(slotName), mapParam(map), mapOnParam(mapOn) {}

    String name;
    Host::ParamID mapParam = 0xFFFF;
    /// 0: the slot has no switch and is always on.
    Host::ParamID mapOnParam = 0;
};

template <typename Traits>
class TexmapTemplate : public PluginTemplate<Traits> {
public:
    TexmapTemplate() : slots(Traits::texmapSlots()) {
        // Declares the map safe for evaluation from several threads, when the host asks for it.
        Host::BaseInterface* found = Host::ReferenceTarget::GetInterface(Host::TexmapThreadSafe::ID);
        if (found && found->GetID() == Host::TexmapThreadSafe::ID) {
            auto* threadSafe = static_cast<Host::TexmapThreadSafe*>(found);
            threadSafe->SetThreadSafe(2, true);
            threadSafe->SetThreadSafe(1, true);
        }
    }
    ~TexmapTemplate() override { discardTexHandle(); }

    /// The library's filter holder for the browser's sub-slot filter; else the host's answer.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override {
        if (id == Host::ISubMtlMap_BrowserFilter::ID) {
            return &FilterHolder::instance();
        }
        return PluginTemplate<Traits>::GetInterface(id);
    }
    using Host::Animatable::GetInterface;

    void Reset() override {
        texValidity = Host::NEVER;
        Traits::classDesc()->Reset(this, 1, 1);
    }

    /// The viewport texture: reused while t lies in its validity, else made anew from the image.
    std::uintptr_t GetActiveTexHandle(Host::TimeValue t, Host::TexHandleMaker& maker) override {
        if (texHandle) {
            if (texValidity.InInterval(t)) {
                return texHandle->GetHandle();
            }
            texHandle->DeleteThis();
            texHandle = nullptr;
        }
        Host::ViewportImage* image = GetVPDisplayDIB(t, maker, texValidity, 0, 0, 0);
        texHandle = maker.MakeHandle(image);
        return texHandle ? texHandle->GetHandle() : 0;
    }
    void ActivateTexDisplay(Host::BOOL on) override {
        if (!on) {
            discardTexHandle();
        }
    }
    // On a map these override the host's; on a material they are added.
    virtual Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue t, Host::TexHandleMaker& maker, Host::Interval& valid,
                                                 Host::BOOL mono = 0, int forceWidth = 0, int forceHeight = 0) {
        valid = Host::FOREVER;
        return nullptr;
    }
    virtual Host::BOOL IsOutputMeaningful(Host::ShadeContext& sc) { return 1; }
    virtual Host::BOOL IsLocalOutputMeaningful(Host::ShadeContext& sc) { return 1; }

    // The material editor's slots.
    /// Brings the slots' maps up to date at t and narrows valid to theirs and the block's.
    void updateMapsAndBlock(Host::TimeValue t, Host::Interval& valid) {
        for (int i = 0; i < NumSubTexmaps(); ++i) {
            if (Host::Texmap* map = GetSubTexmap(i)) {
                map->Update(t, valid);
            }
        }
        if (this->pblock) {
            valid &= this->pblock->GetValidity(t);
        }
    }

    int NumSubTexmaps() override { return slots.size(); }
    Host::Texmap* GetSubTexmap(int i) override {
        Host::Texmap* map = nullptr;
        Host::Interval scratch = Host::NEVER;
        if (this->pblock) {
            this->pblock->GetValue(slots[i].mapParam, 0, map, scratch, 0);
        }
        return map;
    }
    void SetSubTexmap(int i, Host::Texmap* map) override {
        if (this->pblock) {
            this->pblock->SetValue(slots[i].mapParam, 0, map, 0);
            this->pblock->GetDesc()->InvalidateUI();
        }
    }
    int SubTexmapOn(int i) override {
        if (slots[i].mapOnParam == 0) {
            return 1;
        }
        int on = 0;
        Host::Interval scratch = Host::NEVER;
        if (this->pblock) {
            this->pblock->GetValue(slots[i].mapOnParam, 0, on, scratch, 0);
        }
        return on != 0 ? 1 : 0;
    }
    Host::MSTR GetSubTexmapSlotName(int i) override { return Host::toHost(slots[i].name); }
    Host::BOOL SetDlgThing(Host::ParamDlg*) override { return 0; }

    void discardTexHandle() {
        if (texHandle) {
            texHandle->DeleteThis();
        }
        texHandle = nullptr;
    }

    Array<TexmapSlot> slots;
    Host::Interval texValidity = Host::NEVER;
    Host::TexHandle* texHandle = nullptr;
};

template <typename Traits>
class MtlContainer : public PluginTemplate<Traits> {
public:
    Host::Color GetAmbient(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetAmbient, mtlNum, backFace, Host::Color());
    }
    Host::Color GetDiffuse(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetDiffuse, mtlNum, backFace, Host::Color());
    }
    Host::Color GetSpecular(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetSpecular, mtlNum, backFace, Host::Color());
    }
    float GetShininess(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetShininess, mtlNum, backFace, 0.f);
    }
    float GetShinStr(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetShinStr, mtlNum, backFace, 0.f);
    }
    float GetXParency(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetXParency, mtlNum, backFace, 0.f);
    }
    Host::BOOL GetSelfIllumColorOn(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetSelfIllumColorOn, mtlNum, backFace, Host::BOOL(1));
    }
    float GetSelfIllum(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetSelfIllum, mtlNum, backFace, 0.f);
    }
    Host::Color GetSelfIllumColor(int mtlNum = 0, Host::BOOL backFace = 0) override {
        return fromFirst(&Host::Mtl::GetSelfIllumColor, mtlNum, backFace, Host::Color());
    }
    void SetAmbient(Host::Color, Host::TimeValue) override { VELMIX_STOP(); }
    void SetDiffuse(Host::Color, Host::TimeValue) override {}
    void SetSpecular(Host::Color, Host::TimeValue) override { VELMIX_STOP(); }
    void SetShininess(float, Host::TimeValue) override { VELMIX_STOP(); }
    int VPDisplaySubMtl() override {
        for (int i = 0; i < this->NumSubMtls(); ++i) {
            if (this->GetSubMtl(i)) {
                return i;
            }
        }
        return -1;
    }

private:
    /// The query on the first present sub-material, passed the caller's arguments; fallback
    /// when there is none.
    template <typename R>
    R fromFirst(R (Host::Mtl::*query)(int, Host::BOOL), int mtlNum, Host::BOOL backFace, R fallback) {
        const int index = VPDisplaySubMtl();
        Host::Mtl* sub = index < 0 ? nullptr : this->GetSubMtl(index);
        return sub ? (sub->*query)(mtlNum, backFace) : fallback;
    }
};

} // namespace Velmix
