#pragma once
// The sun (VelmixSun): a very distant directional light with a disc of finite angular size. Light
// arrives from the node's +z axis. The object renders nothing itself: it holds the parameters,
// computes the sun's colour (direct, black-body or, in realistic mode, the core sky model's sun
// seen through the atmosphere), adapts blocks saved by older versions once after loading, and
// answers the viewport (gizmo, hit tests, bounding boxes), interactive creation and its rollout.
// The renderer plug-in reads it through Contract::SunSource and the block ids of SunSkyContract.h.
//
// A sun is free (its node marks the point it shines at, the disc drawn targetDistance above it)
// or targeted (its node is the sun itself and looks at a node named after it + ".Target").
//
// Thread rules: everything on the host's user-interface thread; evalSunColor keeps no state
// between calls.

#include "base/geometry/Dir.h"
#include "base/geometry/Rgb.h"
#include "host/objects/Object.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/RenderItems.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/SunSkyContract.h"

#include <array>

namespace Velmix {

struct SunObjectTraits {
    using Base = Host::GenLight;
    using Final = SunObject;
    static ClassDescCommon* classDesc() { return getSunObjectCd(); }
    static Array<TexmapSlot> texmapSlots() { return {}; }
};

class SunObject : public PluginTemplate<SunObjectTraits>, public Contract::SunSource {
public:
    static constexpr int BLOCK_VERSION = 1002;
    /// Samples of the realistic colour for the viewport and the host's colour queries.
    static constexpr int DISPLAY_SAMPLES = 50;

    /// Dialog and controls of the rollout.
    enum Control : int {
        TEMPLATE = 5520,
        IDC_SIZE_EDIT = 5211,
        IDC_SIZE_SPIN = 5212,
        IDC_ON = 5319,
        IDC_SEPARATE_SAMPLING = 5320,
        IDC_VISIBLE_DIRECTLY = 5321,
        IDC_VISIBLE_REFL = 5322,
        IDC_VISIBLE_REFR = 5323,
        IDC_KELVIN_EDIT = 5410,
        IDC_KELVIN_SPIN = 5411,
        IDC_COLOR_DIRECT = 5412,
        IDC_INCLUDE_EXCLUDE = 5413,
        IDC_INTENSITY_EDIT = 5414,
        IDC_INTENSITY_SPIN = 5415,
        IDC_MODE_KELVIN = 5416,
        IDC_MODE_DIRECT = 5417,
        IDC_MODE_REALISTIC = 5418,
        IDC_TEXTURED = 5419,
        IDC_KELVIN_SWATCH = 5684,
        IDC_ADD_ENVIRONMENT = 5821,
        IDC_TARGETED = 16039,
    };

    SunObject();

    // The sun's colour.
    /// Radiance for intensity 1 (direct and Kelvin colours times SUN_RADIANCE_SCALE; realistic:
    /// the sky model's mean disc colour for the direction, never with the ground lit by the sky).
    Rgb evalSunColor(Host::TimeValue t, Host::Texmap* sky, const Dir& direction, Host::Interval& valid,
                     int samples) override;
    /// The display colour: direct or Kelvin colour as set, realistic colour scaled down to the
    /// display range; gamma-corrected when the host corrects gamma.
    Host::Point3 GetRGBColor(Host::TimeValue t, Host::Interval& valid) override;
    void SetRGBColor(Host::TimeValue t, const Host::Point3& colour) override;

    // The host's light queries.
    Host::BOOL GetUseLight() override;
    void SetUseLight(int on) override;
    float GetIntensity(Host::TimeValue t, Host::Interval& valid) override;
    void SetIntensity(Host::TimeValue t, float intensity) override;
    int GetShadow() override { return 1; }
    Host::BOOL GetAffectDiffuse() override { return 1; }
    Host::BOOL GetAffectSpecular() override;
    const Host::MCHAR* GetObjectName() override { return u"VelmixSun"; }
    /// The target distance of the first node of the sun (0 without one).
    float GetTDist(Host::TimeValue t) override;
    /// A free directional light with a circular cross-section too wide to matter.
    int Type() override { return 2; }
    Host::BOOL IsSpot() override { return 0; }
    Host::BOOL IsDir() override { return 1; }
    int GetSpotShape() override { return 1; }
    float GetHotspot(Host::TimeValue) override { return 100000.f; }
    float GetFallsize(Host::TimeValue) override { return 100000.f; }
    Host::BOOL GetOvershoot() override { return 1; }
    /// The ranges of the viewport's state: near 0 to 0, far 1 to 0, both off.
    float GetAtten(Host::TimeValue, int which) override { return which == Host::ATTEN_START ? 1.f : 0.f; }
    /// The sun's own list is its include/exclude parameters: this one never lists a node.
    Host::BOOL Include() override { return 0; }
    /// One empty list shared by all suns, excluding nothing from illumination and shadows.
    Host::ExclList& GetExclusionList() override;
    void SetExclusionList(Host::ExclList&) override {}
    /// The viewport's state: on, display colour and intensity of a directional light.
    Host::RefResult EvalLightState(Host::TimeValue t, Host::Interval& valid, Host::LightState* state) override;

    // Loading: blocks of older versions are adapted once, after the scene has loaded.
    Host::IOResult Load(Host::ILoad* iload) override;
    /// The adaptation of a block saved with version (see the .cpp); public for the loader.
    void postLoadCorrection(int version);

    // The viewport.
    int Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int flags) override;
    int HitTest(Host::TimeValue t, Host::INode* node, int type, int crossing, int flags, Host::IPoint2* p,
                Host::ViewExp* vpt) override;
    void GetLocalBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    void GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    Host::CreateMouseCallBack* GetCreateMouseCallBack() override;
    /// Another sun with its own block of the same values; the nodes of its list are shared.
    Host::Object* ShallowCopy(Host::ChannelMask) override { return Host::CopySharingReferencedTargets(this); }

    /// Creates or removes the target node of each node of the sun (keeping its direction and
    /// distance); the accessor of `targeted` calls it.
    void setTargeted(bool on);

    /// IEmbrixSunInterface and the render-item display for their ids, else the light's answer.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;
    using PluginTemplate::GetInterface;

    Host::ParamDlg* CreateParamDlg(Host::HWND editor, Host::IMtlParams* params) override;
    void BeginEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* prev) override;

    /// The viewport's render items: the gizmo's lines and the target line, each realised anew
    /// with its node's colours at the display time.
    bool UpdatePerNodeItems(const Host::UpdateDisplayContext& context, Host::UpdateNodeContext& node,
                            Host::IRenderItemContainer& target);
    class LinesItem;
    class TargetLineItem;

    /// The gizmo in the node's space, as drawn (disc, rays, star, and the line with its arrow head
    /// for a free sun); empty for a daylight-driven node.
    struct Gizmo {
        std::vector<std::vector<Host::Point3>> closed;
        std::vector<std::array<Host::Point3, 2>> segments;
        /// The targeted sun's line towards its target.
        std::vector<std::array<Host::Point3, 2>> targetLine;
    };
    Gizmo gizmo(Host::TimeValue t, Host::INode* node);
    /// The gizmo colour of the node: selection, freeze, else yellow when on and black when off.
    Host::Point3 gizmoColour(Host::INode* node);

    /// The unit circle: 32 points (cos a, sin a).
    std::array<std::array<float, 2>, 32> circle;

private:
    void drawGizmo(Host::TimeValue t, Host::INode* node, Host::GraphicsWindow& gw, bool pick);
    /// The colour mode at t; obsolete modes 3 and 4 are warned about once and rewritten to 2.
    int colorMode(Host::TimeValue t, Host::Interval& valid);
    bool m_postLoadPending = false;

    class SunInterfaceImpl : public Contract::IEmbrixSunInterface {
    public:
        explicit SunInterfaceImpl(SunObject* sun) : m_sun(sun) {}
        Host::BOOL evalSun(Host::TimeValue t, Host::INode* node, Host::Matrix3& tm, Rgb& color,
                           float& sizeMultiplier) override;

    private:
        SunObject* m_sun;
    };
    SunInterfaceImpl m_sunInterface{this};

    class DisplayImpl : public Host::IObjectDisplay2 {
    public:
        explicit DisplayImpl(SunObject* sun) : m_sun(sun) {}
        bool UpdatePerNodeItems(const Host::UpdateDisplayContext& context, Host::UpdateNodeContext& node,
                                Host::IRenderItemContainer& target) override {
            return m_sun->UpdatePerNodeItems(context, node, target);
        }

    private:
        SunObject* m_sun;
    };
    DisplayImpl m_display{this};
};

/// The daylight system places the node (its transform controller has the daylight's
/// sub-controller).
bool isDaylightDriven(Host::INode* node);
/// The node's target when its transform controller looks at one; else null.
Host::INode* sunTargetOf(Host::INode* node);
/// The distance the sun's node stands from the point it shines at (targeted: from its target;
/// daylight-driven: from the daylight system's centre; else targetDistance).
float getSunTargetDistance(Host::INode* node, Host::TimeValue t);
/// The black body's colour at the temperature, linear sRGB with its largest channel 1 and no
/// negative channel.
Rgb sunKelvinToRgb(float temperature);

} // namespace Velmix
