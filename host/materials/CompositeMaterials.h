#pragma once
// The host's materials made of other materials: Blend (two materials mixed by an amount or a
// mask), Double Sided (a facing and a back material), Top/Bottom (by the surface's orientation),
// Shell (keeps two materials, renders one), the XRef material (stands for a material of another
// scene file) and the scripted material extension (renders as the material it extends). Each keeps its values and sub-material references in one parameter block
// (reference 0), so saving, loading, cloning and undo are the block's.
//
// Thread rules: the user-interface thread; values may be read from render threads while nothing
// writes.

#include "host/materials/MtlBase.h"
#include "host/objects/BlockClass.h"

#include <initializer_list>
#include <vector>

namespace Velmix::Host {

/// A material whose sub-materials (and sub-maps) are parameters of its block: each sub-material
/// index names a material parameter and its entry, each sub-map index a map parameter.
class CompositeMtl : public WithParamBlock<Mtl> {
public:
    struct Slot {
        ParamID param;
        int tabIndex;
        const MCHAR* name;
    };

    int NumSubMtls() override { return int(m_materials.size()); }
    Mtl* GetSubMtl(int i) override;
    void SetSubMtl(int i, Mtl* material) override;
    MSTR GetSubMtlSlotName(int i) override;
    int NumSubTexmaps() override { return int(m_maps.size()); }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* map) override;
    MSTR GetSubTexmapSlotName(int i) override;
    /// Viewport colours come from the first sub-material present.
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = 0) override;
    int VPDisplaySubMtl() override;
    void Update(TimeValue t, Interval& valid) override;

protected:
    CompositeMtl(std::initializer_list<Slot> materials, std::initializer_list<Slot> maps)
        : m_materials(materials), m_maps(maps) {}
    /// The clone's block is the remap's clone of this one's.
    ReferenceTarget* cloneInto(CompositeMtl* copy, RemapDir& remap);

private:
    std::vector<Slot> m_materials;
    std::vector<Slot> m_maps;
    /// Set while a query walks the sub-materials: a chain that leads back here ends.
    bool m_visiting = false;
};

/// Mixes the second material over the first by the mix amount or, when on, the mask.
class BlendMtl : public CompositeMtl {
public:
    enum Param : ParamID {
        MIX_AMOUNT = 0, INTERP = 1, USE_CURVE = 2, LOWER = 3, UPPER = 4, MATERIAL_1 = 5, MATERIAL_2 = 6, MASK = 7,
        MATERIAL_1_ON = 8, MATERIAL_2_ON = 9, MASK_ON = 10
    };
    BlendMtl();
    Class_ID ClassID() override;
    void GetClassName(MSTR& name) override { name = u"Blend"; }
    ReferenceTarget* Clone(RemapDir& remap) override { return cloneInto(new BlendMtl(), remap); }
    static ClassDesc2& classDesc();
};

/// A facing material and a back material, mixed by the translucency (per cent).
class DoubleSidedMtl : public CompositeMtl {
public:
    enum Param : ParamID { FACING = 0, BACK = 1, FACING_ON = 2, BACK_ON = 3, TRANSLUCENCY = 4 };
    DoubleSidedMtl();
    Class_ID ClassID() override;
    void GetClassName(MSTR& name) override { name = u"Double Sided"; }
    ReferenceTarget* Clone(RemapDir& remap) override { return cloneInto(new DoubleSidedMtl(), remap); }
    static ClassDesc2& classDesc();
};

/// The top material where the surface faces up, the bottom material below; position and blend
/// in per cent, in world or local coordinates.
class TopBottomMtl : public CompositeMtl {
public:
    enum Param : ParamID { TOP = 0, BOTTOM = 1, TOP_ON = 2, BOTTOM_ON = 3, BLEND = 4, POSITION = 5, LOCAL = 6 };
    TopBottomMtl();
    Class_ID ClassID() override;
    void GetClassName(MSTR& name) override { name = u"Top/Bottom"; }
    ReferenceTarget* Clone(RemapDir& remap) override { return cloneInto(new TopBottomMtl(), remap); }
    static ClassDesc2& classDesc();
};

/// Keeps an original and a baked material; renders the one of RENDER_INDEX, shows VIEWPORT_INDEX.
class ShellMtl : public CompositeMtl {
public:
    enum Param : ParamID { MATERIALS = 0, RENDER_INDEX = 1, VIEWPORT_INDEX = 2 };
    ShellMtl();
    Class_ID ClassID() override;
    void GetClassName(MSTR& name) override { name = u"Shell Material"; }
    int VPDisplaySubMtl() override;
    ReferenceTarget* Clone(RemapDir& remap) override { return cloneInto(new ShellMtl(), remap); }
    static ClassDesc2& classDesc();
};

/// A material that stands for a material of another scene file.
class IXRefMaterial : public BaseInterface {
public:
    static constexpr Interface_ID ID{0x4d6b2a31, 0x6ec03c57};
    Interface_ID GetID() override { return ID; }
    /// The material the record stands for; with resolveNested, through XRef materials that stand
    /// for XRef materials, to the first that is not one (null when the source is missing).
    virtual Mtl* GetSourceMaterial(bool resolveNested) = 0;
    /// The scene file the source material comes from.
    virtual MSTR GetSourceFile() = 0;
};

/// The layer's XRef material: the source file's name and the source material as it was read
/// from that file (missing when the file could not be read). Answers IXRefMaterial::ID.
class XRefMaterial : public CompositeMtl {
public:
    enum Param : ParamID { SOURCE_FILE = 0, SOURCE = 1 };
    XRefMaterial();
    Class_ID ClassID() override;
    void GetClassName(MSTR& name) override { name = u"XRef Material"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;
    ReferenceTarget* Clone(RemapDir& remap) override { return cloneInto(new XRefMaterial(), remap); }
    static ClassDesc2& classDesc();

private:
    class Record : public IXRefMaterial {
    public:
        explicit Record(XRefMaterial& owner) : m_owner(owner) {}
        Mtl* GetSourceMaterial(bool resolveNested) override;
        MSTR GetSourceFile() override;

    private:
        XRefMaterial& m_owner;
    };
    Record m_record{*this};
};

/// The class of scripted materials that extend another material (one class for all scripts).
constexpr Class_ID SCRIPTED_MATERIAL_CID(0x1004, 0x50485943);

/// A scripted material that extends another material: the script's own parameters aside, it
/// renders as the material it extends (its delegate).
class MSMtlXtnd : public CompositeMtl {
public:
    enum Param : ParamID { DELEGATE = 0 };
    MSMtlXtnd();
    Class_ID ClassID() override;
    void GetClassName(MSTR& name) override { name = u"Scripted Material"; }
    /// The extended material; null when the script made none.
    Mtl* delegate() { return GetSubMtl(0); }
    ReferenceTarget* Clone(RemapDir& remap) override { return cloneInto(new MSMtlXtnd(), remap); }
    static ClassDesc2& classDesc();
};

/// Adds the classes of this header to the host's class list.
void RegisterCompositeMaterialClasses();

} // namespace Velmix::Host
