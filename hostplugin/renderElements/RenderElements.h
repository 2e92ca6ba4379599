#pragma once
// The framework of the renderer's render and bake elements. Every element is a host object with
// one parameter block (the common rows below, then its own) that, when a frame starts, describes
// itself to the core in one RenderElementData record; the core makes the element from it. A few
// elements put a map of their own into the record (ElementMap), which the core's workers
// evaluate while rendering.
//
// - RenderElementClassDescBase / RenderElementClassDesc<T, isBake>: the class descriptor of one
//   element class (Class_ID, class name, the core's type name).
// - GenericRenderElement<Base>: the element base over the host's MaxRenderElement (render
//   elements) or MaxBakeElement10 (bake elements); the host's element state lives in the block.
// - ElementBlock: builds one class's block descriptor with the common rows.
// - ElementMap: the shape of the elements' own maps.
// - The class lists: renderElementClassDesc (RenderElementCatalogue.cpp) and
//   bakeElementClassDesc (BakeElements.cpp).
//
// Thread rules: descriptors are built at module load; elements and getAdditionalSettings run on
// the user-interface thread; element maps are evaluated by render threads concurrently and only
// read data fixed when they were made.

#include "base/common/String.h"
#include "core/api/Map.h"
#include "host/app/RenderElements.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/ParamBlock2.h"

#include <memory>

namespace Velmix {

class RenderParams;
struct RenderElementData;

/// Parameter ids of the rows every element has (there is no 104).
enum CommonElementParam : Host::ParamID {
    ELEMENT_ENABLED = 100,
    ELEMENT_FILTER = 101,
    ELEMENT_NAME = 102,
    ELEMENT_BITMAP = 103,
    ELEMENT_SHADOWS = 105,
    ELEMENT_APPLY_ATMOSPHERE = 106,
};

/// Index of a shading component in the component switches, the raw component and the source
/// colour (which adds opacity). The core's component switches use the same order, the indirect
/// four after the direct four.
enum ComponentIndex : int {
    COMPONENT_DIFFUSE = 0,
    COMPONENT_TRANSLUCENCY = 1,
    COMPONENT_REFLECTION = 2,
    COMPONENT_REFRACTION = 3,
    COMPONENT_OPACITY = 4,
};

/// The host's superclass ids of the two families.
constexpr Host::SClass_ID RENDER_ELEMENT_SUPERCLASS = 0x1150;
constexpr Host::SClass_ID BAKE_ELEMENT_SUPERCLASS = 0x1151;
/// The interface id every element answers with itself (GetInterface(ULONG)); bake elements also
/// answer the three BAKE_ELEMENT_INTERFACES.
constexpr Host::ULONG ELEMENT_INTERFACE = 0xeffeeffe;
constexpr Host::ULONG BAKE_ELEMENT_INTERFACES[] = {0xeffeefff, 0x3b6566df, 0x1f2203c5};

/// The class descriptor of one element class: public, in the "Velmix" category, with the class
/// name also as internal (scripting) name and default element name.
class RenderElementClassDescBase : public Host::ClassDesc2 {
public:
    /// coreTypeName: the core's name of the element (the render job lower-cases it); empty for
    /// bake elements that make no core element of their own.
    RenderElementClassDescBase(Host::Class_ID id, const char16_t* className, const char16_t* coreTypeName,
                               bool isBake);

    int IsPublic() override { return 1; }
    int BeginCreate(void*) override { return 0; }
    int EndCreate(void*) override { return 0; }
    virtual Host::BOOL OkToCreate() { return 1; }
    const Host::MCHAR* ClassName() override { return m_className.c_str(); }
    Host::SClass_ID SuperClassID() override { return m_isBake ? BAKE_ELEMENT_SUPERCLASS : RENDER_ELEMENT_SUPERCLASS; }
    Host::Class_ID ClassID() override { return m_id; }
    const Host::MCHAR* Category() override { return u"Velmix"; }
    const Host::MCHAR* InternalName() override { return m_className.c_str(); }
    Host::HINSTANCE HInstance() override;

    const String& coreTypeName() const { return m_coreTypeName; }
    bool isBake() const { return m_isBake; }

private:
    Host::Class_ID m_id;
    Host::MSTR m_className;
    String m_coreTypeName;
    bool m_isBake;
};

/// The descriptor of element class T (constructed from the descriptor); isBake picks the
/// superclass.
template <typename T, bool IsBake>
class RenderElementClassDesc : public RenderElementClassDescBase {
public:
    RenderElementClassDesc(Host::Class_ID id, const char16_t* className, const char16_t* coreTypeName)
        : RenderElementClassDescBase(id, className, coreTypeName, IsBake) {}
    void* Create(Host::BOOL = 0) override { return static_cast<Host::Animatable*>(new T(this)); }
};

/// One class's parameter-block descriptor: block id 0, the given names, flags 514 (auto-construct,
/// version) or 518 with a rollout (auto-UI as well), version 1983712, reference 0, and the
/// common rows. Add the class's own rows with block().AddParam after construction.
class ElementBlock {
public:
    static constexpr int VERSION = 1983712;
    static constexpr int FLAGS = Host::P_AUTO_CONSTRUCT | Host::P_VERSION;
    static constexpr int FLAGS_WITH_ROLLOUT = FLAGS | Host::P_AUTO_UI;

    struct Rollout {
        int dialog = 0;
        const char16_t* title = u"";
        Host::ParamMap2UserDlgProc* procedure = nullptr;
    };

    /// Without a rollout.
    ElementBlock(RenderElementClassDescBase& desc, const char16_t* internalName, const char16_t* localName);
    ElementBlock(RenderElementClassDescBase& desc, const char16_t* internalName, const char16_t* localName,
                 const Rollout& rollout);
    Host::ParamBlockDesc2& block() { return *m_block; }

private:
    std::unique_ptr<Host::ParamBlockDesc2> m_block;
};

/// The base of every element of the renderer: Base is Host::MaxRenderElement or
/// Host::MaxBakeElement10. Its one reference (and sub-animatable "Pblock") is the parameter block;
/// enabled, filter, name, bitmap, shadows and atmosphere are rows of it (read and written at
/// time 0).
template <typename Base>
class GenericRenderElement : public Base {
public:
    /// Builds the block from the descriptor and names the element after its class.
    explicit GenericRenderElement(RenderElementClassDescBase* desc);
    ~GenericRenderElement() override;

    /// Fills the element's own fields of the record the render job made (type name, instance
    /// name and antialiasing already set); an element may clear typeName to make no core
    /// element. Nothing here.
    virtual void getAdditionalSettings(const RenderParams& params, RenderElementData& data);

    RenderElementClassDescBase* classDesc() const { return m_desc; }
    Host::IParamBlock2* paramBlock() const { return m_block; }
    /// Copied from the core element the render job made for this element; 0 until then.
    int colorMapped() const { return m_colorMapped; }
    void setColorMapped(int colorMapped) { m_colorMapped = colorMapped; }

    // The host's element state.
    void SetEnabled(Host::BOOL enabled) override;
    Host::BOOL IsEnabled() const override;
    void SetFilterEnabled(Host::BOOL filter) override;
    Host::BOOL IsFilterEnabled() const override;
    Host::BOOL BlendOnMultipass() const override { return 1; }
    Host::BOOL AtmosphereApplied() const override;
    Host::BOOL ShadowsApplied() const override;
    void SetElementName(const Host::MCHAR* name) override;
    const Host::MCHAR* ElementName() const override;
    void SetPBBitmap(Host::PBBitmap*& output) const override;
    void GetPBBitmap(Host::PBBitmap*& output) const override;
    /// The class descriptor's automatic rollouts in the render dialog's element rollup.
    Host::ParamDlg* CreateParamDialog(Host::IRendParams* ip) override;

    void* GetInterface(Host::ULONG id) override;
    using Base::GetInterface;
    /// Stores the element name as the effect's name too.
    Host::IOResult Save(Host::ISave* isave) override;
    Host::IOResult Load(Host::ILoad* iload) override;
    Host::MSTR GetName() override;
    void GetClassName(Host::MSTR& name) override;
    Host::Class_ID ClassID() override;
    Host::SClass_ID SuperClassID() override;

    int NumRefs() override { return 1; }
    Host::RefTargetHandle GetReference(int i) override;
    void SetReference(int i, Host::RefTargetHandle target) override;
    int NumSubs() override { return 1; }
    Host::Animatable* SubAnim(int i) override;
    Host::MSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 1; }
    Host::IParamBlock2* GetParamBlock(int i) override;
    Host::IParamBlock2* GetParamBlockByID(Host::BlockID id) override;
    /// A new element of the class with the remap's clone of the block.
    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override;

protected:
    Host::IParamBlock2* m_block = nullptr;

private:
    RenderElementClassDescBase* m_desc;
    int m_colorMapped = 0;
};

extern template class GenericRenderElement<Host::MaxRenderElement>;
extern template class GenericRenderElement<Host::MaxBakeElement10>;

/// The renderer's render elements, as the render job looks for them.
using VelmixRenderElement = GenericRenderElement<Host::MaxRenderElement>;
using VelmixBakeElement = GenericRenderElement<Host::MaxBakeElement10>;

/// The shape of the elements' own maps: elementColor gives the colour at a point (it decides
/// itself about points that are not surface hits: isSurfaceHit helps); the alpha is always 1.
/// Not a scalar or bump map (both throw the STOP exception); not exported unless a map says so.
class ElementMap : public Abstract::Map {
public:
    explicit ElementMap(const char16_t* name) : m_name(name) {}
    Rgb evalColor(const IShadeContext& ctx, void* cache, float& alpha) const final;
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const final;
    Dir evalBump(const IShadeContext& ctx, void* cache) const final;
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override;
    String getName() const override { return String(m_name); }

    /// Whether the point is a surface hit (hit kind 38).
    static bool isSurfaceHit(const IShadeContext& ctx);

protected:
    virtual Rgb elementColor(const IShadeContext& ctx) const = 0;

private:
    const char16_t* m_name;
};

/// The render-element classes in class-list order: 28, or 30 in a development environment.
int renderElementClassCount();
/// Index 0 to 29 (the last two listed only in a development environment); any other index
/// throws the STOP exception.
Host::ClassDesc* renderElementClassDesc(int index);
/// 9.
int bakeElementClassCount();
/// Index 0 to 8; any other index throws the STOP exception.
Host::ClassDesc* bakeElementClassDesc(int index);
/// Whether a render-element class id is one of the renderer's.
bool isCatalogueElement(Host::Class_ID id);
/// Whether the object is one of the renderer's render elements (the render job's test).
VelmixRenderElement* asVelmixRenderElement(Host::ReferenceTarget* target);
/// Whether the object is one of the renderer's bake elements.
VelmixBakeElement* asVelmixBakeElement(Host::ReferenceTarget* target);

} // namespace Velmix
