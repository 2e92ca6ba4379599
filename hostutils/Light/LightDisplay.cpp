// The light in the viewports: its shape (shaded or as edges), the gizmo of where its light goes
// (direction lines, or the web of its IES profile) and the hit test of the three.

#include "base/geometry/MathConstants.h"
#include "hostutils/Light/Light.h"

#include "base/image/ies/DirectionDistributionImpl.h"
#include "host/objects/Node.h"
#include "host/ui/Viewports.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
namespace E = LightEmission;

constexpr float DEG = Math::PI / 180.f;
/// Polylines of the IES web are drawn in pieces of at most this many points.
constexpr int MAX_PIECE = 32;

// Selection wins over freezing, and freezing over the on or off state, so a light that is both
// selected and frozen gets the selection colour. Otherwise the line is yellow for a light that is
// on and black for one that is off.
Point3 lineColour(Light& light, INode* node) {
    if (node && node->Selected()) {
        return GetUIColor(COLOR_SELECTION);
    }
    if (node && node->IsFrozen()) {
        return GetUIColor(COLOR_FREEZE);
    }
    return light.GetUseLight() ? Point3(1.f, 1.f, 0.f) : Point3(0.f, 0.f, 0.f);
}

} // namespace

// Needs a valid pblock. Fills either the polylines (IES web) or the segments (direction lines) and
// leaves the other empty. Each polyline has its entry in closed at the same index, so the two must
// grow together. m_gizmoBounds is restarted here and covers just the points of this build.
Light::Gizmo Light::buildGizmo(TimeValue t) {
    Gizmo gizmo;
    const float g = std::max(pblock->GetFloat(E::GIZMO_SIZE, t), 0.f);
    refreshIes();
    m_gizmoBounds.Init();
    Abstract::LightType& shape = shapeObject();
    // The returned mesh is not used: the call brings the shape's stored sizes up to time t, and
    // getBounds and getDirectionLines below read those sizes.
    shape.getMesh(t);
    const auto* table = dynamic_cast<const DirectionDistributionImpl*>(m_ies.get());
    if (pblock->GetInt(E::IES_ON, 0) && m_ies && table && table->verticalAngles.size() > 0) {
        const Box3 bounds = shape.getBounds();
        // With g at 1, a direction whose value equals the average lands half a bounds diagonal
        // from the origin. For a sphere of radius 10 that is about 17.3 units, and a direction
        // twice as strong reaches about 34.6.
        const float s = 0.5f * (bounds.pmax - bounds.pmin).Length() * g;
        const float m = m_ies->getAverage();
        // A zero, negative or non-finite average gives scale 0, which collapses the web into the
        // origin instead of dividing by it.
        const float scale = m > 0.f && std::isfinite(m) ? s / m : 0.f;
        const int count = table->verticalAngles.size();
        std::vector<std::vector<Point3>> meridians(12);
        for (int v = 0; v < count; ++v) {
            // The table's angles count from -z: angle 0 gives theta 180 degrees and the direction
            // (0, 0, -1), angle 180 gives +z.
            const float theta = (180.f - table->verticalAngles[v]) * DEG;
            std::vector<Point3> ring;
            for (int k = 0; k < 12; ++k) {
                const float phi = 30.f * float(k) * DEG;
                const Point3 dir(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
                const float value = m_ies->eval(Dir(dir.x, dir.y, dir.z));
                const Point3 p = dir * ((std::isfinite(value) ? value : 0.f) * scale);
                meridians[std::size_t(k)].push_back(p);
                ring.push_back(p);
                m_gizmoBounds += p;
            }
            gizmo.polylines.push_back(std::move(ring));
            gizmo.closed.push_back(true);
        }
        for (const std::vector<Point3>& meridian : meridians) {
            // Neighbouring pieces share one point, so the line has no gap: 40 points become points
            // 0 to 31 and 31 to 39. A meridian of a single point yields no piece.
            for (std::size_t start = 0; start + 1 < meridian.size(); start += MAX_PIECE - 1) {
                const std::size_t end = std::min(meridian.size(), start + MAX_PIECE);
                gizmo.polylines.emplace_back(meridian.begin() + std::ptrdiff_t(start),
                                             meridian.begin() + std::ptrdiff_t(end));
                gizmo.closed.push_back(false);
            }
        }
        return gizmo;
    }
    gizmo.segments = shape.getDirectionLines(t, g);
    for (const Point3& p : gizmo.segments) {
        m_gizmoBounds += p;
    }
    return gizmo;
}

// While picking, drawing ends at the first hit. The hit code is not cleared here, so the caller
// must do that first, as HitTest does.
void Light::drawGizmo(TimeValue t, GraphicsWindow* gw) {
    Gizmo gizmo = buildGizmo(t);
    for (std::size_t i = 0; i < gizmo.polylines.size(); ++i) {
        std::vector<Point3>& line = gizmo.polylines[i];
        gw->polyline(int(line.size()), line.data(), nullptr, gizmo.closed[i] ? 1 : 0, nullptr);
        if (gw->picking() && gw->checkHitCode()) {
            return;
        }
    }
    gw->startSegments();
    for (std::size_t i = 0; i + 1 < gizmo.segments.size(); i += 2) {
        gw->segment(&gizmo.segments[i], 1);
        if (gw->picking() && gw->checkHitCode()) {
            // Leaves the loop rather than the method, so that endSegments still closes the batch.
            break;
        }
    }
    gw->endSegments();
}

void Light::drawTargetLine(TimeValue t, INode* node, GraphicsWindow* gw) {
    if (!node || !node->GetTarget()) {
        return;
    }
    const Point3 line[2] = {Point3(0.f, 0.f, 0.f), Point3(0.f, 0.f, -targetDistance(node, t))};
    if (!gw->picking()) {
        gw->setColor(LINE_COLOR, Point3(76.f / 255.f, 180.f / 255.f, 252.f / 255.f));
    }
    gw->polyline(2, line, nullptr, 0, nullptr);
}

int Light::Display(TimeValue t, INode* node, ViewExp* vpt, int flags) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !node || !pblock) {
        return 0;
    }
    m_hasNode = true;
    const Matrix3 tm = node->GetObjectTM(t);
    // The area comes before the gizmo because lineLength reads the light's emitter area to turn
    // the intensity into a line length.
    computeEmitterArea(t, tm);
    if (!hasSize(t)) {
        return 0;
    }
    gw->setTransform(tm);
    Mesh& mesh = shapeMesh(t);
    Material* material = gw->getMaterial();
    // The window's own material is edited in place below, so this copy is put back before
    // returning; otherwise the light's colour would stay in the window.
    const Material saved = *material;
    Interval valid = FOREVER;
    material->Kd = GetRGBColor(t, valid);
    material->selfIllum = 1.f;
    const Point3 line = lineColour(*this, node);
    if (!node->Selected() && node->IsFrozen()) {
        material->Kd = line;
    } else if (!node->Selected() && !GetUseLight()) {
        // An unselected light that is off is filled black without self-illumination. A selected
        // one keeps its own colour even when it is off.
        material->Kd = Point3(0.f, 0.f, 0.f);
        material->selfIllum = 0.f;
    }
    gw->setColor(LINE_COLOR, line);
    const DWORD limits = gw->getRndLimits();
    if (pblock->GetInt(E::VIEWPORT_WIREFRAME, t)) {
        gw->setRndLimits(limits | GW_WIREFRAME);
    }
    mesh.render(gw, material, nullptr, 0, 1);
    // The limits go back before the gizmo, so the wireframe flag applies to the shape alone.
    gw->setRndLimits(limits);
    drawGizmo(t, gw);
    drawTargetLine(t, node, gw);
    *material = saved;
    return 0;
}

// Tests the gizmo, then the target line, then the shape, and stops at the first that is hit. The
// order matters: a hit on the target line also marks the target pair, which happens only if the
// gizmo was missed.
int Light::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    if (!gw || !node || !pblock || !p) {
        return 0;
    }
    const Matrix3 tm = node->GetObjectTM(t);
    computeEmitterArea(t, tm);
    if (!hasSize(t)) {
        return 0;
    }
    gw->setTransform(tm);
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setHitRegion(&region);
    const DWORD limits = gw->getRndLimits();
    gw->setRndLimits((limits | GW_PICK | GW_WIREFRAME) & ~GW_ILLUM);
    gw->clearHitCode();
    drawGizmo(t, gw);
    int hit = gw->checkHitCode();
    if (!hit) {
        drawTargetLine(t, node, gw);
        hit = gw->checkHitCode();
        if (hit) {
            node->SetTargetNodePair(1);
        }
    }
    if (!hit && !pblock->GetInt(E::VIEWPORT_WIREFRAME, t)) {
        // Starts again from the saved limits without the added wireframe flag, so that a click
        // inside a face counts and not just one on an edge.
        gw->setRndLimits((limits | GW_PICK) & ~GW_ILLUM);
        hit = shapeMesh(t).select(gw, gw->getMaterial(), &region, flags & HIT_ABORTONHIT, 1);
    } else if (!hit) {
        // Wireframe: only the edges take a hit.
        hit = shapeMesh(t).select(gw, gw->getMaterial(), &region, flags & HIT_ABORTONHIT, 1);
    }
    gw->setRndLimits(limits);
    return hit;
}

} // namespace Velmix
