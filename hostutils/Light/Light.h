#pragma once
// The product's area light (VelmixLight): a sphere, rectangle, disk or cylinder that emits from
// its surface, with its colour in three modes, its intensity in four units, an optional IES
// profile and its visibility switches, all in one parameter block that the renderer plug-in
// reads by id (hostutils/contract/LightEmission.h holds the emission both plug-ins compute). The light
// draws its shape, a gizmo of where its light goes (direction lines, or the web of its IES
// profile) into the viewports and is created by mouse in the command panel.
//
// Thread rules: the host's user-interface thread; the renderer plug-in reads the block and the
// shape mesh on the host's main thread while it translates (calls for one light never overlap).

#include "host/ui/CommandPanel.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/RenderItems.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/LightEmission.h"

#include <memory>
#include <vector>

namespace Velmix {

class Light;

struct LightTraits {
    using Base = Host::GenLight;
    using Final = Light;
    static ClassDescCommon* classDesc() { return getLightCd(); }
    static Array<TexmapSlot> texmapSlots();
};

/// The light's interface for other plug-ins.
using Contract::IEmbrixLightInterface;

namespace Abstract {

/// One shape of the light: its mesh (rebuilt when the sizes change), the gizmo's direction lines,
/// its bounds and its mouse creation.
class LightType {
public:
    explicit LightType(Light* light) : m_light(light) {}
    virtual ~LightType() = default;
    /// The mesh for the parameters at t.
    virtual Host::Mesh& getMesh(Host::TimeValue t) = 0;
    /// Start and end points in turn, one pair per line (scale: the gizmo size).
    virtual std::vector<Host::Point3> getDirectionLines(Host::TimeValue t, float scale) = 0;
    /// Local bounds of the cached size.
    virtual Host::Box3 getBounds() const = 0;
    virtual Host::CreateMouseCallBack* getCreateCallback() = 0;
    virtual int shape() const = 0;

protected:
    /// The length of the direction lines at t for the gizmo scale.
    float lineLength(Host::TimeValue t, float scale) const;

    Light* m_light;
    Host::Mesh m_mesh;
};

} // namespace Abstract

class Light : public PluginTemplate<LightTraits> {
public:
    using Param = LightEmission::Param;
    /// Block version of this build.
    static constexpr int BLOCK_VERSION = 1983712;

    /// Rollout templates and control ids.
    enum Control : int {
        MAIN_TEMPLATE = 5500,
        IES_TEMPLATE = 5501,
        IDC_GIZMO_EDIT = 5140,
        IDC_GIZMO_SPIN = 5141,
        IDC_IES_FILE = 5142,
        IDC_IES_ON = 5143,
        IDC_IES_INFO = 5139,
        IDC_OCCLUDE = 5156,
        IDC_ON = 5163,
        IDC_TARGETED = 5176,
        IDC_VISIBLE_DIRECTLY = 5179,
        IDC_VISIBLE_REFL = 5181,
        IDC_VISIBLE_REFR = 5183,
        IDC_COLOR = 5198,
        IDC_KELVIN_SWATCH = 5199,
        IDC_EXCLUDE = 5200,
        IDC_INTENSITY_EDIT = 5201,
        IDC_INTENSITY_SPIN = 5202,
        IDC_DIRECTIONALITY_EDIT = 5203,
        IDC_DIRECTIONALITY_SPIN = 5204,
        IDC_HEIGHT_EDIT = 5205,
        IDC_HEIGHT_SPIN = 5206,
        IDC_WIDTH_EDIT = 5207,
        IDC_WIDTH_SPIN = 5208,
        IDC_SEGMENTS_EDIT = 5209,
        IDC_SEGMENTS_SPIN = 5210,
        IDC_SHAPE = 5213,
        IDC_UNITS = 5214,
        IDC_MODE_KELVIN = 5215,
        IDC_MODE_TEXMAP = 5216,
        IDC_MODE_DIRECT = 5217,
        IDC_KELVIN_EDIT = 5075,
        IDC_KELVIN_SPIN = 5076,
        IDC_IES_SHARP = 5335,
        IDC_TEXMAP = 5669,
        IDC_SHADOWCATCHER = 5712,
        IDC_TWOSIDED = 5819,
        IDC_WIREFRAME = 5864,
    };

    Light();
    ~Light() override;

    // Host object.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;
    using PluginTemplate<LightTraits>::GetInterface;
    const Host::MCHAR* GetObjectName() override { return u"VelmixLight"; }
    Host::CreateMouseCallBack* GetCreateMouseCallBack() override;
    void GetLocalBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    void GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    Host::Box3 GetBoundingBox(Host::TimeValue t) override;
    int Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int flags) override;
    int HitTest(Host::TimeValue t, Host::INode* node, int type, int crossing, int flags, Host::IPoint2* p,
                Host::ViewExp* vpt) override;
    Host::RefResult NotifyRefChanged(const Host::Interval& interval, Host::RefTargetHandle target,
                                     Host::PartID& part, Host::RefMessage message, Host::BOOL propagate) override;
    void Reset() override;
    void BeginEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* prev) override;
    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override;
    /// Another light with its own block of the same values; what the block holds (maps, the
    /// nodes of its list) is shared.
    Host::Object* ShallowCopy(Host::ChannelMask) override { return Host::CopySharingReferencedTargets(this); }
    Host::IOResult Load(Host::ILoad* iload) override;
    /// Reports the IES file.
    void EnumAuxFiles(Host::AssetEnumCallback& callback, Host::DWORD flags) override;

    // Host light.
    Host::BOOL GetUseLight() override;
    void SetUseLight(int on) override;
    int GetShadow() override { return 1; }
    int GetUseGlobal() override { return 1; }
    /// Lights the specular part in the viewport as far as it shows in reflections.
    Host::BOOL GetAffectSpecular() override { return pblock && pblock->GetInt(LightEmission::VISIBLE_REFL, 0) ? 1 : 0; }
    /// The display colour (black-body colour in Kelvin mode).
    Host::Point3 GetRGBColor(Host::TimeValue t, Host::Interval& valid) override;
    /// The viewport intensity (the renderer takes the emission instead).
    float GetIntensity(Host::TimeValue t, Host::Interval& valid) override;
    /// Host light type: spot for rectangle and disk, omni for sphere and cylinder.
    int Type() override;
    Host::BOOL IsSpot() override { return 1; }
    Host::BOOL IsDir() override { return 0; }
    /// Rectangular for the rectangle shape, circular for the others.
    int GetSpotShape() override;
    float GetHotspot(Host::TimeValue) override { return 0.5f; }
    /// 18 + 144 (1 - directionality).
    float GetFallsize(Host::TimeValue t) override;
    float GetTDist(Host::TimeValue) override { return 100.f; }
    Host::BOOL GetOvershoot() override { return 0; }
    void SetRGBColor(Host::TimeValue t, const Host::Point3& colour) override;
    /// In the light's own units.
    void SetIntensity(Host::TimeValue t, float intensity) override;
    /// The ranges of the viewport's state: near 0 to 100, far 100 to 200, both off.
    float GetAtten(Host::TimeValue t, int which) override;
    int GetShadowType() override { return 1; }
    /// The light's own list is its exclude-list parameters: this one never lists a node.
    Host::BOOL Include() override { return 0; }
    /// One empty list shared by all lights, excluding nothing from illumination and shadows.
    Host::ExclList& GetExclusionList() override;
    void SetExclusionList(Host::ExclList&) override {}
    /// The viewport's state: display colour, viewport intensity, the spot's cone and shape.
    Host::RefResult EvalLightState(Host::TimeValue t, Host::Interval& valid, Host::LightState* state) override;

    // Shared routines.
    /// The area of the shape mesh at t under the node transform's axes (square system units);
    /// remembered with the units at t.
    float computeEmitterArea(Host::TimeValue t, const Host::Matrix3& axes);
    float emitterArea() const { return m_area; }
    Host::Mesh& shapeMesh(Host::TimeValue t);
    Abstract::LightType& shapeObject();
    /// Whether the light is large enough to be drawn and rendered at t.
    bool hasSize(Host::TimeValue t);

    // IES state.
    /// Loads the profile when a load is pending and updates the label and info texts.
    void refreshIes();
    const SharedPtr<Abstract::DirectionDistribution>& iesProfile() const { return m_ies; }
    const String& iesLabel() const { return m_iesLabel; }
    const String& iesInfo() const { return m_iesInfo; }
    bool iesReloadPending() const { return m_iesReload; }

    // Viewport.
    /// The gizmo: direction lines as segments, or the IES web as polylines.
    struct Gizmo {
        std::vector<std::vector<Host::Point3>> polylines;
        std::vector<bool> closed;
        std::vector<Host::Point3> segments;
    };
    Gizmo buildGizmo(Host::TimeValue t);
    const Host::Box3& gizmoBounds() const { return m_gizmoBounds; }
    /// Set once a scene node holds the light.
    bool hasNode();

    // Parameter hooks (LightAccessor).
    void onShapeChanged(int shape);
    void onUnitsChanged(int units, Host::TimeValue t);
    void onIesChanged();
    /// Creates the target node of the light's first node without one (named after it +
    /// ".Target", targetDistance along its -z, which then looks at it) or removes it (keeping the
    /// light's placement and storing the distance in targetDistance).
    void updateTarget(bool on);
    /// The distance from the node to its target at t; 0 without one.
    static float targetDistance(Host::INode* node, Host::TimeValue t);
    /// After loading: the shape object, IES state and cached units follow the loaded block.
    void applyLoadedParameters();

    int cachedUnits() const { return m_cachedUnits; }

private:
    class ShapeInterface;
    class EmbrixInterface;
    class DisplayInterface;
    class LinesItem;
    class TargetLineItem;
    class MeshEdgeItem;
    struct DisplayInterfaceDeleter {
        void operator()(DisplayInterface* display) const;
    };
    using DisplayPointer = std::unique_ptr<DisplayInterface, DisplayInterfaceDeleter>;
    DisplayPointer makeDisplayInterface();
    /// The IObjectDisplay2 of the light.
    Host::BaseInterface* displayInterface();

    void resetState();
    void drawGizmo(Host::TimeValue t, Host::GraphicsWindow* gw);
    /// The line to the node's target, in the node's frame; nothing without a target.
    void drawTargetLine(Host::TimeValue t, Host::INode* node, Host::GraphicsWindow* gw);

    Host::Box3 m_gizmoBounds;
    std::unique_ptr<Abstract::LightType> m_shape;
    SharedPtr<Abstract::DirectionDistribution> m_ies;
    String m_iesInfo;
    String m_iesLabel{"None"};
    bool m_iesReload = true;
    int m_cachedUnits = -1;
    float m_area = 0.f;
    bool m_hasNode = false;
    /// Set while loaded parameters are applied again (no target node is made or removed).
    bool m_inPostLoad = false;
    bool m_postLoadPending = false;
    std::unique_ptr<ShapeInterface> m_shapeInterface;
    std::unique_ptr<EmbrixInterface> m_embrixInterface;
    /// The viewport's render items (IObjectDisplay2) and the shaded shape kept between the
    /// per-node and the per-view update.
    DisplayPointer m_display;
    Host::RenderItemHandle m_shadedItem;
};

/// The shape object of a shape value (0 sphere, 1 rectangle, 2 disk, 3 cylinder); other values stop.
std::unique_ptr<Abstract::LightType> makeLightType(Light* light, int shape);

} // namespace Velmix
