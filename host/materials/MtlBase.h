#pragma once
// Materials and texture maps as the host knows them: names, sub-map slots (ISubMap), the
// viewport texture protocol, the queries of the material editor and the evaluation of maps
// through shading contexts (ShadeContext.h).

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"

#include <cstdint>
#include <vector>

namespace Velmix::Host {

class IMtlParams;
class ParamDlg;
class ShadeContext;
class Texmap;
class UVGen;
class XYZGen;

/// An image a map offers for the viewport: rows bottom up, RGBA.
struct ViewportImage {
    int width = 0;
    int height = 0;
    std::vector<AColor> pixels;
};

/// A viewport texture made by the host from an image.
class TexHandle {
public:
    virtual ~TexHandle();
    virtual std::uintptr_t GetHandle() = 0;
    virtual void DeleteThis() = 0;
};

/// Makes viewport textures (the viewport passes it to GetActiveTexHandle).
class TexHandleMaker {
public:
    virtual ~TexHandleMaker();
    /// A handle for the image; the image may be null. Takes ownership of the image.
    virtual TexHandle* MakeHandle(ViewportImage* image) = 0;
};

/// The sub-map slots of a material or map, as the material editor sees them.
class ISubMap {
public:
    virtual ~ISubMap();
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int i) { return nullptr; }
    virtual int MapSlotType(int i) { return 0; }
    virtual void SetSubTexmap(int i, Texmap* map) {}
    virtual int SubTexmapOn(int i) { return 1; }
    virtual MSTR GetSubTexmapSlotName(int i) { return MSTR(); }
    virtual BOOL SetDlgThing(ParamDlg* dlg) { return 0; }
    virtual ReferenceTarget* GetRefTarget() = 0;
};

/// The host interface through which maps declare that they may be evaluated from several
/// threads at once. Found with ReferenceTarget::GetInterface on materials and maps.
class TexmapThreadSafe : public BaseInterface {
public:
    static constexpr Interface_ID ID{0x47956311, 0x2216740A};
    Interface_ID GetID() override { return ID; }
    /// Declares feature as safe (or not) for concurrent evaluation.
    virtual void SetThreadSafe(int feature, bool safe) = 0;
    virtual bool IsThreadSafe(int feature) = 0;
};

class MtlBase : public ReferenceTarget, public ISubMap {
public:
    MtlBase();
    MtlBase& operator=(const MtlBase& other);

    const MSTR& GetName() const { return m_name; }
    void SetName(const MSTR& name) { m_name = name; }
    /// The material's own G-buffer (material effects) channel; 0 by default.
    ULONG GetGBufID() const { return m_gbufId; }
    void SetGBufID(ULONG id) { m_gbufId = id; }

    /// Brings cached evaluation state up to date for t; narrows valid.
    virtual void Update(TimeValue t, Interval& valid) {}
    virtual void Reset() {}
    virtual Interval Validity(TimeValue t) { return FOREVER; }
    virtual ParamDlg* CreateParamDlg(HWND editor, IMtlParams* params) { return nullptr; }

    virtual BOOL SupportTexDisplay() { return 0; }
    virtual std::uintptr_t GetActiveTexHandle(TimeValue t, TexHandleMaker& maker) { return 0; }
    virtual void ActivateTexDisplay(BOOL on) {}

    ReferenceTarget* GetRefTarget() override { return this; }

    /// Saves and loads the name (chunks inside the caller's chunk).
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    MSTR m_name;
    ULONG m_gbufId = 0;
};

class Texmap : public MtlBase {
public:
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    /// The map's colour at the shading point (Update before the first evaluation). Maps of the
    /// layer may be evaluated from many threads at once.
    virtual AColor EvalColor(ShadeContext& sc) { return AColor(0.f, 0.f, 0.f, 0.f); }
    /// The map's value; by default the intensity of EvalColor.
    virtual float EvalMono(ShadeContext& sc);
    /// The change of the normal a bump map makes at the point (camera space).
    virtual Point3 EvalNormalPerturb(ShadeContext& sc) { return Point3(); }
    /// The map's texture-coordinate generators; null when it has none.
    virtual UVGen* GetTheUVGen() { return nullptr; }
    virtual XYZGen* GetTheXYZGen() { return nullptr; }
    virtual BOOL IsOutputMeaningful(ShadeContext& sc) { return 0; }
    virtual BOOL IsLocalOutputMeaningful(ShadeContext& sc) { return 0; }
    /// The viewport image of the map at t (null: none); sets valid to the image's validity.
    virtual ViewportImage* GetVPDisplayDIB(TimeValue t, TexHandleMaker& maker, Interval& valid, BOOL mono = 0,
                                           int forceWidth = 0, int forceHeight = 0) {
        return nullptr;
    }
    /// Loads the files the map uses before a render.
    virtual int LoadMapFiles(TimeValue t) { return 1; }
};

class Mtl : public MtlBase {
public:
    SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

    /// Whether the material holds sub-materials.
    virtual BOOL IsMultiMtl() { return 0; }
    virtual int NumSubMtls() { return 0; }
    virtual Mtl* GetSubMtl(int i) { return nullptr; }
    virtual void SetSubMtl(int i, Mtl* material) {}
    virtual MSTR GetSubMtlSlotName(int i) { return MSTR(); }

    // Viewport colours of the material.
    virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = 0) { return Color(); }
    virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = 0) { return Color(); }
    virtual Color GetSpecular(int mtlNum = 0, BOOL backFace = 0) { return Color(); }
    virtual float GetShininess(int mtlNum = 0, BOOL backFace = 0) { return 0.f; }
    virtual float GetShinStr(int mtlNum = 0, BOOL backFace = 0) { return 0.f; }
    virtual float GetXParency(int mtlNum = 0, BOOL backFace = 0) { return 0.f; }
    virtual BOOL GetSelfIllumColorOn(int mtlNum = 0, BOOL backFace = 0) { return 1; }
    virtual float GetSelfIllum(int mtlNum = 0, BOOL backFace = 0) { return 0.f; }
    virtual Color GetSelfIllumColor(int mtlNum = 0, BOOL backFace = 0) { return Color(); }
    virtual void SetAmbient(Color c, TimeValue t) {}
    virtual void SetDiffuse(Color c, TimeValue t) {}
    virtual void SetSpecular(Color c, TimeValue t) {}
    virtual void SetShininess(float v, TimeValue t) {}
    /// The sub-material the viewport shows; -1 for none.
    virtual int VPDisplaySubMtl() { return -1; }
};

} // namespace Velmix::Host
