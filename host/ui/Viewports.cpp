/*
 * Draws a scene into a graphics window, picks nodes in it and converts between screen and world
 * measures. Redraw and PickNode first push the current view into the window, then walk the node
 * tree, evaluate each node's modifier stack and call the object's Display or HitTest, which
 * reaches the same window back through getGW. The default object behaviour at the end of the code
 * does both through a triangle mesh. The window, the time and the closest hit are shared between
 * calls, so a pick after a redraw tests at the time last drawn.
 */
#include "host/ui/Viewports.h"

#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/RenderItems.h"

#include <algorithm>
#include <cmath>

namespace Velmix::Host {

ViewExp::~ViewExp() = default;

ViewWindow::~ViewWindow() = default;

HostViewport::HostViewport() = default;
HostViewport::~HostViewport() = default;

void HostViewport::GetRegionRect(float rect[4]) { std::copy(regionRect, regionRect + 4, rect); }

void HostViewport::GetBlowupRect(float rect[4]) { std::copy(blowupRect, blowupRect + 4, rect); }

// A camera node's transform goes from camera to world, so its inverse is the world-to-view
// transform. The camera wins over affineTM when both are set.
Matrix3 HostViewport::ViewTM(TimeValue t) { return camera ? Inverse(camera->GetNodeTM(t)) : affineTM; }

float HostViewport::ViewFOV(TimeValue t) {
    if (camera) {
        // The evaluated object may be null or no camera at all, so its class is checked before the
        // cast; otherwise the viewport's own field of view serves.
        if (Object* object = camera->EvalWorldState(t).obj; object && object->SuperClassID() == CAMERA_CLASS_ID) {
            return static_cast<CameraObject*>(object)->GetFOV(t);
        }
    }
    return fov;
}

void HostViewport::updateView(TimeValue t) {
    if (!m_gw) {
        m_gw = std::make_unique<GraphicsWindow>();
    }
    const float viewFov = ViewFOV(t);
    // The fourth value is the width the field of view spans at the focus distance, divided by
    // zoom: with the defaults 2 * 100 * tan(0.3927) is about 82.8, and zoom 2 halves it. The lower
    // bound keeps a zero zoom from dividing by zero.
    m_gw->setView(ViewTM(t), perspective, viewFov, 2.f * focalDist * std::tan(0.5f * viewFov) / std::max(zoom, 1e-6f),
                  width, height);
}

GraphicsWindow* HostViewport::getGW() {
    // The view is set here just when the window is first made. Later changes to the camera, size
    // or zoom reach the window at the next Redraw or PickNode.
    if (!m_gw) {
        updateView(time);
    }
    return m_gw.get();
}

Point3 HostViewport::SnapPoint(IPoint2 in, IPoint2& out, Matrix3* plane2d, DWORD) {
    out = in;
    GraphicsWindow* gw = getGW();
    const Matrix3 planeToWorld = plane2d ? *plane2d : Matrix3();
    const Matrix3 worldToPlane = Inverse(planeToWorld);
    Point3 origin, direction;
    // The pixel becomes a ray, which is moved into the plane's own space, where the plane is
    // simply z = 0 and the hit already has plane coordinates.
    gw->screenToRay(float(in.x), float(in.y), origin, direction);
    const Point3 o = worldToPlane.PointTransform(origin);
    const Point3 d = worldToPlane.VectorTransform(direction);
    // A ray parallel to the plane never meets it, and the division below would blow up, so the
    // ray's origin dropped onto the plane is returned.
    if (std::fabs(d.z) < 1e-8f) {
        return Point3(o.x, o.y, 0.f);
    }
    // Solves o.z + s * d.z = 0. From o = (0, 0, 10) along d = (1, 0, -2), s is 5 and the point is
    // (5, 0, 0).
    const float s = -o.z / d.z;
    return Point3(o.x + s * d.x, o.y + s * d.y, 0.f);
}

float HostViewport::GetCPDisp(const Point3& base, const Point3& dir, IPoint2 sp1, IPoint2 sp2, BOOL) {
    // The screen movement projected on the screen image of dir, in plane units at base.
    GraphicsWindow* gw = getGW();
    Point3 a, b;
    if (!gw->worldToScreen(base, a) || !gw->worldToScreen(base + Normalize(dir), b)) {
        return 0.f;
    }
    const float sx = b.x - a.x, sy = b.y - a.y;
    const float pixelsPerUnit = std::sqrt(sx * sx + sy * sy);
    // When dir points along the line of sight, its image shrinks to a point and mouse movement
    // says nothing about it.
    if (pixelsPerUnit < 1e-6f) {
        return 0.f;
    }
    const float mx = float(sp2.x - sp1.x), my = float(sp2.y - sp1.y);
    // One division by the length projects the movement on the image of dir, the second turns
    // pixels into units. If one unit covers 10 pixels to the right and the mouse moves 30 right,
    // the result is 300 / 100 = 3.
    return (mx * sx + my * sy) / (pixelsPerUnit * pixelsPerUnit);
}

float HostViewport::GetScreenScaleFactor(const Point3& world) {
    // The view looks down its negative z axis, so the sign is turned to give a positive depth
    // ahead. In perspective a point behind the viewer counts as depth 0 and gives a scale of 0.
    const float v = -ViewTM(time).PointTransform(world).z;
    const float half = 0.5f * float(std::max(width, 1));
    return perspective ? std::max(v, 0.f) * std::tan(0.5f * ViewFOV(time)) / half : focalDist / half;
}

namespace {

// Parents come before their children. The root itself is not passed to f but its children are, and
// a callback that returns early, as for a hidden node, does not keep that node's children from
// being visited.
void visit(INode* node, const std::function<void(INode*)>& f) {
    if (!node) {
        return;
    }
    if (!node->IsRootNode()) {
        f(node);
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        visit(node->GetChildNode(i), f);
    }
}

} // namespace

INode* HostViewport::PickNode(IPoint2 m, PickNodeCallback* filter) {
    // Makes the window if needed, so m_gw can be used directly below, and brings in view changes
    // made since the last drawing.
    updateView(time);
    m_closestHit = nullptr;
    float nearest = 1e30f;
    visit(sceneRoot, [&](INode* node) {
        if (node->IsHidden() || (filter && !filter->Filter(node))) {
            return;
        }
        // The result of the node's modifier stack is what the viewport shows and hits.
        Object* object = node->GetObjectRef() ? node->EvalWorldState(time).obj : nullptr;
        if (!object) {
            return;
        }
        m_gw->clearHitCode();
        // Cleared before the test so that PickSelection, which reads this flag after the pick,
        // sees what this hit test set and not the result of an earlier pick.
        node->SetTargetNodePair(0);
        IPoint2 p = m;
        if (object->HitTest(time, node, HITTYPE_POINT, 0, 0, &p, this)) {
            const float d = m_gw->getHitDistance();
            // The first hit is taken whatever its distance. At equal distances the node visited
            // first stays.
            if (!m_closestHit || d < nearest) {
                nearest = d;
                m_closestHit = node;
            }
        }
        m_gw->clearHitCode();
        m_gw->setHitRegion(nullptr);
    });
    return m_closestHit;
}

void HostViewport::PickSelection(IPoint2 m, INodeTab& nodes, PickNodeCallback* filter) {
    // Emptied before the pick, so a miss leaves no earlier selection in the table.
    nodes.ZeroCount();
    INode* hit = PickNode(m, filter);
    if (!hit) {
        return;
    }
    nodes.AppendOne(hit);
    if (INode* target = hit->GetTargetNodePair() ? hit->GetTarget() : nullptr) {
        nodes.AppendOne(target);
    }
}

void HostViewport::Redraw(INode* root, TimeValue t) {
    time = t;
    updateView(t);
    m_gw->clearRecording();
    m_gw->setHitRegion(nullptr);
    visit(root, [&](INode* node) {
        if (node->IsHidden()) {
            return;
        }
        // Both objects are needed: the evaluated one is drawn, while the node's direct reference
        // is what holds the modifier list used at the end.
        Object* reference = node->GetObjectRef();
        // The result of the node's modifier stack is what the viewport shows.
        Object* object = reference ? node->EvalWorldState(t).obj : nullptr;
        if (!object) {
            return;
        }
        m_gw->setCurrentNode(node);
        m_gw->setRndLimits(wireframe ? GW_WIREFRAME | GW_Z_BUFFER : GW_ILLUM | GW_Z_BUFFER);
        m_gw->setTransform(node->GetObjectTM(t));
        // Render items are drawn only while the viewports run retained; in legacy mode every
        // object draws itself.
        IDisplayManager* manager = GetIDisplayManager();
        // Null in legacy mode, and also when the object does not offer the interface; both cases
        // end in the object's own Display.
        auto* display = manager && manager->IsRetainedModeEnabled()
                            ? dynamic_cast<IObjectDisplay2*>(object->GetInterface(IOBJECT_DISPLAY2_INTERFACE_ID))
                            : nullptr;
        if (display) {
            UpdateDisplayContext context{t, wireframe};
            UpdateNodeContext nodeContext{node};
            RenderItemContainer items;
            display->PrepareDisplay(context);
            display->UpdatePerNodeItems(context, nodeContext, items);
            if (display->GetObjectDisplayRequirement() & ObjectDisplayRequireUpdatePerViewItems) {
                UpdateViewContext viewContext{this, wireframe};
                display->UpdatePerViewItems(context, nodeContext, viewContext, items);
            }
            RecordRenderItems(items, node, t, *m_gw, wireframe);
            if (display->GetObjectDisplayRequirement() & ObjectDisplayRequireLegacyDisplayMode) {
                // Set again so that the legacy drawing starts from the node's transform whatever
                // the recorded items left in the window. The modifiers below get the same
                // treatment, each before its own Display.
                m_gw->setTransform(node->GetObjectTM(t));
                object->Display(t, node, this, 0);
            }
        } else {
            object->Display(t, node, this, 0);
        }
        if (reference->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
            auto* derived = static_cast<IDerivedObject*>(reference);
            for (int i = 0; i < derived->NumModifiers(); ++i) {
                Modifier* modifier = derived->GetModifier(i);
                if (modifier && modifier->IsEnabled()) {
                    ModContext context;
                    m_gw->setTransform(node->GetObjectTM(t));
                    modifier->Display(t, node, this, 0, &context);
                }
            }
        }
    });
    // Whatever is drawn after the walk must not be credited to the last node.
    m_gw->setCurrentNode(nullptr);
}

// Objects' default viewport behaviour: the mesh they convert to.

namespace {

// The mesh belongs to the converted object, so it is valid until releaseConverted is called.
// Callers pass converted on to that function once they are done with the mesh; it is null when no
// conversion took place.
Mesh* meshOf(Object* object, TimeValue t, Object*& converted) {
    converted = nullptr;
    if (!object || !object->CanConvertToType(TRIOBJ_CID)) {
        return nullptr;
    }
    converted = object->ConvertToType(t, TRIOBJ_CID);
    return converted ? &static_cast<TriObject*>(converted)->GetMesh() : nullptr;
}

void releaseConverted(Object* object, Object* converted) {
    // A conversion may hand back the object itself, which must not be deleted here; a separate
    // result is temporary and is.
    if (converted && converted != object) {
        converted->DeleteThis();
    }
}

} // namespace

int Object::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    Object* converted = nullptr;
    Mesh* mesh = gw ? meshOf(this, t, converted) : nullptr;
    if (!mesh) {
        return 0;
    }
    gw->setTransform(node ? node->GetObjectTM(t) : Matrix3());
    // Selection wins over frozen, and frozen over the node's wire colour. This affects lines; the
    // diffuse colour set below stays the wire colour even for a selected node.
    const Point3 wire = node ? (node->Selected() ? GetUIColor(COLOR_SELECTION)
                                                 : node->IsFrozen() ? GetUIColor(COLOR_FREEZE)
                                                                    : WireColorToPoint3(node->GetWireColor()))
                             : Point3(1, 1, 1);
    gw->setColor(LINE_COLOR, wire);
    // Works on a copy, so the window's own material keeps its diffuse colour.
    Material material = *gw->getMaterial();
    material.Kd = node ? WireColorToPoint3(node->GetWireColor()) : Point3(0.5f, 0.5f, 0.5f);
    mesh->render(gw, &material, nullptr, 0, 1);
    releaseConverted(this, converted);
    return 0;
}

int Object::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
    Object* converted = nullptr;
    // Without a window or a screen point nothing is converted, and the test reports no hit.
    Mesh* mesh = gw && p ? meshOf(this, t, converted) : nullptr;
    if (!mesh) {
        return 0;
    }
    HitRegion region;
    MakeHitRegion(region, type, crossing, 4, p);
    gw->setTransform(node ? node->GetObjectTM(t) : Matrix3());
    gw->clearHitCode();
    // Of the caller's flags just the abort bit is passed on. The result is kept in a variable
    // because the converted object has to be released before returning.
    const BOOL hit = mesh->select(gw, gw->getMaterial(), &region, flags & HIT_ABORTONHIT, 1);
    releaseConverted(this, converted);
    return hit;
}

void Object::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) { box = GetBoundingBox(t); }

void Object::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
    Box3 local;
    GetLocalBoundBox(t, node, vpt, local);
    box.Init();
    // An empty box has no meaningful corners; the result then stays as Init left it.
    if (local.IsEmpty()) {
        return;
    }
    const Matrix3 tm = node ? node->GetObjectTM(t) : Matrix3();
    // Under a rotation the two extreme corners are not enough, so all eight are transformed and
    // enclosed. The bits of i choose the maximum per axis: i = 5 takes maximum x, minimum y and
    // maximum z. The box can be larger than the object's tightest one.
    for (int i = 0; i < 8; ++i) {
        box += tm.PointTransform(Point3(i & 1 ? local.pmax.x : local.pmin.x, i & 2 ? local.pmax.y : local.pmin.y,
                                        i & 4 ? local.pmax.z : local.pmin.z));
    }
}

} // namespace Velmix::Host
