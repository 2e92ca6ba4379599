// The scatter in the viewports: an icon at the pivot and a preview of the displayed share of the
// instances (dots, solid boxes, wire boxes, full meshes or point clouds) drawn and hit-tested
// through the graphics window; the bounding boxes and the polygon count follow the preview.

#include "hostutils/Scatter/ScatterObject.h"

#include "base/common/Exception.h"
#include "base/geometry/Pos.h"
#include "host/GraphicsWindow.h"
#include "host/Node.h"
#include "host/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;

Point3 toPoint3(const Float4& f) { return Point3(f[0], f[1], f[2]); }

std::array<Point3, 8> corners(const Point3& lo, const Point3& hi) {
    std::array<Point3, 8> c;
    for (int i = 0; i < 8; ++i) {
        c[std::size_t(i)] = Point3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    }
    return c;
}

/// The transform that scales x, y, z by the box's size and moves by its minimum: the unit box
/// onto the object's box.
AffineTm unitBoxToObjectBox(const ScatteredObject& object) {
    const Float4 size = object.boxMax - object.boxMin;
    return AffineTm(size[0], 0.f, 0.f, object.boxMin[0], 0.f, size[1], 0.f, object.boxMin[1], 0.f, 0.f, size[2],
                    object.boxMin[2]);
}

/// The monogram's two open strips on the icon's grid (i across, j up).
constexpr int GLYPH_1[8][2] = {{0, 8}, {0, 7}, {1, 4}, {2, 0}, {3, 4}, {4, 7}, {4, 8}, {3, 8}};
constexpr int GLYPH_2[12][2] = {{6, 8}, {7, 8}, {8, 5}, {9, 8}, {10, 8}, {8, 4},
                                {10, 0}, {9, 0}, {8, 3}, {7, 0}, {6, 0}, {8, 4}};

int previewOf(IParamBlock2* block, TimeValue t) {
    const int type = block ? block->GetInt(Scatter::PREVIZ_TYPE, t) : 0;
    if (type < 0 || type > 5) {
        VELMIX_STOP();
    }
    return type;
}

Point3 lineColour(INode* node) {
    if (!node) {
        return Point3(1.f, 1.f, 1.f);
    }
    if (node->Selected()) {
        return GetUIColor(COLOR_SELECTION);
    }
    if (node->IsFrozen()) {
        return GetUIColor(COLOR_FREEZE);
    }
    return WireColorToPoint3(node->GetWireColor());
}

} // namespace

std::vector<std::vector<Point3>> Scatter::iconLines(float s) const {
    std::vector<std::vector<Point3>> lines;
    const struct {
        float cx, cy, r;
    } circles[3] = {{-0.4f, -0.35f, 0.5f}, {0.35f, 0.15f, 0.6f}, {-0.2f, -0.3f, 0.4f}};
    for (const auto& c : circles) {
        std::vector<Point3> strip;
        for (int i = 0; i < m_circleTable.size(); ++i) {
            strip.emplace_back((c.cx + c.r * m_circleTable[i][0]) * s, (c.cy + c.r * m_circleTable[i][1]) * s, 0.f);
        }
        lines.push_back(std::move(strip));
    }
    lines.push_back({{-s, -s, 0.f}, {s, -s, 0.f}, {s, s, 0.f}, {-s, s, 0.f}});
    auto glyph = [s](const auto& points) {
        std::vector<Point3> strip;
        for (const auto& p : points) {
            strip.emplace_back((0.05f * float(p[0]) + 0.36f) * s, (0.05f * float(p[1]) - 0.93f) * s, 0.f);
        }
        return strip;
    };
    lines.push_back(glyph(GLYPH_1));
    lines.push_back(glyph(GLYPH_2));
    return lines;
}

Box3 Scatter::iconBox(TimeValue t) {
    const float s = pblock ? pblock->GetFloat(ICON_SIZE, t) : 1.f;
    Box3 box;
    box += Point3(-s, -s, 0.f);
    box += Point3(s, s, s);
    return box;
}

void Scatter::rebuildDisplayedInstances() {
    const float x = m_params.displayedFraction;
    if (x == m_displayedForFraction || std::isnan(x) || std::isnan(m_displayedForFraction)) {
        return;
    }
    m_displayedInstances.clear();
    const int n = int(m_data.instances.size());
    m_displayedInstances.reserve(std::clamp(int(2.f * float(n) * x), 0, n));
    for (int i = 0; i < n; ++i) {
        if (m_data.instances[i].displayRandom <= x) {
            m_displayedInstances.push(i);
        }
    }
    m_displayedForFraction = x;
}

void Scatter::buildPreviewGeometry(TimeValue t) {
    m_previewStale = false;
    const int count = int(m_data.objects.size());
    m_previewMeshes.assign(std::size_t(count), Mesh());
    m_pointClouds.assign(std::size_t(count), Array<Float4>());
    for (int i = 0; i < count; ++i) {
        INode* node = m_data.objects[i].node;
        bool mustDelete = false;
        TriObject* tri = node ? getTriObjectFromNode(node, t, mustDelete) : nullptr;
        if (!tri) {
            continue;
        }
        m_previewMeshes[std::size_t(i)] = tri->GetMesh();
        if (mustDelete) {
            tri->DeleteThis();
        }
        m_pointClouds[std::size_t(i)] =
            sampleMeshPoints(m_previewMeshes[std::size_t(i)], std::size_t(POINT_CLOUD_SIZE));
    }
}

Box3 Scatter::instancesBoundingBox(TimeValue t) {
    regenerateIfStale(t);
    Box3 box;
    const int type = previewOf(pblock, t);
    if (type == int(ScatterPreview::NONE)) {
        return box;
    }
    for (int k = 0; k < m_displayedInstances.size(); ++k) {
        const ScatterInstance& instance = m_data.instances[m_displayedInstances[k]];
        if (type == int(ScatterPreview::DOT)) {
            box += toPoint3(instance.position);
            continue;
        }
        const ScatteredObject& object = m_data.objects[instance.objectIndex];
        const AffineTm tm = instanceTransform(m_data, instance, m_params);
        for (const Point3& c : corners(toPoint3(object.boxMin), toPoint3(object.boxMax))) {
            box += toPoint3((tm * Pos(c.x, c.y, c.z)).asFloat4());
        }
    }
    return box;
}

void Scatter::GetWorldBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
    const Box3 icon = iconBox(t);
    box.Init();
    for (const Point3& c : corners(icon.pmin, icon.pmax)) {
        box += tm.PointTransform(c);
    }
    const Box3 instances = instancesBoundingBox(t);
    if (!instances.IsEmpty()) {
        box += instances.pmin;
        box += instances.pmax;
    }
}

void Scatter::GetLocalBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
    const Box3 instances = instancesBoundingBox(t);
    box = iconBox(t);
    if (instances.pmin.x <= instances.pmax.x && instances.pmin.y <= instances.pmax.y &&
        instances.pmin.z <= instances.pmax.z) {
        const Matrix3 inverse = Inverse(node ? node->GetObjectTM(t) : Matrix3());
        for (const Point3& c : corners(instances.pmin, instances.pmax)) {
            box += inverse.PointTransform(c);
        }
    }
}

bool Scatter::PolygonCount(TimeValue t, int& faces, int& vertices) {
    faces = 0;
    vertices = 3 * 32 + 4;
    m_params = makeParamSnapshot(t);
    rebuildDisplayedInstances();
    const int type = previewOf(pblock, t);
    if (type == int(ScatterPreview::NONE)) {
        return true;
    }
    if (type == int(ScatterPreview::FULL) && m_previewStale) {
        buildPreviewGeometry(t);
    }
    const int objects = int(m_data.objects.size());
    std::vector<std::pair<int, int>> pairs(static_cast<std::size_t>(objects));
    for (int i = 0; i < objects; ++i) {
        auto& pair = pairs[std::size_t(i)];
        switch (ScatterPreview(type)) {
        case ScatterPreview::DOT:
            pair = {0, 1};
            break;
        case ScatterPreview::BOX:
            pair = {12, 8};
            break;
        case ScatterPreview::WIRE_BOX:
            pair = {0, 8};
            break;
        case ScatterPreview::FULL:
            pair = std::size_t(i) < m_previewMeshes.size()
                       ? std::pair{m_previewMeshes[std::size_t(i)].getNumFaces(),
                                   m_previewMeshes[std::size_t(i)].getNumVerts()}
                       : std::pair{0, 0};
            break;
        case ScatterPreview::POINT_CLOUD:
            pair = {0, int(m_params.pointCloudFraction * float(POINT_CLOUD_SIZE))};
            break;
        default:
            VELMIX_STOP();
        }
    }
    for (int k = 0; k < m_displayedInstances.size(); ++k) {
        const int object = m_data.instances[m_displayedInstances[k]].objectIndex;
        faces += pairs[std::size_t(object)].first;
        vertices += pairs[std::size_t(object)].second;
    }
    return true;
}

int Scatter::drawInstanceLegacy(TimeValue t, int index, GraphicsWindow* gw, HitRegion* region, int flags) {
    const ScatterInstance& instance = m_data.instances[index];
    const ScatteredObject& object = m_data.objects[instance.objectIndex];
    Material material;
    const int abortOnHit = (flags & HIT_ABORTONHIT) != 0 ? 1 : 0;
    switch (ScatterPreview(m_params.previzType)) {
    case ScatterPreview::DOT: {
        const Point3 p = toPoint3(instance.position);
        gw->marker(&p, MarkerType(13));
        return 0;
    }
    case ScatterPreview::BOX: {
        gw->setTransform(scatterToMatrix3(instanceTransform(m_data, instance, m_params) * unitBoxToObjectBox(object)));
        if (region) {
            return m_unitBoxMesh.select(gw, &material, region, abortOnHit);
        }
        m_unitBoxMesh.render(gw, &material, nullptr, 255, 1);
        return 0;
    }
    case ScatterPreview::WIRE_BOX: {
        gw->setTransform(scatterToMatrix3(instanceTransform(m_data, instance, m_params)));
        MeshBox box;
        box.min = object.boxMin;
        box.max = object.boxMax;
        drawWireBox(gw, box);
        return 0;
    }
    case ScatterPreview::FULL: {
        const std::size_t o = std::size_t(instance.objectIndex);
        if (o >= m_previewMeshes.size()) {
            return 0;
        }
        gw->setTransform(scatterToMatrix3(instanceTransform(m_data, instance, m_params)));
        if (region) {
            return m_previewMeshes[o].select(gw, &material, region, abortOnHit);
        }
        m_previewMeshes[o].render(gw, &material, nullptr, 255, 1);
        return 0;
    }
    case ScatterPreview::POINT_CLOUD: {
        const std::size_t o = std::size_t(instance.objectIndex);
        if (o >= m_pointClouds.size()) {
            return 0;
        }
        const Array<Float4>& cloud = m_pointClouds[o];
        const AffineTm tm = instanceTransform(m_data, instance, m_params);
        const int n = int(float(cloud.size()) * m_params.pointCloudFraction);
        for (int i = 0; i < n; ++i) {
            const Float4& c = cloud[std::size_t(i)];
            const Point3 p = toPoint3((tm * Pos(c[0], c[1], c[2])).asFloat4());
            gw->marker(&p, MarkerType(13));
        }
        return 0;
    }
    default:
        VELMIX_STOP();
    }
}

int Scatter::drawLegacy(TimeValue t, INode* node, GraphicsWindow* gw, HitRegion* region, int flags) {
    const int type = previewOf(pblock, t);
    m_params.previzType = type;
    int hit = 0;
    if (type != int(ScatterPreview::NONE)) {
        const bool markers = type == int(ScatterPreview::DOT) || type == int(ScatterPreview::POINT_CLOUD);
        if (markers) {
            gw->setTransform(Matrix3());
            gw->startMarkers();
        }
        if ((type == int(ScatterPreview::FULL) || type == int(ScatterPreview::POINT_CLOUD)) && m_previewStale) {
            buildPreviewGeometry(t);
        }
        for (int k = 0; k < m_displayedInstances.size(); ++k) {
            hit |= drawInstanceLegacy(t, m_displayedInstances[k], gw, region, flags);
            if (region && (hit || gw->checkHitCode())) {
                break;
            }
        }
        if (markers) {
            gw->endMarkers();
        }
    }
    gw->setTransform(node ? node->GetObjectTM(t) : Matrix3());
    const float s = pblock ? pblock->GetFloat(ICON_SIZE, t) : 1.f;
    const auto lines = iconLines(s);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        gw->polyline(int(lines[i].size()), lines[i].data(), nullptr, i < 4 ? 1 : 0, nullptr);
    }
    return region ? (hit || gw->checkHitCode() ? 1 : 0) : 0;
}

int Scatter::Display(TimeValue t, INode* node, ViewExp* vpt, int flags) {
    regenerateIfStale(t);
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw) {
        return 0;
    }
    gw->setColor(LINE_COLOR, lineColour(node));
    m_params = makeParamSnapshot(t);
    rebuildDisplayedInstances();
    drawLegacy(t, node, gw, nullptr, flags);
    return 0;
}

int Scatter::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw) {
        return 0;
    }
    gw->setTransform(node ? node->GetObjectTM(t) : Matrix3());
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    const DWORD limits = gw->getRndLimits();
    gw->setRndLimits((limits & ~GW_ILLUM) | GW_PICK);
    gw->clearHitCode();
    const int hit = drawLegacy(t, node, gw, &region, flags);
    gw->setRndLimits(limits);
    return hit;
}

} // namespace Velmix
