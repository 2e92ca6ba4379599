/*
 * Registers the portal material with the host and supplies its rollout, which holds notes for the
 * user and no parameters. The parameter block points to the class descriptor and names the dialog
 * template by its id. The template is registered each time an editor asks for the rollout, just
 * before the base class builds the dialog.
 */
#include "hostutils/PortalMtl/PortalMtl.h"

#include "base/common/Exception.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"
#include "hostutils/PluginTemplate/DialogRows.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix {

namespace {

using namespace Host;

constexpr int CLASS_INDEX = 17;

// Name, superclass and id come from the same row of the contract table, so they cannot drift
// apart.
class PortalMtlCd : public ClassDescCommon {
public:
    PortalMtlCd()
        : ClassDescCommon(u"Velmix", Contract::UTILITY_CLASSES[CLASS_INDEX].internalName,
                          Contract::UTILITY_CLASSES[CLASS_INDEX].superClass, Contract::UTILITY_CLASSES[CLASS_INDEX].id) {}
    // The cast comes before the type is lost: a void pointer cannot be adjusted between base
    // classes later, so it has to hold the Animatable address already.
    void* Create(BOOL) override { return static_cast<Animatable*>(new PortalMtl()); }
};

PortalMtlCd g_portalMtlCd;

struct PortalMtlBlock {
    ParamBlockDesc2 desc{0, u"VelmixPortalMtlPb", u"Portal mtl paramblock", &g_portalMtlCd,
                         P_AUTO_CONSTRUCT | P_AUTO_UI | P_VERSION, PortalMtl::BLOCK_VERSION, 0};
    PortalMtlBlock() { desc.AddRollout(ParamRollout{0, PortalMtl::TEMPLATE, u"Velmix Portal Material", 0, 0, nullptr}); }
};

// Must stay below g_portalMtlCd, because objects in one source file are constructed in the order
// of their definitions.
PortalMtlBlock g_block;

void registerTemplate() {
    DialogTemplate t;
    t.id = PortalMtl::TEMPLATE;
    t.width = 220;
    t.title = u"Velmix Portal Material";
    using namespace DialogRows;
    LayOut(t, {group(u"Environment portal material",
                     {line({label(u"NOTE: Portal materials work differently in Velmix than in other renderers. You "
                                  u"don't have to cover all openings, and they work with scenes that have both "
                                  u"interior and exterior visible.",
                                  0, 30)}),
                      line({label(u"The only restriction is that you should never have 2 portal polygons "
                                  u"immediately behind each other (e.g. you should always apply the material only to "
                                  u"single planes, not boxes)",
                                  0, 30)})})});
    RegisterDialogTemplate(utilitiesModule(), t);
}

} // namespace

ClassDescCommon* getPortalMtlCd() { return &g_portalMtlCd; }

ParamDlg* PortalMtl::CreateParamDlg(HWND editor, IMtlParams* params) {
    registerTemplate();
    return TexmapTemplate<PortalMtlTraits>::CreateParamDlg(editor, params);
}

// These three setters stop, whereas SetDiffuse in the class accepts a colour and ignores it.
void PortalMtl::SetAmbient(Color, TimeValue) { VELMIX_STOP(); }
void PortalMtl::SetSpecular(Color, TimeValue) { VELMIX_STOP(); }
void PortalMtl::SetShininess(float, TimeValue) { VELMIX_STOP(); }

} // namespace Velmix
