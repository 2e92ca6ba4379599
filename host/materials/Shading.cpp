/*
 * Supplies the out-of-line defaults for shading points, texture maps and the render context. A
 * shading point's render element queries go to its render context and on to the element manager,
 * and a missing link at either step gives a count of 0 or a null element. The environment lookup
 * temporarily changes the context it runs on, so that context must not be shared while it runs.
 */
#include "host/app/RenderElements.h"
#include "host/app/Renderer.h"
#include "host/app/TabDialogs.h"
#include "host/materials/MtlBase.h"
#include "host/materials/ShadeContext.h"

namespace Velmix::Host {

View::~View() = default;

ITabPage::~ITabPage() = default;
ITabDialogPluginTab::~ITabDialogPluginTab() = default;
ITabbedDialog::~ITabbedDialog() = default;

RenderGlobalContext::~RenderGlobalContext() = default;

int RenderGlobalContext::NRenderElements() {
    IRenderElementMgr* manager = GetRenderElementMgr();
    return manager ? manager->NumRenderElements() : 0;
}

IRenderElement* RenderGlobalContext::GetRenderElement(int n) {
    IRenderElementMgr* manager = GetRenderElementMgr();
    ReferenceTarget* element = manager ? manager->GetRenderElement(n) : nullptr;
    // An entry of another superclass also comes back as null, so a caller counting up to
    // NRenderElements must test the result.
    return element && element->SuperClassID() == RENDER_ELEMENT_CLASS_ID ? static_cast<IRenderElement*>(element)
                                                                        : nullptr;
}

ShadeContext::~ShadeContext() = default;

float Texmap::EvalMono(ShadeContext& sc) {
    // Plain average without alpha: (1, 0.5, 0) gives 0.5.
    const AColor c = EvalColor(sc);
    return (c.r + c.g + c.b) / 3.f;
}

BaseInterface* ShadeContext::GetInterface(Interface_ID) { return nullptr; }

AColor ShadeContext::EvalEnvironMap(Texmap* map, Point3 view) {
    if (!map) {
        return AColor(0.f, 0.f, 0.f, 0.f);
    }
    // The map reads its direction from the context, so the old view has to be put back afterwards.
    const Point3 saved = V();
    SetView(view);
    const AColor colour = map->EvalColor(*this);
    SetView(saved);
    return colour;
}

Point3 ShadeContext::VectorToNoScale(const Point3& p, RefFrame frame) { return Normalize(VectorTo(p, frame)); }

Point3 ShadeContext::VectorFromNoScale(const Point3& p, RefFrame frame) { return Normalize(VectorFrom(p, frame)); }

int ShadeContext::NRenderElements() { return globContext ? globContext->NRenderElements() : 0; }

IRenderElement* ShadeContext::GetRenderElement(int n) { return globContext ? globContext->GetRenderElement(n) : nullptr; }

Color ShadeContext::DiffuseIllum() { return Color(); }

} // namespace Velmix::Host
