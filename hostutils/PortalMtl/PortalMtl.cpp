#include "hostutils/PortalMtl/PortalMtl.h"

#include "base/common/Exception.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix {

namespace {

using namespace Host;

constexpr int CLASS_INDEX = 17;

class PortalMtlCd : public ClassDescCommon {
public:
    PortalMtlCd()
        : ClassDescCommon(u"Velmix", Contract::UTILITY_CLASSES[CLASS_INDEX].internalName,
                          Contract::UTILITY_CLASSES[CLASS_INDEX].superClass, Contract::UTILITY_CLASSES[CLASS_INDEX].id) {}
    void* Create(BOOL) override { return static_cast<Animatable*>(new PortalMtl()); }
};

PortalMtlCd g_portalMtlCd;

struct PortalMtlBlock {
    ParamBlockDesc2 desc{0, u"VelmixPortalMtlPb", u"Portal mtl paramblock", &g_portalMtlCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, PortalMtl::BLOCK_VERSION, 0};
    PortalMtlBlock() { desc.AddRollout(ParamRollout{0, PortalMtl::TEMPLATE, u"Velmix Portal Material", 0, 0, nullptr}); }
};

PortalMtlBlock g_block;

void registerTemplate() {
    DialogTemplate t;
    t.id = PortalMtl::TEMPLATE;
    t.width = 220;
    t.height = 84;
    t.title = u"Velmix Portal Material";
    t.controls.push_back(MakeDialogControl(0, WC_BUTTON, u"Environment portal material", 4, 2, 212, 78, BS_GROUPBOX));
    t.controls.push_back(MakeDialogControl(
        0, WC_STATIC,
        u"NOTE: Portal materials work differently in Velmix than in other renderers. You don't have to cover all "
        u"openings, and they work with scenes that have both interior and exterior visible.",
        10, 14, 200, 30));
    t.controls.push_back(MakeDialogControl(
        0, WC_STATIC,
        u"The only restriction is that you should never have 2 portal polygons immediately behind each other (e.g. "
        u"you should always apply the material only to single planes, not boxes)",
        10, 46, 200, 30));
    RegisterDialogTemplate(utilitiesModule(), t);
}

} // namespace

ClassDescCommon* getPortalMtlCd() { return &g_portalMtlCd; }

ParamDlg* PortalMtl::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<PortalMtlTraits>::CreateParamDlg(editor, params);
}

void PortalMtl::SetAmbient(Color, TimeValue) { VELMIX_STOP(); }
void PortalMtl::SetSpecular(Color, TimeValue) { VELMIX_STOP(); }
void PortalMtl::SetShininess(float, TimeValue) { VELMIX_STOP(); }

} // namespace Velmix
