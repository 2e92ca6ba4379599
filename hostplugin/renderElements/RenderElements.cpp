#include "hostplugin/renderElements/RenderElements.h"

#include "base/common/Exception.h"
#include "core/api/IShadeContext.h"
#include "host/app/PluginApi.h"
#include "host/objects/BlockClass.h"
#include "host/ui/ParamMap2.h"

namespace Velmix {

namespace {

/// A name for the default of the element-name row until the constructor sets the class name.
constexpr const char16_t* PLACEHOLDER_NAME = u"VelmixRenderElement";

void addCommonRows(Host::ParamBlockDesc2& block) {
    using namespace Host;
    PB2Value name;
    name.s = PLACEHOLDER_NAME;
    const struct {
        ParamID id;
        const char16_t* name;
        int type;
        PB2Value def;
        const char16_t* local;
    } rows[] = {
        {ELEMENT_ENABLED, u"enabled", TYPE_BOOL, IntValue(1), u"enabled"},
        {ELEMENT_FILTER, u"filter", TYPE_BOOL, IntValue(1), u"filter"},
        {ELEMENT_NAME, u"elementName", TYPE_STRING, name, u"name"},
        {ELEMENT_BITMAP, u"bitmap", TYPE_REFTARG, PB2Value(), u"bitmap"},
        {ELEMENT_SHADOWS, u"shadows", TYPE_BOOL, IntValue(1), u"shadows"},
        {ELEMENT_APPLY_ATMOSPHERE, u"applyAtmosphere", TYPE_BOOL, IntValue(0), u"applyAtmosphere"},
    };
    for (const auto& row : rows) {
        ParamDef def = MakeParam(row.id, row.name, row.type, row.def, P_ANIMATABLE);
        def.local_name = row.local;
        block.AddParam(def);
    }
}

} // namespace

RenderElementClassDescBase::RenderElementClassDescBase(Host::Class_ID id, const char16_t* className,
                                                       const char16_t* coreTypeName, bool isBake)
    : m_id(id), m_className(className ? className : u""), m_coreTypeName(coreTypeName ? coreTypeName : u""),
      m_isBake(isBake) {}

Host::HINSTANCE RenderElementClassDescBase::HInstance() {
    static const Host::HINSTANCE module = Host::ModuleOfAddress(&module);
    return module;
}

ElementBlock::ElementBlock(RenderElementClassDescBase& desc, const char16_t* internalName, const char16_t* localName)
    : m_block(std::make_unique<Host::ParamBlockDesc2>(0, internalName, localName ? localName : u"", &desc, FLAGS,
                                                      VERSION, 0)) {
    addCommonRows(*m_block);
}

ElementBlock::ElementBlock(RenderElementClassDescBase& desc, const char16_t* internalName, const char16_t* localName,
                           const Rollout& rollout)
    : m_block(std::make_unique<Host::ParamBlockDesc2>(0, internalName, localName ? localName : u"", &desc,
                                                      FLAGS_WITH_ROLLOUT, VERSION, 0)) {
    Host::ParamRollout page;
    page.dialogTemplate = rollout.dialog;
    page.title = rollout.title;
    page.procedure = rollout.procedure;
    m_block->AddRollout(page);
    addCommonRows(*m_block);
}

template <typename Base>
GenericRenderElement<Base>::GenericRenderElement(RenderElementClassDescBase* desc) : m_desc(desc) {
    m_desc->MakeAutoParamBlocks(this);
    if (m_block) {
        m_block->SetValue(ELEMENT_NAME, 0, m_desc->ClassName());
    }
}

template <typename Base>
GenericRenderElement<Base>::~GenericRenderElement() = default;

template <typename Base>
Host::ParamDlg* GenericRenderElement<Base>::CreateParamDialog(Host::IRendParams* ip) {
    return m_desc->CreateParamDialogs(ip, this);
}

template <typename Base>
void GenericRenderElement<Base>::getAdditionalSettings(const RenderParams&, RenderElementData&) {}

template <typename Base>
void GenericRenderElement<Base>::SetEnabled(Host::BOOL enabled) {
    m_block->SetValue(ELEMENT_ENABLED, 0, enabled ? 1 : 0);
}

template <typename Base>
Host::BOOL GenericRenderElement<Base>::IsEnabled() const {
    return m_block->GetInt(ELEMENT_ENABLED) != 0;
}

template <typename Base>
void GenericRenderElement<Base>::SetFilterEnabled(Host::BOOL filter) {
    m_block->SetValue(ELEMENT_FILTER, 0, filter ? 1 : 0);
}

template <typename Base>
Host::BOOL GenericRenderElement<Base>::IsFilterEnabled() const {
    return m_block->GetInt(ELEMENT_FILTER) != 0;
}

template <typename Base>
Host::BOOL GenericRenderElement<Base>::AtmosphereApplied() const {
    return m_block->GetInt(ELEMENT_APPLY_ATMOSPHERE) != 0;
}

template <typename Base>
Host::BOOL GenericRenderElement<Base>::ShadowsApplied() const {
    return m_block->GetInt(ELEMENT_SHADOWS) != 0;
}

template <typename Base>
void GenericRenderElement<Base>::SetElementName(const Host::MCHAR* name) {
    m_block->SetValue(ELEMENT_NAME, 0, name ? name : u"");
}

template <typename Base>
const Host::MCHAR* GenericRenderElement<Base>::ElementName() const {
    const Host::MCHAR* name = m_block->GetStr(ELEMENT_NAME);
    return name ? name : u"";
}

template <typename Base>
void GenericRenderElement<Base>::SetPBBitmap(Host::PBBitmap*& output) const {
    // The block's bitmap row holds no host bitmap object in this layer: the host's element keeps
    // the output while it renders.
    Base::SetPBBitmap(output);
}

template <typename Base>
void GenericRenderElement<Base>::GetPBBitmap(Host::PBBitmap*& output) const {
    Base::GetPBBitmap(output);
}

template <typename Base>
void* GenericRenderElement<Base>::GetInterface(Host::ULONG id) {
    if (id == ELEMENT_INTERFACE) {
        return this;
    }
    if (m_desc->isBake()) {
        for (Host::ULONG bakeId : BAKE_ELEMENT_INTERFACES) {
            if (id == bakeId) {
                return this;
            }
        }
    }
    return Base::GetInterface(id);
}

template <typename Base>
Host::IOResult GenericRenderElement<Base>::Save(Host::ISave* isave) {
    this->SetFxName(ElementName());
    return Base::Save(isave);
}

template <typename Base>
Host::IOResult GenericRenderElement<Base>::Load(Host::ILoad* iload) {
    return Base::Load(iload);
}

template <typename Base>
Host::MSTR GenericRenderElement<Base>::GetName() {
    return m_desc->ClassName();
}

template <typename Base>
void GenericRenderElement<Base>::GetClassName(Host::MSTR& name) {
    name = m_desc->ClassName();
}

template <typename Base>
Host::Class_ID GenericRenderElement<Base>::ClassID() {
    return m_desc->ClassID();
}

template <typename Base>
Host::SClass_ID GenericRenderElement<Base>::SuperClassID() {
    return m_desc->SuperClassID();
}

template <typename Base>
Host::RefTargetHandle GenericRenderElement<Base>::GetReference(int i) {
    return i == 0 ? m_block : nullptr;
}

template <typename Base>
void GenericRenderElement<Base>::SetReference(int i, Host::RefTargetHandle target) {
    if (i == 0) {
        m_block = static_cast<Host::IParamBlock2*>(Host::TargetOfKind(target, Host::PARAMETER_BLOCK2_CLASS_ID));
    }
}

template <typename Base>
Host::Animatable* GenericRenderElement<Base>::SubAnim(int i) {
    return i == 0 ? m_block : nullptr;
}

template <typename Base>
Host::MSTR GenericRenderElement<Base>::SubAnimName(int i) {
    return i == 0 ? Host::MSTR(u"Pblock") : Host::MSTR();
}

template <typename Base>
Host::IParamBlock2* GenericRenderElement<Base>::GetParamBlock(int i) {
    return i == 0 ? m_block : nullptr;
}

template <typename Base>
Host::IParamBlock2* GenericRenderElement<Base>::GetParamBlockByID(Host::BlockID id) {
    return m_block && m_block->ID() == id ? m_block : nullptr;
}

template <typename Base>
Host::ReferenceTarget* GenericRenderElement<Base>::Clone(Host::RemapDir& remap) {
    auto* copy = static_cast<GenericRenderElement<Base>*>(static_cast<Host::Animatable*>(m_desc->Create(0)));
    for (int i = 0; i < NumRefs(); ++i) {
        copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    }
    this->BaseClone(this, copy, remap);
    return copy;
}

template class GenericRenderElement<Host::MaxRenderElement>;
template class GenericRenderElement<Host::MaxBakeElement10>;

VelmixRenderElement* asVelmixRenderElement(Host::ReferenceTarget* target) {
    return dynamic_cast<VelmixRenderElement*>(target);
}

VelmixBakeElement* asVelmixBakeElement(Host::ReferenceTarget* target) {
    return dynamic_cast<VelmixBakeElement*>(target);
}

Rgb ElementMap::evalColor(const IShadeContext& ctx, void*, float& alpha) const {
    alpha = 1.f;
    return elementColor(ctx);
}

float ElementMap::evalMono(const IShadeContext&, void*, float&) const {
    VELMIX_STOP();
}

Dir ElementMap::evalBump(const IShadeContext&, void*) const {
    VELMIX_STOP();
}

bool ElementMap::exportXml(IResourceManager&, XmlWriterNode&) const { return false; }

bool ElementMap::isSurfaceHit(const IShadeContext& ctx) { return ctx.getHitKind() == IShadeContext::HIT_KIND_SURFACE; }

} // namespace Velmix
