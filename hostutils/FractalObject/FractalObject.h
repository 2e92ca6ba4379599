#pragma once
// The volume fractal (VxFractal): a geometry object without a mesh that stands for a ray-marched
// fractal filling the cube [-1, 1]^3 of its node's space: a mandelbulb, a mandelbox or a density
// read from a texture map. The renderer plug-in asks it for the core's VolumeFractalData record
// (through VolumeFractalSource) and adds that record as a primitive to a geometry group. In the
// viewports it shows a preview chosen by `previzType`: the unit sphere, a ray-cast full preview
// (one shaded dot per pixel block) or a point cloud of rays shot at it from a sphere of radius 2.
// Size and placement come from the node transform only: creation is a click and a drag that sets
// a uniform scale.
//
// Thread rules: the host's user-interface thread, except DensityMap::density (the core's render
// threads, once the map is updated) and the full preview's block columns (scheduler workers,
// read-only shared state, disjoint writes).

#include "base/common/Stack.h"
#include "base/geometry/Float4.h"
#include "core/api/VolumeFractalData.h"
#include "core/api/VolumeFractalMap.h"
#include "host/objects/Object.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/RenderItems.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/VolumeFractalSource.h"

#include <string>
#include <vector>

namespace Velmix {

struct FractalObjectTraits {
    using Base = Host::GeomObject;
    using Final = FractalObject;
    static ClassDescCommon* classDesc() { return getFractalObjectCd(); }
    static Array<TexmapSlot> texmapSlots() { return {}; }
};

/// The density of a host map at object-space points, for the core's density-map fractal.
class DensityMap final : public Abstract::VolumeFractalMap {
public:
    /// The map's mono value at the point, clamped to [0, 1]; 0 for values that are not positive
    /// or not finite, and without a map.
    float density(const Pos& point) const override;

    Host::Texmap* map = nullptr;
};

class FractalObject : public PluginTemplate<FractalObjectTraits>,
                      public Host::IObjectDisplay2,
                      public Contract::VolumeFractalSource,
                      public Contract::FractalObjectParams {
public:
    static constexpr int BLOCK_VERSION = 1983712;

    /// The rollout's template and controls.
    enum Control : int {
        TEMPLATE = 5498,
        IDC_FRACTAL_TYPE = 5136,
        IDC_F_EDIT = 5233,
        IDC_F_SPIN = 5235,
        IDC_R_EDIT = 5237,
        IDC_R_SPIN = 5239,
        IDC_S_EDIT = 5241,
        IDC_S_SPIN = 5243,
        IDC_EPSILON_EDIT = 5245,
        IDC_EPSILON_SPIN = 5246,
        IDC_ITERATIONS_EDIT = 5247,
        IDC_ITERATIONS_SPIN = 5248,
        IDC_POINTS_EDIT = 5249,
        IDC_POINTS_SPIN = 5250,
        IDC_POWER_EDIT = 5251,
        IDC_POWER_SPIN = 5252,
        IDC_PRECISION_EDIT = 5253,
        IDC_PRECISION_SPIN = 5254,
        IDC_PREVIZ = 5255,
        IDC_RAYMARCHING_EDIT = 5256,
        IDC_RAYMARCHING_SPIN = 5257,
        IDC_RESOLUTION_EDIT = 5258,
        IDC_RESOLUTION_SPIN = 5259,
        IDC_ADAPTIVITY_EDIT = 5260,
        IDC_ADAPTIVITY_SPIN = 5261,
        IDC_TEXMAP = 5668,
    };

    /// Seed of the point cloud's rays.
    static constexpr std::uint64_t POINT_CLOUD_SEED = 123456789;

    FractalObject();
    ~FractalObject() override;

    VolumeFractalData getVolumeFractalData(Host::TimeValue t, Host::Interval* validity,
                                           std::vector<std::string>* replaced = nullptr) override;

    // Host object.
    Host::BaseInterface* GetInterface(Host::Interface_ID id) override;
    using PluginTemplate<FractalObjectTraits>::GetInterface;
    Host::RefResult NotifyRefChanged(const Host::Interval& changeInterval, Host::RefTargetHandle target,
                                     Host::PartID& partId, Host::RefMessage message, Host::BOOL propagate) override;
    Host::ObjectState Eval(Host::TimeValue t) override { return Host::ObjectState(this); }
    /// No mesh: the core renders the record.
    Host::Mesh* GetRenderMesh(Host::TimeValue, Host::INode*, Host::View&, Host::BOOL& needDelete) override {
        needDelete = 0;
        return nullptr;
    }
    Host::Interval ObjectValidity(Host::TimeValue t) override;
    Host::Box3 GetBoundingBox(Host::TimeValue t) override { return localBox(); }
    /// Another object with its own block of the same values; maps held by the block are shared.
    Host::Object* ShallowCopy(Host::ChannelMask channels) override;
    const Host::MCHAR* GetObjectName() override { return u"VelmixFractal"; }
    /// The name new nodes of the object take.
    void InitNodeName(Host::MSTR& name) { name = u"Velmix Mandelbulb"; }
    Host::CreateMouseCallBack* GetCreateMouseCallBack() override;

    // Viewports (FractalPreview.cpp).
    int Display(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, int flags) override;
    /// Always against the preview sphere, whatever the preview mode.
    int HitTest(Host::TimeValue t, Host::INode* node, int type, int crossing, int flags, Host::IPoint2* p,
                Host::ViewExp* vpt) override;
    void GetLocalBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    void GetWorldBoundBox(Host::TimeValue t, Host::INode* node, Host::ViewExp* vpt, Host::Box3& box) override;
    /// Sphere: its counts; full preview: false (counts untouched); point cloud: 0 faces and the
    /// cloud's points. Does not update the cloud.
    bool PolygonCount(Host::TimeValue t, int& faces, int& vertices);
    /// The legacy display draws the full preview and the point cloud beside the render items.
    unsigned long GetObjectDisplayRequirement() const override { return Host::ObjectDisplayRequireLegacyDisplayMode; }
    bool PrepareDisplay(const Host::UpdateDisplayContext& context) override;
    bool UpdatePerNodeItems(const Host::UpdateDisplayContext& context, Host::UpdateNodeContext& node,
                            Host::IRenderItemContainer& target) override;

    /// Brings the point cloud up to date for preview mode 2 (nothing in the other modes).
    void updatePreview(Host::TimeValue t);
    const Host::Mesh& previewMesh() const { return m_previewMesh; }
    const Host::Mesh& pointCloud() const { return m_pointCloud; }
    /// The full preview's samples (column-major, w < 0: nothing to draw) and their size.
    const std::vector<Float4>& fullPreviewSamples() const { return m_fullPreviewSamples; }
    int fullPreviewWidth() const { return m_fullPreviewWidth; }
    int fullPreviewHeight() const { return m_fullPreviewHeight; }
    /// Times the point cloud was built (for its cache).
    int pointCloudBuilds() const { return m_pointCloudBuilds; }

    static Host::Box3 localBox() { return Host::Box3{Host::Point3(-1.f, -1.f, -1.f), Host::Point3(1.f, 1.f, 1.f)}; }

private:
    void drawSphere(Host::ViewExp* view, Host::INode* node, Host::TimeValue t);
    void drawPointCloud(Host::ViewExp* view, Host::INode* node, Host::TimeValue t);
    void drawFullPreview(Host::ViewExp* view, Host::INode* node, Host::TimeValue t);

    DensityMap m_densityMap;
    Host::Mesh m_previewMesh;
    VolumeFractalData m_cachedData;
    Host::Mesh m_pointCloud;
    int m_cachedPointCount = 0;
    bool m_dirty = false;
    bool m_cacheBuilt = false;
    int m_pointCloudBuilds = 0;
    std::vector<Float4> m_fullPreviewSamples;
    int m_fullPreviewWidth = 0;
    int m_fullPreviewHeight = 0;
};

/// The creation by mouse: the first point places the fractal, the second sets its uniform scale
/// (the distance dragged, at least 0.0001).
class FractalCreateCallback : public Host::CreateMouseCallBack {
public:
    int proc(Host::ViewExp* view, int msg, int point, int flags, Host::IPoint2 m, Host::Matrix3& mat) override;

private:
    Host::Point3 m_p0;
};

/// The uniform number in [0, 1) that the point cloud draws: one xorshift64* step, the low 32 bits
/// of the product shifted into a float's mantissa.
float fractalPreviewUniform(std::uint64_t& state);

} // namespace Velmix
