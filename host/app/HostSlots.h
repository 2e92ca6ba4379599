/*
 * Maps a pair of interface name and virtual slot number to the name of the method that plays that
 * role here, entirely at compile time. The macros build the entries: the checked and call forms
 * pass through Detail::slotMethod, which stops the build when the named method cannot be used,
 * while the pending form stores the name without a check. HostSlotMethod then searches the
 * finished table by exact name and number. Nothing is called through a slot number; the result is
 * text, and there is no state that changes at run time.
 */
#pragma once
// The reviewed table of host operations that the plug-ins' texts name only by their virtual slot
// in the host SDK of release 19000 ("virtual N" / "slot N" of an interface), each mapped to the
// one named method of this layer that plays that role.
//
// Entries marked CHECKED name a method this layer declares: the table does not compile when the
// method is missing. Entries marked PENDING name the method a later stage of the layer declares
// (the settings dialog, interactive rendering, the bitmap pager); until then the
// plug-ins do not call them. Only one host release is built, so slots that the
// texts give for other releases (the network-render query 459 and 464, the module directory 461,
// 466, 467 and 476) are not listed.

#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"
#include "host/materials/MtlBrowserFilter.h"
#include "host/objects/Animatable.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/Viewports.h"

#include <string_view>

namespace Velmix::Host {

// An aggregate without constructors, so that its objects can be compile-time constants. The three
// macros fill it by position, which makes the order of the fields part of their contract:
// exchanging interfaceName and method would still compile, both being character pointers, and
// every lookup would then compare against the wrong text. Both pointers refer to string literals,
// which live as long as the program, so an entry owns nothing and can be copied freely.
struct HostSlot {
    /// The interface as the texts name it ("GetCOREInterface()", "INode", ...).
    const char* interfaceName;
    // Has a meaning only together with interfaceName, because numbers repeat between interfaces:
    // 28 is NumChildren under "Animatable", AddFilter under "material-browser filter manager" and
    // FirstRenderOpening under "geometry-object class interface". It is a search key, compared by
    // HostSlotMethod, and not a position in HOST_SLOTS.
    int slot;
    /// The method of this layer.
    const char* method;
    /// Whether the layer declares it yet.
    bool declared;
};

namespace Detail {
// Turns the result of a requires-expression into the value of HostSlot::declared. An entry whose
// method exists instantiates slotMethod<true>, which returns true; the false case does not
// compile, so a checked entry can never carry declared == false. What is proved is that the name
// can be used: by taking its address in the checked form, or by the sample call in the call form.
// The slot number, the return type and, in the checked form, the parameters are not compared with
// anything, so those need care when an entry is added or a method's signature changes.
template <bool Exists>
constexpr bool slotMethod() {
    // The condition has to depend on the template parameter. That delays it until an entry
    // instantiates the function; a plain false here could be rejected even when every method
    // exists. The text is the same for all entries, so the one concerned is found from the macro
    // use that the compiler reports along with it.
    static_assert(Exists, "a host slot names a method the layer does not declare");
    return true;
}
} // namespace Detail

} // namespace Velmix::Host

// Class::Method must exist (and not be overloaded) for a CHECKED entry.
#define VELMIX_SLOT_CHECKED(name, Class, slot, Method)                                                              \
    ::Velmix::Host::HostSlot {                                                                                      \
        name, slot, #Method, ::Velmix::Host::Detail::slotMethod<requires { &::Velmix::Host::Class::Method; }>()     \
    }
// Overloaded methods are checked by a call instead (valid: an Interval).
#define VELMIX_SLOT_CALL(name, Class, slot, Method, call)                                                           \
    ::Velmix::Host::HostSlot {                                                                                      \
        name, slot, #Method,                                                                                        \
            ::Velmix::Host::Detail::slotMethod<requires(::Velmix::Host::Class & object,                              \
                                                        ::Velmix::Host::Interval & valid) { object.call; }>()        \
    }
// Takes no class argument because there is nothing to check yet: Method is only turned into text,
// so the compiler does not notice a misspelt name. For example, the "IColorManager" entry becomes
// HostSlot{"IColorManager", 33, "GetColor", false}. Declaring the method later does not change the
// flag by itself; the entry must be moved to the checked form, or to the call form if the method
// is overloaded, and given its class. The type is written with its full namespace so that the
// macro expands correctly in any scope.
#define VELMIX_SLOT_PENDING(name, slot, Method) ::Velmix::Host::HostSlot{name, slot, #Method, false}

namespace Velmix::Host {

// Each pair of interface name and slot must stay unique, since a lookup stops at the first match
// and a second entry would never be reached. The order is otherwise free. The quoted name and the
// class are independent: the name is what lookups compare, the class is only where the method is
// checked, as with "IParamBlock2" slot 150, checked on ReferenceTarget. GetFOV shows how the form
// is chosen: the CameraObject entry uses a sample call, the ViewExp entry takes the address. Being
// inline, the table is one object shared by all sources that include it.
inline constexpr HostSlot HOST_SLOTS[] = {
    // The core interface (GetCOREInterface and its revisions 7, 10, 11, 12, 14: one object here).
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 31, GetActiveViewExp),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 35, GetMAXHWnd),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 41, RegisterRedrawViewsCallback),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 42, UnRegisterRedrawViewsCallback),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 43, RegisterSelectFilter),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 44, UnRegisterSelectFilter),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 45, RegisterDisplayFilter),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 46, UnRegisterDisplayFilter),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 49, PutUpViewMenu),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 120, GetSelNode),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 121, GetSelNodeCount),
    VELMIX_SLOT_PENDING("GetCOREInterface()", 178, GetRenderSettingsWindow),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 180, GetTime),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 184, RegisterTimeChangeCallback),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 185, UnRegisterTimeChangeCallback),
    VELMIX_SLOT_CHECKED("GetCOREInterface7()", Interface, 205, GetRootNode),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 209, SelectNodeTab),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 210, ClearNodeSelection),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 239, GetCurFileName),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 240, GetCurFilePath),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 256, SaveToFile),
    VELMIX_SLOT_CHECKED("GetCOREInterface10()", Interface, 275, ProcessEvents),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 316, GetCurrentRenderer),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 317, GetProductionRenderer),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 319, GetRenderer),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 330, GetRendererInUse),
    VELMIX_SLOT_PENDING("GetCOREInterface11()", 337, SetupRendParams),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 340, AbortRender),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 349, GetRendShowVFB),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 357, GetRendFileBI),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 359, GetRendWidth),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 361, GetRendHeight),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 374, GetRendHidden),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 378, GetRendAtmosphere),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 382, GetRendDisplacement),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 417, GetINodeByHandle),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 423, GetEnvironmentMap),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 425, GetUseEnvironmentMap),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 439, NumAtmospheric),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 440, GetAtmospheric),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 445, GetBackGround),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 463, IsNetRenderMode),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 464, Log),
    VELMIX_SLOT_PENDING("GetCOREInterface()", 465, GetDllDir),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 511, RegisterViewWindow),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 512, UnRegisterViewWindow),
    VELMIX_SLOT_PENDING("GetCOREInterface()", 525, RefreshAfterDrop),
    VELMIX_SLOT_CHECKED("GetCOREInterface()", Interface, 550, GetQuietMode),
    VELMIX_SLOT_CHECKED("GetCOREInterface7()", Interface, 575, RenderOptionsChanged),
    VELMIX_SLOT_CHECKED("GetCOREInterface7()", Interface, 667, GetRenderType),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 758, RenderOneFrame),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 792, RegisterDlgWnd),
    VELMIX_SLOT_CHECKED("GetCOREInterface11()", Interface, 793, UnRegisterDlgWnd),
    VELMIX_SLOT_PENDING("GetCOREInterface11()", 814, GetUseActiveViewport),
    VELMIX_SLOT_PENDING("GetCOREInterface14()", 837, GetViewExpByIndex),
    VELMIX_SLOT_PENDING("GetCOREInterface14()", 838, GetRenderViewIndex),

    // Scene nodes (the object of 13.105's messages is a node).
    VELMIX_SLOT_CHECKED("INode", INode, 170, GetName),
    VELMIX_SLOT_CHECKED("INode", INode, 180, GetNodeTM),
    VELMIX_SLOT_CHECKED("INode", INode, 181, EvalWorldState),
    VELMIX_SLOT_CHECKED("INode", INode, 182, GetParentNode),
    VELMIX_SLOT_CHECKED("INode", INode, 185, NumberOfChildren),
    VELMIX_SLOT_CHECKED("INode", INode, 186, GetChildNode),
    VELMIX_SLOT_CHECKED("INode", INode, 262, IsRootNode),
    VELMIX_SLOT_CHECKED("INode", INode, 273, GetObjectRef),
    VELMIX_SLOT_CHECKED("INode", INode, 286, GetMtl),
    VELMIX_SLOT_CHECKED("INode", INode, 321, GetGBufID),
    VELMIX_SLOT_CHECKED("INode", INode, 325, GetHandle),
    VELMIX_SLOT_CHECKED("INode", INode, 330, IsGroupMember),
    VELMIX_SLOT_CHECKED("INode", INode, 331, IsGroupHead),
    VELMIX_SLOT_CHECKED("INode", INode, 332, IsOpenGroupMember),
    VELMIX_SLOT_CHECKED("INode", INode, 333, IsOpenGroupHead),
    VELMIX_SLOT_CHECKED("INode", INode, 347, GetXRefFileName),
    VELMIX_SLOT_CHECKED("INode", INode, 349, GetXRefFileCount),
    VELMIX_SLOT_CHECKED("INode", INode, 357, GetXRefTree),
    VELMIX_SLOT_CHECKED("INode", INode, 360, GetMissingXRefFiles),
    VELMIX_SLOT_CHECKED("INode", INode, 364, IsSceneXRefNode),

    // References and objects.
    VELMIX_SLOT_CHECKED("Animatable", Animatable, 4, SuperClassID),
    VELMIX_SLOT_CHECKED("Animatable", Animatable, 28, NumChildren),
    VELMIX_SLOT_CHECKED("Animatable", Animatable, 31, RenderBegin),
    VELMIX_SLOT_CHECKED("Animatable", Animatable, 32, RenderEnd),
    VELMIX_SLOT_CHECKED("Animatable", Animatable, 103, EnumAuxFiles),
    VELMIX_SLOT_CHECKED("IParamBlock2", ReferenceTarget, 150, NotifyDependents),
    VELMIX_SLOT_CHECKED("ReferenceMaker", ReferenceMaker, 156, IsRealDependency),
    VELMIX_SLOT_CHECKED("IParamBlock2", IParamBlock2, 175, GetDesc),
    VELMIX_SLOT_CHECKED("MtlBase", MtlBase, 175, Update),
    VELMIX_SLOT_CHECKED("Mtl", Mtl, 174, IsMultiMtl),
    VELMIX_SLOT_CHECKED("Mtl", Mtl, 206, NumSubMtls),
    VELMIX_SLOT_CHECKED("Mtl", Mtl, 207, GetSubMtl),
    VELMIX_SLOT_CHECKED("Texmap", Texmap, 203, LoadMapFiles),
    VELMIX_SLOT_CHECKED("IDerivedObject", IDerivedObject, 297, NumModifiers),
    VELMIX_SLOT_CHECKED("IDerivedObject", IDerivedObject, 298, GetObjRef),
    VELMIX_SLOT_CHECKED("IDerivedObject", IDerivedObject, 300, GetModifier),
    VELMIX_SLOT_CHECKED("CameraObject", CameraObject, 297, IsOrtho),
    VELMIX_SLOT_CALL("CameraObject", CameraObject, 299, GetFOV, GetFOV(0)),
    VELMIX_SLOT_CALL("CameraObject", CameraObject, 301, GetTDist, GetTDist(0)),
    VELMIX_SLOT_CALL("CameraObject", CameraObject, 307, GetEnvRange, GetEnvRange(0, 1)),
    VELMIX_SLOT_CHECKED("CameraObject", CameraObject, 311, EvalCameraState),
    VELMIX_SLOT_CALL("IPhysicalCamera", IPhysicalCamera, 339, GetMotionBlurEnabled, GetMotionBlurEnabled(0, valid)),
    VELMIX_SLOT_CALL("IPhysicalCamera", IPhysicalCamera, 340, GetShutterDurationInFrames, GetShutterDurationInFrames(0, valid)),
    VELMIX_SLOT_CALL("IPhysicalCamera", IPhysicalCamera, 341, GetShutterOffsetInFrames, GetShutterOffsetInFrames(0, valid)),

    // Rendering, bitmaps and logs.
    VELMIX_SLOT_CHECKED("RendProgressCallback", RendProgressCallback, 1, SetTitle),
    VELMIX_SLOT_CHECKED("RendProgressCallback", RendProgressCallback, 2, Progress),
    VELMIX_SLOT_CHECKED("LogSys", LogSys, 3, LogEntry),
    VELMIX_SLOT_CHECKED("BitmapManager", BitmapManager, 17, GetDir),
    VELMIX_SLOT_CHECKED("BitmapManager", BitmapManager, 34, Create),
    VELMIX_SLOT_CHECKED("BitmapManager", BitmapManager, 42, SelectFileOutput),
    VELMIX_SLOT_PENDING("bitmap pager", 28, IsPagingOn),
    VELMIX_SLOT_PENDING("bitmap pager", 29, SetPaging),
    VELMIX_SLOT_CHECKED("material-browser filter manager", IMtlBrowserFilter_Manager, 28, AddFilter),
    VELMIX_SLOT_CHECKED("material-browser filter manager", IMtlBrowserFilter_Manager, 29, RemoveFilter),
    VELMIX_SLOT_PENDING("IColorManager", 33, GetColor),
    VELMIX_SLOT_CHECKED("AssetEnumCallback", AssetEnumCallback, 1, RecordAsset),
    VELMIX_SLOT_CHECKED("geometry-object class interface", IRenderStartNotice, 28, FirstRenderOpening),

    // Viewports, render elements and the render dialog.
    VELMIX_SLOT_CHECKED("ViewExp", ViewExp, 18, GetAffineTM),
    VELMIX_SLOT_CHECKED("ViewExp", ViewExp, 20, IsPerspView),
    VELMIX_SLOT_CHECKED("ViewExp", ViewExp, 22, GetFOV),
    VELMIX_SLOT_CHECKED("ViewExp", ViewExp, 23, GetFocalDist),
    VELMIX_SLOT_CHECKED("ViewExp", ViewExp, 36, GetViewCamera),
    VELMIX_SLOT_CHECKED("ViewExp13", ViewExp13, 110, GetZoom),
    VELMIX_SLOT_CHECKED("ViewExp13", ViewExp13, 113, GetRegionRect),
    VELMIX_SLOT_CHECKED("ViewExp13", ViewExp13, 115, GetBlowupRect),
    VELMIX_SLOT_CHECKED("render element", IRenderElement, 181, IsEnabled),
    VELMIX_SLOT_CHECKED("render element", IRenderElement, 183, IsFilterEnabled),
    VELMIX_SLOT_CHECKED("render element", IRenderElement, 188, ElementName),
    VELMIX_SLOT_CHECKED("render element", IRenderElement, 190, GetPBBitmap),
    VELMIX_SLOT_PENDING("render element", 195, GetAdditionalSettings),
    VELMIX_SLOT_CHECKED("bake element", MaxBakeElement, 196, GetOutputSz),
    VELMIX_SLOT_CHECKED("bake element", MaxBakeElement, 198, GetFileName),
    VELMIX_SLOT_PENDING("bake element", 223, GetAdditionalSettings),
    VELMIX_SLOT_CHECKED("render-element manager", IRenderElementMgr, 33, NumRenderElements),
    VELMIX_SLOT_CHECKED("render-element manager", IRenderElementMgr, 34, GetRenderElement),
    VELMIX_SLOT_CHECKED("render-element manager", IRenderElementMgr, 36, GetElementsActive),
    VELMIX_SLOT_CHECKED("render-element manager", IRenderElementMgr, 37, SetDisplayElements),
    VELMIX_SLOT_CHECKED("render-element manager", IRenderElementMgr, 38, GetDisplayElements),
    VELMIX_SLOT_CHECKED("INodeBakeProperties", INodeBakeProperties, 38, GetNumBakeElements),
    VELMIX_SLOT_CHECKED("INodeBakeProperties", INodeBakeProperties, 39, GetBakeElement),
    VELMIX_SLOT_PENDING("render parameters", 10, SelectPage),
    VELMIX_SLOT_PENDING("render parameters", 23, GetTabDialog),
    VELMIX_SLOT_PENDING("custom button", 18, SetType),
    VELMIX_SLOT_PENDING("settings-page interface", 33, GetPage),
    VELMIX_SLOT_PENDING("settings page", 13, GetRolloutWindow),
    VELMIX_SLOT_PENDING("settings page", 18, GetRollouts),
    VELMIX_SLOT_PENDING("settings page", 19, GetRolloutList),
    VELMIX_SLOT_PENDING("settings page", 29, GetRolloutCount),
};

/// The method of an interface's slot; null when the table has no such entry.
constexpr const char* HostSlotMethod(std::string_view interfaceName, int slot) {
    // A linear search from the front, which needs no sorting of the table and can run during
    // constant evaluation, so a lookup with constant arguments can also be used in a
    // static_assert.
    for (const HostSlot& entry : HOST_SLOTS) {
        // Compares the numbers first, so the text is read only for entries with the right slot.
        // The text comparison is by content, exact and case-sensitive, and knows nothing of
        // related interfaces or revisions: slot 120 is found under "GetCOREInterface11()" as
        // GetSelNode, but the same number under "GetCOREInterface()" finds nothing.
        if (entry.slot == slot && interfaceName == entry.interfaceName) {
            // Pending entries are returned like the others: "GetCOREInterface()" with 178 gives
            // "GetRenderSettingsWindow" although its declared flag is false. A caller that must
            // tell the two apart has to read the flag from HOST_SLOTS. The pointer refers to a
            // literal and must not be freed.
            return entry.method;
        }
    }
    // Reached when no entry has both the name and the number, for instance "Mtl" with 175, a
    // number listed only under "IParamBlock2" and "MtlBase". Callers must test for null before
    // making a string or a string_view from the result.
    return nullptr;
}

} // namespace Velmix::Host
