/*
 * Answers the host's shading queries from one core shading point. The shared base keeps pointers
 * to the core point, the render parameters and an optional map cache record, so all of them must
 * outlive the context. The surface context reads geometry from the core and identity from the
 * hit's instance data, which may be absent. The background context has only a ray, so it builds
 * its position, normal and screen coordinates from that ray and the scene bounds. Unknown
 * projections and reference frames end in VELMIX_STOP, while unknown commands return 0.
 */
#include "hostplugin/velmixApi/MaxShadeContext.h"

#include "base/common/Exception.h"
#include "core/api/IInstance.h"
#include "host/materials/MtlBase.h"
#include "host/objects/Node.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace Velmix {

using Host::Point2;
using Host::Point3;

namespace {

Point3 toPoint(const Float4& v) { return Point3(v[0], v[1], v[2]); }

// toPos makes the transform's translation count, whereas toDir in transformVector leaves it out.
// With a scale of 2 and a shift of 10 in x, the point (1, 2, -1) becomes (12, 4, -2) but the
// vector (1, 2, 3) becomes (2, 4, 6).
Point3 transformPoint(const AffineTm& tm, const Point3& p) { return toPoint3(tm * toPos(p)); }

Point3 transformVector(const AffineTm& tm, const Point3& v) { return toPoint3(tm * toDir(v)); }

} // namespace

float approximateLength(const Point3& v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared <= 0.f) {
        return 0.f;
    }
    // The reciprocal of the reciprocal square root is the length: (0, 0, -4) has the square 16,
    // which gives about 0.25 and then about 4. Results can differ from std::sqrt in the last
    // digits, so do not compare them for equality.
    const __m128 r = _mm_rsqrt_ss(_mm_set_ss(squared));
    return _mm_cvtss_f32(_mm_rcp_ss(r));
}

// MaxShadeContextBase -----------------------------------------------------------------------

MaxShadeContextBase::MaxShadeContextBase(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params)
    : m_core(&core), m_cache(cache), m_params(&params) {
    mode = 0;
    nLights = 0;
    rayLevel = 0;
    shadow = 1;
    doMaps = 1;
    backFace = 0;
    filterMaps = params.texmapFiltering != 0 ? 1 : 0;
    globContext = &params;
}

Host::BOOL MaxShadeContextBase::InMtlEditor() { return m_params->inMtlEdit; }

int MaxShadeContextBase::ProjType() {
    const int type = m_params->projType;
    // Checked at the call and not in the constructor, so a context can be made before the
    // projection is set up and fails only if it is asked.
    if (type != Host::PROJ_PERSPECTIVE && type != Host::PROJ_PARALLEL) {
        VELMIX_STOP();
    }
    return type;
}

Host::TimeValue MaxShadeContextBase::CurTime() { return m_params->time; }

std::intptr_t MaxShadeContextBase::Execute(int command, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    return command == CORE_POINT_COMMAND ? reinterpret_cast<std::intptr_t>(m_core) : 0;
}

float MaxShadeContextBase::CamNearRange() { return m_params->viewParams.nearRange; }

float MaxShadeContextBase::CamFarRange() { return m_params->viewParams.farRange; }

Point3 MaxShadeContextBase::rayDirection() const { return toPoint3(m_core->getRay().direction); }

Point3 MaxShadeContextBase::rayOrigin() const { return toPoint3(m_core->getRay().origin); }

Host::BOOL MaxShadeContextBase::GetCache(Host::Texmap* map, Host::AColor& value) {
    if (!m_cache) {
        return 0;
    }
    const auto key = std::uint64_t(reinterpret_cast<std::uintptr_t>(map));
    // The search runs from the oldest entry, so with two entries under one key the first one
    // stored wins. On a miss the caller's value is left as it was.
    for (int i = 0; i < m_cache->count; ++i) {
        if (m_cache->keys[i] == key) {
            const float* v = m_cache->values[i];
            value = Host::AColor(v[0], v[1], v[2], v[3]);
            return 1;
        }
    }
    return 0;
}

Host::BOOL MaxShadeContextBase::GetCache(Host::Texmap* map, float& value) {
    if (!m_cache) {
        return 0;
    }
    // A map at 0x1000 has its colour under 0x1000 and its float under 0x1001, so both can be held
    // at once. PutCache must form the same key.
    const auto key = std::uint64_t(reinterpret_cast<std::uintptr_t>(map)) + 1;
    for (int i = 0; i < m_cache->count; ++i) {
        if (m_cache->keys[i] == key) {
            value = m_cache->values[i][0];
            return 1;
        }
    }
    return 0;
}

void MaxShadeContextBase::PutCache(Host::Texmap* map, const Host::AColor& value) {
    // Colour and float entries share the same seven slots. A full record drops the new value
    // silently, and the map is then simply evaluated again by a caller that finds no entry.
    if (!m_cache || m_cache->count >= MapCacheRecord::CAPACITY) {
        return;
    }
    const int i = m_cache->count++;
    m_cache->keys[i] = std::uint64_t(reinterpret_cast<std::uintptr_t>(map));
    m_cache->values[i][0] = value.r;
    m_cache->values[i][1] = value.g;
    m_cache->values[i][2] = value.b;
    m_cache->values[i][3] = value.a;
}

void MaxShadeContextBase::PutCache(Host::Texmap* map, float value) {
    if (!m_cache || m_cache->count >= MapCacheRecord::CAPACITY) {
        return;
    }
    const int i = m_cache->count++;
    m_cache->keys[i] = std::uint64_t(reinterpret_cast<std::uintptr_t>(map)) + 1;
    // The float overload of GetCache reads only the first of the four components, but all four are
    // set so that none keeps an older value.
    std::fill(m_cache->values[i], m_cache->values[i] + 4, value);
}

// MaxShadeContext ---------------------------------------------------------------------------

MaxShadeContext::MaxShadeContext(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params)
    : MaxShadeContextBase(core, cache, params) {
    // The core packs two numbers into 64 bits: the face in the low half, the material in the high
    // half. 0x400000011 gives face 17 and material 4.
    const std::uint64_t value = core.getFaceId();
    m_faceNumber = int(std::uint32_t(value & 0xffffffffu));
    mtlNum = int(std::uint32_t(value >> 32));
    // Null when the hit carries no instance data or data of another type, so every use below has
    // to test the pointer.
    m_instanceData = dynamic_cast<MaxInstanceData*>(core.getInstanceData());
    // Zero is a real override; a negative value keeps the material number taken from the face id.
    if (m_instanceData && m_instanceData->materialIdOverride >= 0) {
        mtlNum = m_instanceData->materialIdOverride;
    }
}

Host::INode* MaxShadeContext::Node() { return m_instanceData ? m_instanceData->shadingNode : m_params->sceneRoot; }

// The object comes from the data's node, not from the shading node that Node() returns; for a
// scattered instance the two can differ.
Host::Object* MaxShadeContext::GetEvalObject() {
    return m_instanceData && m_instanceData->node ? m_instanceData->node->GetObjectRef() : nullptr;
}

Point3 MaxShadeContext::BarycentricCoords() { return toPoint(m_core->getBarycentrics()); }

Point3 MaxShadeContext::Normal() { return toPoint3(m_core->getShadingNormal()); }

Point3 MaxShadeContext::GNormal() { return toPoint3(m_core->getGeometricNormal()); }

// Uses the shading normal, not the geometric one. Direction (0, 0, -1) on normal (0, 0.6, 0.8)
// gives (0, 0.96, 0.28).
Point3 MaxShadeContext::ReflectVector() { return Host::Normalize(Host::ReflectOf(rayDirection(), Normal())); }

Point3 MaxShadeContext::RefractVector(float ior) {
    const Point3 d = rayDirection();
    const Point3 n = Normal();
    const float eta = 1.f / ior;
    const float c = Host::DotProd(d, n);
    // k is the squared cosine of the refracted angle. With ior 1.5 and c = -0.8, eta is 0.667 and
    // k is 0.84, so the ray bends to about (0, -0.23, -0.973). The formula expects a unit normal
    // facing against the ray, which makes c negative. For unit vectors k drops below zero only
    // when ior is less than 1.
    const float k = 1.f - eta * eta * (1.f - c * c);
    if (k >= 0.f) {
        return Host::Normalize(d * eta - n * (std::sqrt(k) + eta * c));
    }
    // Total internal reflection.
    return d - n * (2.f * c);
}

// The override starts at -1, so the core's value holds until SetIOR stores something positive.
// Storing zero or a negative number brings the core's value back.
float MaxShadeContext::GetIOR() { return m_iorOverride > 0.f ? m_iorOverride : m_core->getIor(); }

Point3 MaxShadeContext::P() { return toPoint3(m_core->getPosition()); }

float MaxShadeContext::footprint() const { return m_core->getFootprint(1.f); }

void MaxShadeContext::DP(Point3& dpdx, Point3& dpdy) { dpdx = dpdy = DP(); }

Point3 MaxShadeContext::DP() {
    // One scalar footprint stands for the change of position along all three axes, so the
    // two-argument DP hands out the same vector for both screen directions.
    const float f = footprint();
    return Point3(f, f, f);
}

Point3 MaxShadeContext::PObj() { return transformPoint(m_core->getInstanceInverseTm(), P()); }

Host::Box3 MaxShadeContext::ObjectBox() {
    const BBox bounds = m_core->getInstanceWorldBounds();
    Host::Box3 box;
    box.pmin = toPoint(bounds.minimum);
    box.pmax = toPoint(bounds.maximum);
    return box;
}

Point3 MaxShadeContext::PObjRelBox() { return toPoint(m_core->getObjectBoxPosition()); }

void MaxShadeContext::ScreenUV(Point2& uv, Point2& duv) {
    const Vector2 q = m_core->cameraQuery();
    const float w = float(m_params->devWidth), h = float(m_params->devHeight);
    // Zero derivatives give maps no screen-space filter width on a surface. The position is a
    // plain fraction of the frame: pixel 12.6 of 100 becomes 0.126, and y is not flipped as it is
    // in ScreenCoord.
    duv = Point2(0.f, 0.f);
    uv = Point2(std::clamp(q.x / w, 0.f, 1.f), std::clamp(q.y / h, 0.f, 1.f));
}

Point2 MaxShadeContext::ScreenCoord() {
    const Vector2 q = m_core->cameraQuery();
    const float w = float(m_params->devWidth), h = float(m_params->devHeight);
    // The inner max keeps the upper bound at zero or more, since std::clamp needs its bounds in
    // order. Clamping before the integer cast keeps the result on a valid pixel.
    const float x = std::clamp(q.x, 0.f, std::max(w - 1.f, 0.f));
    const float y = std::clamp(q.y, 0.f, std::max(h - 1.f, 0.f));
    // Host rows count from the opposite edge: row 7 of 50 becomes 42.
    return Point2(float(int(x)), h - float(int(y)) - 1.f);
}

// In the material editor channel 3 is read as 1, while 0 stays 0.
int MaxShadeContext::channelOf(int channel) const { return m_params->inMtlEdit ? std::min(channel, 1) : channel; }

Point3 MaxShadeContext::UVW(int channel) { return toPoint(m_core->getMapCoords(channelOf(channel))); }

Point3 MaxShadeContext::DUVW(int channel) {
    const Point3 g = toPoint(m_core->getMapCoordsGradient(channelOf(channel)));
    return g * footprint();
}

void MaxShadeContext::DPdUVW(Point3 dP[3], int channel) {
    const AffineTm frame = m_core->getDpDuvw(channelOf(channel));
    for (int k = 0; k < 3; ++k) {
        // Each derivative is a column of the frame, so its x, y and z come from three different
        // rows. Swapping the indices would transpose the basis.
        dP[k] = Point3(frame[0][k], frame[1][k], frame[2][k]);
    }
}

int MaxShadeContext::BumpBasisVectors(Point3 dP[2], int, int channel) {
    Point3 all[3];
    DPdUVW(all, channel);
    dP[0] = all[0];
    dP[1] = all[1];
    return 1;
}

Point3 MaxShadeContext::PointTo(const Point3& p, Host::RefFrame frame) {
    switch (frame) {
    case Host::REF_CAMERA:
        // Camera space here carries only the distance from the ray origin, in z. PointFrom returns
        // a camera point unchanged, so the two calls are not inverses for this frame.
        return Point3(0.f, 0.f, approximateLength(p - rayOrigin()));
    case Host::REF_WORLD:
        return p;
    case Host::REF_OBJECT:
        return transformPoint(m_core->getInstanceInverseTm(), p);
    default:
        VELMIX_STOP();
    }
}

Point3 MaxShadeContext::PointFrom(const Point3& p, Host::RefFrame frame) {
    switch (frame) {
    case Host::REF_CAMERA:
    case Host::REF_WORLD:
        return p;
    case Host::REF_OBJECT:
        return transformPoint(m_core->getInstanceTm(), p);
    default:
        VELMIX_STOP();
    }
}

Point3 MaxShadeContext::VectorTo(const Point3& v, Host::RefFrame frame) {
    switch (frame) {
    case Host::REF_CAMERA:
    case Host::REF_WORLD:
        return v;
    case Host::REF_OBJECT:
        return transformVector(m_core->getInstanceInverseTm(), v);
    default:
        VELMIX_STOP();
    }
}

Point3 MaxShadeContext::VectorFrom(const Point3& v, Host::RefFrame frame) {
    switch (frame) {
    case Host::REF_CAMERA:
    case Host::REF_WORLD:
        return v;
    case Host::REF_OBJECT:
        return transformVector(m_core->getInstanceTm(), v);
    default:
        VELMIX_STOP();
    }
}

std::intptr_t MaxShadeContext::Execute(int command, std::uintptr_t arg1, std::uintptr_t arg2, std::uintptr_t arg3) {
    switch (command) {
    case INSTANCE_ID_COMMAND: {
        return std::intptr_t(hitInstanceId(*m_core).getOr(0));
    }
    case INSTANCE_INFO_COMMAND:
    case INSTANCE_INFO_COMMAND2: {
        auto* colour = reinterpret_cast<Point3*>(arg1);
        auto* index = reinterpret_cast<int*>(arg2);
        auto* face = reinterpret_cast<int*>(arg3);
        // The outputs are still written without instance data, so a caller never reads its own
        // uninitialised variables. Each pointer is optional. The answer 2 means there is no
        // instance index, also when data exists but its index is -1.
        if (!m_instanceData) {
            if (colour) {
                *colour = Point3(0.f, 0.f, 0.f);
            }
            if (index) {
                *index = -1;
            }
            if (face) {
                *face = -1;
            }
            return 2;
        }
        if (colour) {
            *colour = Point3(m_instanceData->instanceColor[0], m_instanceData->instanceColor[1],
                             m_instanceData->instanceColor[2]);
        }
        if (index) {
            *index = m_instanceData->instanceIndex;
        }
        if (face) {
            *face = m_faceNumber;
        }
        return m_instanceData->instanceIndex == -1 ? 2 : 1;
    }
    case HIT_KEYS_COMMAND: {
        auto* keys = reinterpret_cast<RenderHitKeys*>(arg1);
        // On failure the caller's keys stay untouched, so the return value has to be tested before
        // they are used.
        if (!m_instanceData || !keys) {
            return 0;
        }
        keys->instanceKey = m_instanceData->hash;
        keys->gbufferId = m_instanceData->objectId;
        return 1;
    }
    default:
        return MaxShadeContextBase::Execute(command, arg1, arg2, arg3);
    }
}

// MaxBgShadeContext -------------------------------------------------------------------------

MaxBgShadeContext::MaxBgShadeContext(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params)
    : MaxShadeContextBase(core, cache, params) {}

Point3 MaxBgShadeContext::Normal() { return rayDirection() * -1.f; }

Point3 MaxBgShadeContext::GNormal() { return rayDirection() * -1.f; }

Point3 MaxBgShadeContext::ReflectVector() { return rayDirection() * -1.f; }

Point3 MaxBgShadeContext::P() { return rayOrigin() + rayDirection() * 100.f; }

Point2 MaxBgShadeContext::ScreenCoord() {
    // A camera ray's own origin has no useful projection, so a point one unit along it is
    // projected. A deeper ray uses its origin, which gives the pixel where the ray started.
    const Point3 projected = m_core->getDepth() == 0 ? rayOrigin() + rayDirection() : rayOrigin();
    const Vector2 q = m_core->cameraQueryAt(toPos(projected));
    // Casting an infinite or NaN float to int is undefined, so such projections answer with the
    // zero corner.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
        return Point2(0.f, 0.f);
    }
    const float h = float(m_params->devHeight);
    return Point2(float(int(q.x)), h - float(int(q.y)) - 1.f);
}

void MaxBgShadeContext::ScreenUV(Point2& uv, Point2& duv) {
    const float width = float(m_params->devWidth), height = float(m_params->devHeight);
    duv = Point2(1.f / width, 1.f / height);
    const Point3 origin = rayOrigin();
    const Point3 d = rayDirection();
    const Point3 camera = toPoint3(m_core->getCameraPosition());
    const BBox bounds = m_core->getSceneBounds();
    // The box is widened to hold the camera, so its diagonal is a distance on the scale of the
    // whole view even when the camera stands far outside the scene.
    const Point3 lo(std::min(bounds.minimum[0], camera.x), std::min(bounds.minimum[1], camera.y),
                    std::min(bounds.minimum[2], camera.z));
    const Point3 hi(std::max(bounds.maximum[0], camera.x), std::max(bounds.maximum[1], camera.y),
                    std::max(bounds.maximum[2], camera.z));
    const Point3 ext = hi - lo;
    const float length = approximateLength(ext);
    float t = length;
    if (m_params->inMtlEdit) {
        // The chosen distance moves the ray 0.3 of the diagonal along y. A nearly horizontal ray
        // would divide by zero, so 1e-5 takes the place of its slope.
        const float a = std::fabs(d.y) > 1e-6f ? std::fabs(d.y) : 1e-5f;
        t = length * 1.5f * 0.2f / a;
    }
    const Vector2 q = m_core->cameraQueryAt(toPos(origin + d * t));
    float su = 1.f, sv = 1.f, ou = 0.f, ov = 0.f;
    const int type = m_params->rendParams.rendType;
    if (type == Host::RENDTYPE_BLOWUP || type == Host::RENDTYPE_REGIONCROP) {
        const Host::FrameRendParams& f = m_params->frameParams;
        // A blown-up or cropped render covers part of the full frame, so its coordinates are
        // squeezed into that part. With width 100 and a region from 20 to 60, pixel 50 gives 0.5 *
        // 0.4 + 0.2 = 0.4. The v offset is measured from regymax because y runs the other way.
        su = float(f.regxmax - f.regxmin) / width;
        ou = float(f.regxmin) / width;
        sv = float(f.regymax - f.regymin) / height;
        ov = (height - float(f.regymax)) / height;
    }
    uv = Point2(q.x * duv.x * su + ou, q.y * duv.y * sv + ov);
    // The small tolerance absorbs rounding at the frame's edge, and the clamp then keeps the
    // result strictly between 0 and 1. A NaN fails these comparisons and goes on to the box
    // lookup.
    if (uv.x >= -0.001f && uv.x <= 1.001f && uv.y >= -0.001f && uv.y <= 1.001f) {
        uv = Point2(std::clamp(uv.x, 1e-6f, 0.999999f), std::clamp(uv.y, 1e-6f, 0.999999f));
        return;
    }
    // A direction outside the frame: the face of the grown scene box the ray leaves through.
    const Point3 centre = (lo + hi) * 0.5f;
    // The added one percent of the diagonal gives a flat scene some thickness on every axis,
    // without which the divisions by the box size below would be by zero.
    const float grow = 0.01f * length;
    const Point3 half(grow + 1.1354f * ext.x * 0.5f, grow + 1.1354f * ext.y * 0.5f, grow + 1.1354f * ext.z * 0.5f);
    const Point3 gmin = centre - half, gmax = centre + half;
    float tNear = -std::numeric_limits<float>::infinity(), tFar = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float t1 = (gmin[axis] - origin[axis]) / d[axis];
        const float t2 = (gmax[axis] - origin[axis]) / d[axis];
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
    }
    // Inside the box tNear lies behind the origin and tFar is the exit. A ray that misses the box
    // falls back to its origin.
    const float te = tFar >= tNear ? tFar : 0.f;
    const Point3 e = origin + d * te;
    const Point3 rel((e.x - gmin.x) / (gmax.x - gmin.x), (e.y - gmin.y) / (gmax.y - gmin.y),
                     (e.z - gmin.z) / (gmax.z - gmin.z));
    int axis;
    // At the exit point one coordinate is about 1 on a maximum face or about 0 on a minimum face.
    // So (1, 0.4, 0.7) picks x and gives uv (0.4, 0.7), and (0.3, 0, 0.6) picks y and gives (0.3,
    // 0.6).
    const float largest = std::max({rel.x, rel.y, rel.z});
    if (largest >= 0.999999f) {
        axis = rel.x > rel.y && rel.x > rel.z ? 0 : (rel.y > rel.z ? 1 : 2);
    } else {
        axis = rel.x < rel.y && rel.x < rel.z ? 0 : (rel.y <= rel.x && rel.y < rel.z ? 1 : 2);
    }
    switch (axis) {
    case 0:
        uv = Point2(rel.y, rel.z);
        break;
    case 1:
        uv = Point2(rel.x, rel.z);
        break;
    case 2:
        uv = Point2(rel.x, rel.y);
        break;
    default:
        VELMIX_STOP();
    }
    // Within 1.1 pixels of a face's edge the filter width drops to zero, so that filtering does
    // not reach over the seam. For width 100 that is u below 0.011 or above 0.989.
    const float ex = 1.1f * duv.x, ey = 1.1f * duv.y;
    duv = Point2(ex < uv.x && uv.x < 1.f - ex ? duv.x : 0.f, ey < uv.y && uv.y < 1.f - ey ? duv.y : 0.f);
}

Point3 MaxBgShadeContext::UVW(int) {
    Point2 uv, duv;
    ScreenUV(uv, duv);
    return Point3(uv.x, uv.y, 0.f);
}

void MaxBgShadeContext::DPdUVW(Point3 dP[3], int) {
    dP[0] = dP[1] = dP[2] = Point3(0.f, 0.f, 0.f);
}

Point3 MaxBgShadeContext::PointTo(const Point3& p, Host::RefFrame frame) {
    switch (frame) {
    case Host::REF_CAMERA:
        return Point3(0.f, 0.f, approximateLength(p - rayOrigin()));
    case Host::REF_WORLD:
    case Host::REF_OBJECT:
        // There is no instance behind a background ray, so object space is the same as world
        // space.
        return p;
    default:
        VELMIX_STOP();
    }
}

} // namespace Velmix
