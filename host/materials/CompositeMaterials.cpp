/*
 * Implements materials whose sub-materials and maps live in a parameter block. A shared base turns
 * a slot index into a parameter id and a table entry, so the concrete classes mostly supply their
 * slot lists and parameter declarations. Each constructor hands its slots to the base and then
 * lets its class descriptor make the block. Descriptor and block layout are built once per class,
 * by whichever comes first, a constructor or the registration at the end. Viewport colour and
 * update requests pass down through the sub-materials, and one flag per material ends a walk that
 * comes back to it.
 */
#include "host/materials/CompositeMaterials.h"

#include "host/objects/ClassDesc.h"

#include <memory>

namespace Velmix::Host {

namespace {

ParamDef materialParam(ParamID id, const MCHAR* name) { return MakeParam(id, name, TYPE_MTL, PB2Value(), P_SUBANIM); }

// The bounds only count once hasRange is set, and they go into the float members because both
// types used with this helper hold floats.
ParamDef rangedFloat(ParamID id, const MCHAR* name, int type, float def, float low, float high) {
    ParamDef d = MakeParam(id, name, type, FloatValue(def), P_ANIMATABLE);
    d.hasRange = true;
    d.range_low.f = low;
    d.range_high.f = high;
    return d;
}

ParamDef switchParam(ParamID id, const MCHAR* name) { return MakeParam(id, name, TYPE_BOOL, IntValue(1)); }

/// A material class of this file: its descriptor and its block, declared once.
template <typename T>
ClassDesc2& describe(const MCHAR* name, Class_ID id, const MCHAR* blockName,
                     void (*declare)(ParamBlockDesc2&)) {
    // One static pair exists per T, so the arguments matter on the first call only. The descriptor
    // must come before the block, which is given its address; statics are destroyed in reverse
    // order, so the block also goes first.
    static SimpleClassDesc<T> desc(name, MATERIAL_CLASS_ID, id);
    static const std::unique_ptr<ParamBlockDesc2> block = [&] {
        auto b = std::make_unique<ParamBlockDesc2>(0, blockName, name, &desc, P_AUTO_CONSTRUCT, 0, 0);
        declare(*b);
        return b;
    }();
    (void)block;
    return desc;
}

constexpr Class_ID XREF_MATERIAL_CID(0x7e5a0b01, 0x3c2d1e00);

} // namespace

// CompositeMtl ------------------------------------------------------------------------------

Mtl* CompositeMtl::GetSubMtl(int i) {
    // The range check comes before the cast to size_t, which would turn -1 into a huge index. For
    // a valid index the slot gives the address: index 1 of Blend reads MATERIAL_2, entry 0, while
    // index 1 of Shell reads MATERIALS, entry 1.
    if (!pblock || i < 0 || i >= NumSubMtls()) {
        return nullptr;
    }
    return pblock->GetMtl(m_materials[std::size_t(i)].param, 0, m_materials[std::size_t(i)].tabIndex);
}

void CompositeMtl::SetSubMtl(int i, Mtl* material) {
    // An index out of range is ignored without a report, so a caller that must know reads the slot
    // back.
    if (pblock && i >= 0 && i < NumSubMtls()) {
        pblock->SetValue(m_materials[std::size_t(i)].param, 0, material, m_materials[std::size_t(i)].tabIndex);
    }
}

MSTR CompositeMtl::GetSubMtlSlotName(int i) {
    return i >= 0 && i < NumSubMtls() ? MSTR(m_materials[std::size_t(i)].name) : MSTR();
}

Texmap* CompositeMtl::GetSubTexmap(int i) {
    if (!pblock || i < 0 || i >= NumSubTexmaps()) {
        return nullptr;
    }
    return pblock->GetTexmap(m_maps[std::size_t(i)].param, 0, m_maps[std::size_t(i)].tabIndex);
}

void CompositeMtl::SetSubTexmap(int i, Texmap* map) {
    if (pblock && i >= 0 && i < NumSubTexmaps()) {
        pblock->SetValue(m_maps[std::size_t(i)].param, 0, map, m_maps[std::size_t(i)].tabIndex);
    }
}

MSTR CompositeMtl::GetSubTexmapSlotName(int i) {
    return i >= 0 && i < NumSubTexmaps() ? MSTR(m_maps[std::size_t(i)].name) : MSTR();
}

// Gives the lowest index that holds a material: 1 for a Blend with only its second material set,
// -1 when all slots are empty. Switches such as MATERIAL_1_ON are not consulted.
int CompositeMtl::VPDisplaySubMtl() {
    for (int i = 0; i < NumSubMtls(); ++i) {
        if (GetSubMtl(i)) {
            return i;
        }
    }
    return -1;
}

Color CompositeMtl::GetDiffuse(int mtlNum, BOOL backFace) {
    // The call is virtual, so a Shell's own choice of slot is used here as well.
    const int index = VPDisplaySubMtl();
    Mtl* sub = index < 0 ? nullptr : GetSubMtl(index);
    // A chain of sub-materials that comes back here shows nothing (the query would not end).
    if (!sub || m_visiting) {
        return Color();
    }
    // Raised only around the nested call. If A holds B and B holds A, asking A raises A's flag, B
    // asks A again, and that inner call answers Color(), which travels back up as the result.
    m_visiting = true;
    const Color colour = sub->GetDiffuse(mtlNum, backFace);
    m_visiting = false;
    return colour;
}

void CompositeMtl::Update(TimeValue t, Interval& valid) {
    // A re-entered material leaves the interval alone; the outer call still on the stack narrows
    // it by this material's block once its walk is done.
    if (m_visiting) {
        return;
    }
    m_visiting = true;
    for (int i = 0; i < NumSubMtls(); ++i) {
        if (Mtl* sub = GetSubMtl(i)) {
            sub->Update(t, valid);
        }
    }
    m_visiting = false;
    if (pblock) {
        // Intersects rather than assigns, so the limits set by the sub-materials and by the caller
        // remain.
        valid &= pblock->GetValidity(t);
    }
}

ReferenceTarget* CompositeMtl::cloneInto(CompositeMtl* copy, RemapDir& remap) {
    *static_cast<MtlBase*>(copy) = *this;
    // The copy's constructor has already made a default block, which this replaces with the clone.
    // The slot tables need no copying, since the constructor of the same class filled them. Going
    // through the remap lets it handle a block it meets more than once.
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// Blend -------------------------------------------------------------------------------------

BlendMtl::BlendMtl()
    : CompositeMtl({{MATERIAL_1, 0, u"Material 1"}, {MATERIAL_2, 0, u"Material 2"}}, {{MASK, 0, u"Mask"}}) {
    classDesc().MakeAutoParamBlocks(this);
}

Class_ID BlendMtl::ClassID() { return BLEND_MATERIAL_CID; }

ClassDesc2& BlendMtl::classDesc() {
    return describe<BlendMtl>(u"Blend", BLEND_MATERIAL_CID, u"blend", [](ParamBlockDesc2& b) {
        b.AddParam(rangedFloat(MIX_AMOUNT, u"mixAmount", TYPE_PCNT_FRAC, 0.f, 0.f, 100.f));
        b.AddParam(MakeParam(INTERP, u"interactive", TYPE_INT, IntValue(0)));
        b.AddParam(MakeParam(USE_CURVE, u"useCurve", TYPE_BOOL, IntValue(0)));
        b.AddParam(rangedFloat(LOWER, u"lower", TYPE_FLOAT, 0.25f, 0.f, 1.f));
        b.AddParam(rangedFloat(UPPER, u"upper", TYPE_FLOAT, 0.75f, 0.f, 1.f));
        b.AddParam(materialParam(MATERIAL_1, u"map1"));
        b.AddParam(materialParam(MATERIAL_2, u"map2"));
        ParamDef mask = MakeParam(MASK, u"mask", TYPE_TEXMAP, PB2Value(), P_SUBANIM);
        // Must agree with the position of MASK in the constructor's map list.
        mask.subTexNo = 0;
        b.AddParam(mask);
        b.AddParam(switchParam(MATERIAL_1_ON, u"map1Enabled"));
        b.AddParam(switchParam(MATERIAL_2_ON, u"map2Enabled"));
        b.AddParam(switchParam(MASK_ON, u"maskEnabled"));
    });
}

// Double Sided ------------------------------------------------------------------------------

DoubleSidedMtl::DoubleSidedMtl()
    : CompositeMtl({{FACING, 0, u"Facing material"}, {BACK, 0, u"Back material"}}, {}) {
    classDesc().MakeAutoParamBlocks(this);
}

Class_ID DoubleSidedMtl::ClassID() { return DOUBLE_SIDED_CID; }

ClassDesc2& DoubleSidedMtl::classDesc() {
    return describe<DoubleSidedMtl>(u"Double Sided", DOUBLE_SIDED_CID, u"doubleSided", [](ParamBlockDesc2& b) {
        b.AddParam(materialParam(FACING, u"material1"));
        b.AddParam(materialParam(BACK, u"material2"));
        b.AddParam(switchParam(FACING_ON, u"map1Enabled"));
        b.AddParam(switchParam(BACK_ON, u"map2Enabled"));
        // Held in per cent from 0 to 100, so 40 means 40 per cent and not a fraction.
        b.AddParam(rangedFloat(TRANSLUCENCY, u"translucency", TYPE_FLOAT, 0.f, 0.f, 100.f));
    });
}

// Top/Bottom --------------------------------------------------------------------------------

TopBottomMtl::TopBottomMtl()
    : CompositeMtl({{TOP, 0, u"Top material"}, {BOTTOM, 0, u"Bottom material"}}, {}) {
    classDesc().MakeAutoParamBlocks(this);
}

Class_ID TopBottomMtl::ClassID() { return TOP_BOTTOM_CID; }

ClassDesc2& TopBottomMtl::classDesc() {
    return describe<TopBottomMtl>(u"Top/Bottom", TOP_BOTTOM_CID, u"topBottom", [](ParamBlockDesc2& b) {
        b.AddParam(materialParam(TOP, u"topMaterial"));
        b.AddParam(materialParam(BOTTOM, u"bottomMaterial"));
        b.AddParam(switchParam(TOP_ON, u"topEnabled"));
        b.AddParam(switchParam(BOTTOM_ON, u"bottomEnabled"));
        b.AddParam(rangedFloat(BLEND, u"blend", TYPE_FLOAT, 0.f, 0.f, 100.f));
        // Per cent as well; the default of 50 puts the boundary halfway.
        b.AddParam(rangedFloat(POSITION, u"position", TYPE_FLOAT, 50.f, 0.f, 100.f));
        b.AddParam(MakeParam(LOCAL, u"coordinates", TYPE_INT, IntValue(0)));
    });
}

// Shell -------------------------------------------------------------------------------------

ShellMtl::ShellMtl()
    : CompositeMtl({{MATERIALS, 0, u"Original material"}, {MATERIALS, 1, u"Baked material"}}, {}) {
    classDesc().MakeAutoParamBlocks(this);
    // Both slots address entries of this one table, so entries 0 and 1 have to exist before a
    // sub-material is set.
    pblock->SetCount(MATERIALS, 2);
}

Class_ID ShellMtl::ClassID() { return SHELL_MATERIAL_CID; }

int ShellMtl::VPDisplaySubMtl() {
    const int index = pblock ? pblock->GetInt(VIEWPORT_INDEX, 0) : 0;
    // The chosen index is returned even when its slot is empty, with no fallback to the other
    // material; GetDiffuse then finds no sub-material and answers Color(). A stored index of 2 or
    // -1 gives -1.
    return index >= 0 && index < NumSubMtls() ? index : -1;
}

ClassDesc2& ShellMtl::classDesc() {
    return describe<ShellMtl>(u"Shell Material", SHELL_MATERIAL_CID, u"shell", [](ParamBlockDesc2& b) {
        ParamDef materials = MakeParam(MATERIALS, u"materials", TYPE_MTL_TAB, PB2Value(), P_SUBANIM);
        materials.tabSize = 2;
        b.AddParam(materials);
        b.AddParam(MakeParam(RENDER_INDEX, u"renderMtlIndex", TYPE_INT, IntValue(0)));
        b.AddParam(MakeParam(VIEWPORT_INDEX, u"viewportMtlIndex", TYPE_INT, IntValue(0)));
    });
}

// XRef material -----------------------------------------------------------------------------

XRefMaterial::XRefMaterial() : CompositeMtl({{SOURCE, 0, u"Source material"}}, {}) {
    classDesc().MakeAutoParamBlocks(this);
}

Class_ID XRefMaterial::ClassID() { return XREF_MATERIAL_CID; }

BaseInterface* XRefMaterial::GetInterface(Interface_ID id) {
    // The record is a member of the material, so the pointer is valid only as long as the material
    // lives and is not the caller's to delete.
    return id == IXRefMaterial::ID ? &m_record : CompositeMtl::GetInterface(id);
}

Mtl* XRefMaterial::Record::GetSourceMaterial(bool resolveNested) {
    Mtl* source = m_owner.GetSubMtl(0);
    // At most as many steps as there can be distinct records on the way: a chain that comes back
    // to a record it passed stands for nothing.
    for (int steps = 0; resolveNested && source && steps < 256; ++steps) {
        // The cast relies on the id: whatever answers IXRefMaterial::ID must be an IXRefMaterial.
        auto* inner = static_cast<IXRefMaterial*>(source->GetInterface(IXRefMaterial::ID));
        if (!inner) {
            return source;
        }
        // Asks for one step only, so the step limit of this loop covers the whole chain and no
        // recursion builds up.
        source = inner->GetSourceMaterial(false);
    }
    // With resolveNested, this is reached when a source is missing or the steps ran out; the last
    // material seen is then still an XRef and must not be returned as resolved.
    return resolveNested ? nullptr : source;
}

MSTR XRefMaterial::Record::GetSourceFile() {
    const MCHAR* file = m_owner.pblock ? m_owner.pblock->GetStr(SOURCE_FILE, 0) : nullptr;
    return file ? MSTR(file) : MSTR();
}

ClassDesc2& XRefMaterial::classDesc() {
    return describe<XRefMaterial>(u"XRef Material", XREF_MATERIAL_CID, u"xrefMaterial", [](ParamBlockDesc2& b) {
        b.AddParam(MakeParam(SOURCE_FILE, u"srcFileName", TYPE_FILENAME));
        b.AddParam(materialParam(SOURCE, u"sourceMaterial"));
    });
}

// Scripted material extension ----------------------------------------------------------------

MSMtlXtnd::MSMtlXtnd() : CompositeMtl({{DELEGATE, 0, u"Delegate"}}, {}) { classDesc().MakeAutoParamBlocks(this); }

Class_ID MSMtlXtnd::ClassID() { return SCRIPTED_MATERIAL_CID; }

ClassDesc2& MSMtlXtnd::classDesc() {
    return describe<MSMtlXtnd>(u"Scripted Material", SCRIPTED_MATERIAL_CID, u"scriptedMaterial",
                               [](ParamBlockDesc2& b) { b.AddParam(materialParam(DELEGATE, u"delegate")); });
}

void RegisterCompositeMaterialClasses() {
    ClassDirectory& directory = GetClassDirectory();
    // Taking the descriptors here also builds their parameter blocks, so each class is complete
    // before the directory gets it.
    for (ClassDesc* desc : {&BlendMtl::classDesc(), &DoubleSidedMtl::classDesc(), &TopBottomMtl::classDesc(),
                            &ShellMtl::classDesc(), &XRefMaterial::classDesc(), &MSMtlXtnd::classDesc()}) {
        directory.AddClass(desc, MSTR());
    }
}

} // namespace Velmix::Host
