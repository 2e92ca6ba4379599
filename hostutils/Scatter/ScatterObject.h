#pragma once
// The scatter object: a geometry object without geometry of its own that places many copies
// ("instances") of chosen scene nodes (the scattered objects) on the surfaces, or inside the
// bounding boxes, of other scene nodes (the distribution objects). Its parameter block holds the
// two node tables with their densities and frequencies, the count (or density), the random
// generator and seed, the transformation ranges, the maps and the viewport settings; the
// generator state (ScatterGeneration.h) holds the instances of the last regeneration.
//
// The renderer plug-in calls the published interface ScatterOps (Contract::ScatterFpOps) once
// per rendered frame: update regenerates when needed, then it reads the instance count, each
// instance's source node and transform. The viewports show an icon and a preview of a share of
// the instances (ScatterDisplay.cpp); the conversion to geometry adds one instance node per
// scatter instance (ScatterConvert.cpp); the rollouts are in ScatterUi.cpp.
//
// Thread rules: the host's user-interface thread. Regeneration splits generation over worker
// threads and returns when they are done.

#include "base/common/Array.h"
#include "base/common/Stack.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/Float4.h"
#include "host/objects/Object.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/RenderItems.h"
#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/PluginTemplate.h"
#include "hostutils/Scatter/ScatterGeneration.h"
#include "hostutils/contract/PluginContract.h"

#include <array>
#include <vector>

namespace Velmix {

class Scatter;
ClassDescCommon* getScatterCd();

struct ScatterTraits {
    using Base = Host::GeomObject;
    using Final = Scatter;
    static ClassDescCommon* classDesc() { return getScatterCd(); }
};

/// Preview types of the viewport (previzType).
enum class ScatterPreview : int { NONE = 0, DOT = 1, BOX = 2, WIRE_BOX = 3, FULL = 4, POINT_CLOUD = 5 };

class Scatter : public PluginTemplate<ScatterTraits>, public Host::IObjectDisplay2 {
public:
    static constexpr int BLOCK_VERSION = 1236;
    /// Points of each scattered object's cloud (Point cloud preview).
    static constexpr int POINT_CLOUD_SIZE = 10000;
    /// The viewport draws at most this many primitives of a scatter's instances, whatever their
    /// count (a dot, a box edge or face, a mesh face and a cloud point are one each): past it the
    /// preview shows an even share of the displayed instances (the first ones of the displayed
    /// list, whose order has nothing to do with their places), and a "Full" or "Point cloud"
    /// preview that would pass it shows a wire box per instance instead.
    static constexpr int VIEWPORT_PRIMITIVE_BUDGET = 120000;
    /// Primitives of a box (its edges as lines, or its faces).
    static constexpr int BOX_PRIMITIVES = 12;
    /// Name of the undo step of the conversion to geometry, and the prefix of its nodes.
    static constexpr const char16_t* CONVERT_UNDO_NAME = u"Convert Velmix Scatter to Geometry";
    static constexpr const char16_t* CONVERT_PREFIX = u"VxScatter_convert_";

    enum Param : Host::ParamID {
        DISTRIBUTION_OBJECTS = 101,
        DISTRIBUTION_DENSITY = 102,
        SCATTERED_OBJECTS = 103,
        SCATTERED_FREQUENCY = 104,
        DENSITY_MAP = 105,
        SCALE_MAP_X = 106,
        SCALE_MAP_Y = 107,
        SCALE_MAP_Z = 108,
        COUNT = 201,
        SEED = 202,
        RANDOM_TYPE = 203,
        SCATTER_TYPE = 204,
        COLLISION_DETECT = 205,
        ENABLE = 206,
        ALIGN_NORMALS = 321,
        PREVIZ_TYPE = 401,
        DISPLAYED_FRACTION = 402,
        ICON_SIZE = 404,
        TRANSLATE_MIN = 405,
        TRANSLATE_MAX = 406,
        ROTATE_MIN = 407,
        ROTATE_MAX = 408,
        SCALE_MIN = 409,
        SCALE_MAX = 410,
        UNIFORM_SCALING = 411,
        LAST_RENDER_CAMERA = 412,
        COLLISION_STRICTNESS = 413,
        AUTOMATIC_UPDATES = 414,
        POINT_CLOUD_FRACTION = 415,
        DENSITY = 501,
        INSTANCES_MODE = 502,
        // Parameters of older versions, read by the load conversion.
        OLD_TRANSLATE_MIN_X = 301,
        OLD_ROTATE_MIN_X = 304,
        OLD_SCALE_MIN_X = 307,
        OLD_SCALE_MIN_MULTIPLIER = 310,
        OLD_TRANSLATE_MAX_X = 311,
        OLD_ROTATE_MAX_X = 314,
        OLD_SCALE_MAX_X = 317,
        OLD_SCALE_MAX_MULTIPLIER = 320,
        OLD_403 = 403,
    };

    /// The four rollouts' templates and controls.
    enum Control : int {
        TEMPLATE_SCATTERING = 5513,
        TEMPLATE_OBJECTS = 5514,
        TEMPLATE_TRANSFORMATIONS = 5515,
        TEMPLATE_DISPLAY = 5516,
        // Objects.
        IDC_DISTRIBUTION_ADD = 5111,
        IDC_DISTRIBUTION_LIST_DIALOG = 5112,
        IDC_DISTRIBUTION_DELETE = 5113,
        IDC_DISTRIBUTION_DENSITY_EDIT = 5114,
        IDC_DISTRIBUTION_DENSITY_SPIN = 5115,
        IDC_DISTRIBUTION_LIST = 5116,
        IDC_SCATTERED_ADD = 5324,
        IDC_SCATTERED_LIST_DIALOG = 5325,
        IDC_SCATTERED_DELETE = 5326,
        IDC_FREQUENCY_EDIT = 5327,
        IDC_FREQUENCY_SPIN = 5328,
        IDC_SCATTERED_LIST = 5329,
        // Scattering.
        IDC_COUNT_EDIT = 5348,
        IDC_COUNT_SPIN = 5349,
        IDC_DENSITY_EDIT = 5350,
        IDC_DENSITY_SPIN = 5355,
        IDC_RANDOM_TYPE = 5351,
        IDC_SEED_EDIT = 5352,
        IDC_SEED_SPIN = 5353,
        IDC_SCATTER_TYPE = 5354,
        IDC_DENSITY_MAP = 5733,
        IDC_COLLISION_DETECT = 5740,
        IDC_ENABLE = 5742,
        IDC_CONVERT = 5750,
        IDC_SPACING_EDIT = 16040,
        IDC_SPACING_SPIN = 16041,
        IDC_MODE_COUNT = 16058,
        IDC_MODE_DENSITY = 16059,
        // Transformations.
        IDC_ALIGN_NORMALS = 5345,
        IDC_ROTATE_MIN_X = 5357,
        IDC_ROTATE_MAX_X = 5363,
        IDC_SCALE_MIN_X = 5369,
        IDC_SCALE_MIN_Y_SPIN = 5372,
        IDC_SCALE_MIN_Z_SPIN = 5374,
        IDC_SCALE_MAX_X = 5375,
        IDC_SCALE_MAX_Y_SPIN = 5378,
        IDC_SCALE_MAX_Z_SPIN = 5380,
        IDC_TRANSLATE_MIN_X = 5381,
        IDC_TRANSLATE_MAX_X = 5387,
        IDC_SCALE_MAP_X = 5734,
        IDC_SCALE_MAP_Z = 5823,
        IDC_SCALE_MAP_Y = 5824,
        IDC_UNIFORM = 5825,
        // Display.
        IDC_ICON_SIZE_EDIT = 5346,
        IDC_ICON_SIZE_SPIN = 5347,
        IDC_PREVIZ = 5350,
        IDC_DISPLAYED_EDIT = 5355,
        IDC_DISPLAYED_SPIN = 5356,
        IDC_POINTS_EDIT = 5359,
        IDC_POINTS_SPIN = 5360,
        IDC_AUTOMATIC_UPDATES = 16056,
        IDC_UPDATE_NOW = 16057,
    };

    Scatter();
    ~Scatter() override;

    // Parameters and generation.
    /// Every field of the snapshot read at t.
    ScatterParams makeParamSnapshot(Host::TimeValue t);
    /// Clears the generator state and generates the instances at t from the tables' nodes.
    void regenerate(Host::TimeValue t);
    /// The renderer's update: regenerates when dirty, at another time than the last generation,
    /// or when the camera moved while a map is set; otherwise refreshes the displayed list.
    void updateForRender(Host::TimeValue t, const Host::Point3& camera);
    /// References 1.. again from the maps and the two node tables (time 0).
    void rebuildReferences();
    /// The instance transform of instance i as a host matrix; the identity for a bad index.
    Host::Matrix3 instanceTm(int i) const;
    Host::INode* instanceNode(int i) const;
    int instanceCount() const { return int(m_data.instances.size()); }
    const ScatterData& data() const { return m_data; }
    const ScatterParams& snapshot() const { return m_params; }
    bool dirty() const { return m_dirty; }
    Host::TimeValue lastGenerationTime() const { return m_lastGenerationTime; }
    /// Regenerations so far (for the tests and the log).
    int generationCount() const { return m_generations; }
    /// The most instances one generation makes (MAX_SCATTER_INSTANCES unless lowered).
    void setInstanceLimit(std::int64_t limit) { m_data.instanceLimit = limit; }
    /// The name the scatter's messages use: its first node's name, else "Velmix Scatter".
    Host::MSTR displayName();

    // Display (ScatterDisplay.cpp).
    /// The instances whose displayRandom is at most the snapshot's displayed fraction: counted
    /// per scattered object, and the first VIEWPORT_PRIMITIVE_BUDGET of them listed.
    void rebuildDisplayedInstances();
    const Stack<int>& displayedInstances() const { return m_displayedInstances; }
    /// Instances the displayed fraction shows (the list may hold fewer).
    std::int64_t displayedCount() const { return m_displayedCount; }
    /// What the viewport draws for a preview type: the preview (that type, or wire boxes past
    /// the budget) of the first `drawn` entries of the displayed list. Full and point-cloud
    /// previews need their geometry built first.
    struct ViewportPlan {
        ScatterPreview preview = ScatterPreview::NONE;
        int drawn = 0;
    };
    ViewportPlan viewportPlan(int previzType) const;
    void buildPreviewGeometry(Host::TimeValue t);
    /// The displayed instances' world box at t (empty for the None preview).
    Host::Box3 instancesBoundingBox(Host::TimeValue t);
    /// The icon's lines in object space for size s: three circles and the square (closed), then
    /// the two glyphs (open).
    std::vector<std::vector<Host::Point3>> iconLines(float s) const;
    Host::Box3 iconBox(Host::TimeValue t);
    bool PolygonCount(Host::TimeValue t, int& faces, int& vertices);
    int Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int flags) override;
    int HitTest(Host::TimeValue t, Host::INode* node, int type, int crossing, int flags, Host::IPoint2* p,
                Host::ViewExp* vpt) override;
    void GetLocalBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    void GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    // The retained display: render items per node (the icon, dots, wire boxes, point clouds as
    // items of their own; boxes and full meshes as the meshes' items under each instance's matrix).
    unsigned long GetObjectDisplayRequirement() const override { return 0; }
    bool PrepareDisplay(const Host::UpdateDisplayContext& context) override;
    bool UpdatePerNodeItems(const Host::UpdateDisplayContext& context, Host::UpdateNodeContext& node,
                            Host::IRenderItemContainer& target) override;
    const std::vector<Host::Mesh>& previewMeshes() const { return m_previewMeshes; }
    const std::vector<Array<Float4>>& pointClouds() const { return m_pointClouds; }

    // Conversion (ScatterConvert.cpp).
    /// Adds one instance node of the scattered node per instance at t, in one undo step; the
    /// nodes made.
    int convertToGeometry(Host::TimeValue t);

    // Host object.
    int NumRefs() override;
    Host::RefTargetHandle getExtraReference(int i) override;
    void setExtraReference(int i, Host::RefTargetHandle target) override;
    Host::MSTR getExtraReferenceName(int i) override;
    Host::RefResult NotifyRefChanged(const Host::Interval& changeInterval, Host::RefTargetHandle target,
                                     Host::PartID& partId, Host::RefMessage message, Host::BOOL propagate) override;
    Host::Interval Validity(Host::TimeValue t) override;
    Host::Interval ObjectValidity(Host::TimeValue t) override { return Validity(t); }
    Host::ObjectState Eval(Host::TimeValue t) override { return Host::ObjectState(this); }
    int IsRenderable() override { return 0; }
    Host::IOResult Load(Host::ILoad* iload) override;
    void GetClassName(Host::MSTR& name) override { name = u"VxScatter"; }
    const Host::MCHAR* GetObjectName() override { return u"VelmixScatter"; }
    Host::CreateMouseCallBack* GetCreateMouseCallBack() override;
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;
    using PluginTemplate<ScatterTraits>::GetInterface;
    /// The template's clone; the clone's references follow its own tables and it regenerates
    /// before its first use.
    Host::ReferenceTarget* Clone(Host::RemapDir& remap) override;
    /// Only the block is owned (cloned, saved); the maps and nodes are watched.
    Host::BOOL IsRealDependency(Host::ReferenceTarget* target) override { return target == pblock ? 1 : 0; }

private:
    friend class ScatterAccessor;
    int drawLegacy(Host::TimeValue t, Host::INode* node, Host::GraphicsWindow* gw, Host::HitRegion* region,
                   int flags);
    int drawInstanceLegacy(Host::TimeValue t, int instance, Host::GraphicsWindow* gw, Host::HitRegion* region,
                           int flags);
    void regenerateIfStale(Host::TimeValue t);
    /// Warns (host log) when the requested instance count is clamped or refused.
    void reportGeneration();

    Stack<Host::ReferenceTarget*> m_extraReferences;
    ScatterData m_data;
    ScatterParams m_params;
    Array<Float4> m_circleTable;
    Host::Mesh m_unitBoxMesh;
    std::vector<Host::Mesh> m_previewMeshes;
    std::vector<Array<Float4>> m_pointClouds;
    bool m_dirty = false;
    bool m_previewStale = true;
    Host::TimeValue m_lastGenerationTime = -1;
    Stack<int> m_displayedInstances;
    std::int64_t m_displayedCount = 0;
    std::vector<std::int64_t> m_displayedPerObject;
    float m_displayedForFraction = 0.f;
    int m_generations = 0;
    /// Work the set hook asked for, done once the block has stored the value.
    bool m_pendingRegenerate = false;
    Host::TimeValue m_pendingTime = 0;
    bool m_pendingReferences = false;
    /// This object holds a start of the library's services (its scheduler generates).
    bool m_servicesStarted = false;
};

/// Converts the transformation parameters of a block saved with an older version (version -1:
/// saved without one) to today's units; blocks of versions 1235 to 1336 stay as they are.
void convertOldScatterBlock(Host::IParamBlock2* block, int version);

/// The 32 points (cos a, sin a) for a = i 2 pi / 32 of the icon's circles.
Array<Float4> scatterCircleTable();
/// A transform as the host's matrix (rows 0-2 the axes, row 3 the translation) and back.
Host::Matrix3 scatterToMatrix3(const AffineTm& tm);
AffineTm scatterToAffineTm(const Host::Matrix3& m);
/// The Matrix3 text of a published function's result: "(matrix3 [..] [..] [..] [..])".
Host::MSTR formatScatterMatrix(const Host::Matrix3& m);

/// The rollouts' procedures and the message-box text of the conversion (ScatterUi.cpp).
Host::ParamMap2UserDlgProc* scatterObjectsDlgProc();
Host::ParamMap2UserDlgProc* scatterDistributionDlgProc();
Host::ParamMap2UserDlgProc* scatterTransformDlgProc();
Host::ParamMap2UserDlgProc* scatterVizDlgProc();
void registerScatterTemplates();

} // namespace Velmix
