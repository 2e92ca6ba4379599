// The volume fractal in the viewports: the preview sphere through render items (mode 0), and
// through the graphics window the full preview (mode 1: rays from the viewport camera, one per
// block of pixels, drawn as shaded dots) and the point cloud (mode 2: the hits of rays shot from
// a sphere of radius 2 towards the centre). Both ask the core to intersect the same record the
// renderer receives.

#include "hostutils/FractalObject/FractalObject.h"

#include "base/common/Exception.h"
#include "base/geometry/MathConstants.h"
#include "base/system/Lib.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "host/materials/MtlBase.h"
#include "host/objects/Node.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/Viewports.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;

/// The point cloud's dots.
constexpr MarkerType DOT3_MARKER = MarkerType(22);
/// Block columns that one task of the full preview covers.
constexpr std::uint64_t FULL_PREVIEW_GRAIN = 15;
constexpr TaskPriority FULL_PREVIEW_PRIORITY = 3;

// Takes the diffuse colour of the node's material if it has one, otherwise the node's wire colour.
// Without a node the wire value 0xffffff gives white, so callers need no null check.
Point3 baseColour(INode* node) {
    if (Host::Mtl* material = node ? node->GetMtl() : nullptr) {
        const Color c = material->GetDiffuse(0, 0);
        return Point3(c.r, c.g, c.b);
    }
    const DWORD wire = node ? node->GetWireColor() : 0xffffff;
    return WireColorToPoint3(wire);
}

Point3 toPoint(const Pos& p) { return Point3(p.x(), p.y(), p.z()); }

// Exact comparison, with no tolerance, because the point cloud is rebuilt on the slightest change.
// A new field that affects the intersection must be added here too, or updatePreview will keep a
// cloud traced with the old value.
bool sameParameters(const VolumeFractalData& a, const VolumeFractalData& b) {
    return a.type == b.type && a.iterations == b.iterations && a.power == b.power && a.r == b.r && a.s == b.s &&
           a.f == b.f && a.rayMarchingSteps == b.rayMarchingSteps && a.normalOffsetFactor == b.normalOffsetFactor &&
           a.refinements == b.refinements && a.stepGrowth == b.stepGrowth;
}

} // namespace

void FractalObject::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box = localBox(); }

// Encloses the eight transformed corners of the local box, so under rotation the result can be
// larger than the object itself.
void FractalObject::GetWorldBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    box.Init();
    const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
    const Box3 local = localBox();
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose min or max per axis: i = 5 (binary 101) takes max x, min y and max
        // z.
        box += tm.PointTransform(Point3((i & 1) ? local.pmax.x : local.pmin.x, (i & 2) ? local.pmax.y : local.pmin.y,
                                        (i & 4) ? local.pmax.z : local.pmin.z));
    }
}

// Does not call updatePreview, so in point cloud mode the vertex count is that of the last build.
// The full preview has no geometry to count; it returns false and leaves both outputs untouched.
bool FractalObject::PolygonCount(TimeValue t, int& faces, int& vertices) {
    switch (pblock->GetInt(PREVIZ_TYPE, t)) {
    case SPHERE_ONLY:
        faces = m_previewMesh.getNumFaces();
        vertices = m_previewMesh.getNumVerts();
        return true;
    case FULL:
        return false;
    case POINT_CLOUD:
        faces = 0;
        vertices = m_pointCloud.getNumVerts();
        return true;
    default:
        VELMIX_STOP();
    }
}

// Rebuilds the cached point cloud when it is out of date. The other two modes keep nothing here,
// so they return at once and leave an existing cloud in place for a later switch back.
void FractalObject::updatePreview(TimeValue t) {
    const int mode = pblock->GetInt(PREVIZ_TYPE, t);
    if (mode == SPHERE_ONLY || mode == FULL) {
        return;
    }
    if (mode != POINT_CLOUD) {
        VELMIX_STOP();
    }
    // The parameter counts thousands of rays: 5 gives 5000, and the clamp holds the total between
    // 1000 and 1000000.
    const int count = 1000 * std::clamp(pblock->GetInt(POINT_PREVIZ_COUNT, t), 1, 1000);
    Interval valid = FOREVER;
    const VolumeFractalData data = getVolumeFractalData(t, &valid);
    // The comparison uses values evaluated at t, so an animated parameter causes a rebuild only on
    // frames where its value differs. m_dirty forces one even when everything matches.
    if (m_cacheBuilt && sameParameters(data, m_cachedData) && count == m_cachedPointCount && !m_dirty) {
        return;
    }
    m_dirty = false;
    m_cacheBuilt = true;
    m_cachedPointCount = count;
    m_cachedData = data;
    ++m_pointCloudBuilds;
    // Restarting from the same seed on every build keeps the ray set the same, so points do not
    // jump about at random while a parameter is being adjusted.
    std::uint64_t state = POINT_CLOUD_SEED;
    std::vector<Point3> hits;
    for (int i = 0; i < count; ++i) {
        const float u1 = fractalPreviewUniform(state);
        const float u2 = fractalPreviewUniform(state);
        const float phi = u1 * (2.f * Math::PI);
        // Uniform z together with uniform phi spreads the origins evenly over the sphere's area.
        // For u1 = 0.25 and u2 = 0.5: phi is a quarter turn, z = 0 and rho = 1, so the origin is
        // (0, 2, 0) and the ray points along (0, -1, 0).
        const float z = 1.f - 2.f * u2;
        const float rho = std::sqrt(std::max(0.f, 1.f - z * z));
        const Pos origin(2.f * rho * std::cos(phi), 2.f * rho * std::sin(phi), 2.f * z);
        const Dir direction = normalize(Dir(-origin.x(), -origin.y(), -origin.z()));
        const auto hit = data.intersect(0.5f, Ray(origin, direction));
        // Misses are dropped, so the cloud usually has fewer points than rays and may be empty.
        if (hit.hasValue()) {
            hits.push_back(toPoint(hit->first));
        }
    }
    // The copy below writes through begin(), so the vertices must be sized first.
    m_pointCloud.setNumVerts(int(hits.size()));
    std::copy(hits.begin(), hits.end(), m_pointCloud.verts.begin());
}

int FractalObject::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
    updatePreview(t);
    switch (pblock->GetInt(PREVIZ_TYPE, t)) {
    case SPHERE_ONLY: {
        // Retained viewports show the sphere through the render items.
        IDisplayManager* manager = GetIDisplayManager();
        // Drawing here as well would show the sphere twice. A missing manager counts as no
        // retained mode.
        if (!manager || !manager->IsRetainedModeEnabled()) {
            drawSphere(vpt, node, t);
        }
        break;
    }
    case FULL:
        drawFullPreview(vpt, node, t);
        break;
    case POINT_CLOUD:
        drawPointCloud(vpt, node, t);
        break;
    default:
        VELMIX_STOP();
    }
    return 0;
}

// Picking tests the sphere mesh in every mode, so a click inside the sphere's outline can select
// the node even where the fractal shows nothing.
int FractalObject::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    updatePreview(t);
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !node) {
        return 0;
    }
    gw->setTransform(node->GetObjectTM(t));
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    const DWORD limits = gw->getRndLimits();
    // Picking needs no lighting. The previous limits are put back after the select, since the
    // window is shared with other drawing.
    gw->setRndLimits((limits & ~GW_ILLUM) | GW_PICK);
    gw->clearHitCode();
    const int hit = m_previewMesh.select(gw, gw->getMaterial(), &region, (flags & HIT_ABORTONHIT) != 0 ? 1 : 0, 1);
    gw->setRndLimits(limits);
    return hit;
}

// Returning false outside sphere mode leaves the other two modes to Display.
bool FractalObject::PrepareDisplay(const UpdateDisplayContext& context) {
    const TimeValue t = context.GetDisplayTime();
    if (pblock->GetInt(PREVIZ_TYPE, t) != SPHERE_ONLY) {
        return false;
    }
    updatePreview(t);
    auto* display = static_cast<IMeshDisplay2*>(m_previewMesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID));
    if (!display) {
        return false;
    }
    GenerateMeshRenderItemsContext generate;
    generate.time = t;
    generate.wireframe = context.wireframeView;
    display->PrepareDisplay(generate);
    return true;
}

bool FractalObject::UpdatePerNodeItems(const UpdateDisplayContext& context, UpdateNodeContext& node,
                                       IRenderItemContainer& target) {
    const TimeValue t = context.GetDisplayTime();
    if (pblock->GetInt(PREVIZ_TYPE, t) != SPHERE_ONLY) {
        return false;
    }
    auto* display = static_cast<IMeshDisplay2*>(m_previewMesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID));
    if (!display) {
        return false;
    }
    GenerateMeshRenderItemsContext generate;
    generate.time = t;
    generate.wireframe = context.wireframeView;
    // Emptied first so that repeated updates replace the node's items instead of piling up.
    target.ClearAllRenderItems();
    return display->GetRenderItems(generate, node, target);
}

void FractalObject::drawSphere(ViewExp* view, INode* node, TimeValue t) {
    GraphicsWindow* gw = view ? view->getGW() : nullptr;
    if (!gw || !node) {
        return;
    }
    gw->setTransform(node->GetObjectTM(t));
    m_previewMesh.render(gw, gw->getMaterial(), nullptr, 0x7fffffff, 1);
}

void FractalObject::drawPointCloud(ViewExp* view, INode* node, TimeValue t) {
    GraphicsWindow* gw = view ? view->getGW() : nullptr;
    if (!gw || !node) {
        return;
    }
    // The points are stored in object space, so moving the node needs no rebuild.
    gw->setTransform(node->GetObjectTM(t));
    gw->startMarkers();
    gw->setColor(LINE_COLOR, baseColour(node));
    for (const Point3& p : m_pointCloud.verts) {
        gw->marker(&p, DOT3_MARKER);
    }
    gw->endMarkers();
}

// Works in two passes: the rays fill m_fullPreviewSamples, possibly on several threads, then this
// thread alone draws the samples through the graphics window.
void FractalObject::drawFullPreview(ViewExp* view, INode* node, TimeValue t) {
    GraphicsWindow* gw = view ? view->getGW() : nullptr;
    if (!gw || !node) {
        return;
    }
    // The viewport's camera: an orthographic view shows the sphere.
    if (!view->IsPerspView()) {
        drawSphere(view, node, t);
        return;
    }
    const Matrix3 viewToWorld = Inverse(view->GetAffineTM());
    const int width = gw->getWinSizeX();
    const int height = gw->getWinSizeY();
    if (width <= 0 || height <= 0) {
        return;
    }
    const float w = float(width);
    const float h = float(height);
    const Point3 eye = viewToWorld.GetTrans();
    const Point3 d = Normalize(viewToWorld.VectorTransform(Point3(0.f, 0.f, -1.f)));
    // The limits are 0.1 and 179 degrees in radians; they keep the tangent below positive and
    // finite.
    const float fov = std::clamp(view->GetFOV(), 0.0017453292f, 3.1241393f);
    // Width of one pixel on a plane at distance 1 from the eye. With a 90 degree view and 800
    // pixels, s = 2 * 1 / 800 = 0.0025. The same s serves both axes, so the angle is taken as
    // horizontal.
    const float s = 2.f * std::tan(fov / 2.f) / w;
    const Point3 dx = Normalize(viewToWorld.VectorTransform(Point3(1.f, 0.f, 0.f))) * s;
    const Point3 dy = Normalize(viewToWorld.VectorTransform(Point3(0.f, 1.f, 0.f))) * s;
    // Direction through pixel (0, 0); adding half the width and height leads back to d.
    const Point3 corner = d - (dx * w + dy * h) * 0.5f;

    Interval valid = FOREVER;
    const VolumeFractalData data = getVolumeFractalData(t, &valid);
    const Matrix3 tm = node->GetObjectTM(t);
    const Matrix3 inverse = Inverse(tm);
    const Point3 objectEye = inverse.PointTransform(eye);
    // Block size in pixels: 0 gives 1, -3 gives 4 and -10 gives 11. The parameter is read at time
    // 0, so animating it has no effect.
    const int step = 1 - std::clamp(pblock->GetInt(PREVIZ_RESOLUTION, 0), -10, 0);

    // Old contents need no clearing when the pixel count is unchanged, because every entry is
    // rewritten below.
    if (width * height != m_fullPreviewWidth * m_fullPreviewHeight) {
        m_fullPreviewSamples.assign(std::size_t(width) * std::size_t(height), Float4());
    }
    m_fullPreviewWidth = width;
    m_fullPreviewHeight = height;
    Float4* samples = m_fullPreviewSamples.data();
    // Rounds up so that a partial block at the edge is covered: width 10 with step 4 gives 3
    // columns, the last holding pixels 8 and 9.
    const int columns = (width + step - 1) / step;
    // Each call writes only its own pixel columns, and samples are stored column by column, so
    // tasks share no entries and need no lock.
    const auto blockColumn = [&](int a) {
                    for (int r = 0; r < height; r += step) {
                        const Point3 world = corner + dx * float(a * step) + dy * float(r);
                        const Point3 local = Normalize(inverse.VectorTransform(world));
                        const Dir direction(local.x, local.y, local.z);
                        const auto hit = data.intersect(
                            0.5f, Ray(Pos(objectEye.x, objectEye.y, objectEye.z), direction));
                        // Negative marks a miss. Zero is still a hit, drawn in black.
                        float shade = -1.f;
                        float distance = 0.f;
                        if (hit.hasValue()) {
                            shade = std::clamp(-dot(hit->second, direction), 0.f, 1.f);
                            // Measured in world space, because a scaled node makes object-space
                            // lengths differ from those seen by the camera.
                            distance = (tm.PointTransform(toPoint(hit->first)) - eye).Length();
                        }
                        for (int i = a * step; i < std::min(width, (a + 1) * step); ++i) {
                            for (int j = r; j < std::min(height, r + step); ++j) {
                                Float4& entry = samples[std::size_t(i) * std::size_t(height) + std::size_t(j)];
                                if (shade >= 0.f) {
                                    // Each pixel goes along its own ray at the block's shared
                                    // distance, so one hit fills the whole block instead of a
                                    // single dot.
                                    const Point3 p =
                                        eye + Normalize(corner + dx * float(i) + dy * float(j)) * distance;
                                    entry = Float4(p.x, p.y, p.z, shade);
                                } else {
                                    entry = Float4(0.f, 0.f, 0.f, -1.f);
                                }
                            }
                        }
                    }
    };
    if (Lib::startupCount() > 0) {
        parallelFor(0, columns, FULL_PREVIEW_GRAIN, FULL_PREVIEW_PRIORITY, Scheduler::highPriorityInstance(),
                    Optional<int>(), blockColumn);
    } else {
        // Without the library's scheduler the columns run here.
        for (int a = 0; a < columns; ++a) {
            blockColumn(a);
        }
    }
    const Point3 colour = baseColour(node);
    // The samples are already in world space; the node's transform would be applied twice.
    gw->setTransform(Matrix3());
    gw->startMarkers();
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            const Float4& entry = samples[std::size_t(i) * std::size_t(height) + std::size_t(j)];
            if (entry[3] >= 0.f) {
                gw->setColor(LINE_COLOR, colour * entry[3]);
                const Point3 p(entry[0], entry[1], entry[2]);
                gw->marker(&p, POINT_MRKR);
            }
        }
    }
    gw->endMarkers();
}

} // namespace Velmix
