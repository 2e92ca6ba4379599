#include "core/scene/embree/EmbreeGroupPart.h"

#include "core/scene/embree/EmbreeCallbacks.h"
#include "core/scene/embree/EmbreeCommit.h"
#include "core/scene/embree/EmbreeDevice.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Triangle.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace Velmix {

namespace {

std::atomic<std::uint64_t> g_nextSerial{1};

/// Motion segments of one part at most; finer key mixes fall back to the largest key count.
constexpr int MAX_MOTION_SEGMENTS = 64;

/// The vertex-index triple of a triangle of either kind whose vertices do not move.
IndexTriple stillTriple(const Abstract::Primitive& primitive) {
    if (const auto* animated = dynamic_cast<const AnimatedTriangle*>(&primitive)) {
        return animated->vertexIndices;
    }
    return static_cast<const Triangle&>(primitive).vertexIndices;
}

/// Motion segments of the triangles [first, end): 0 when no vertex moves (normals alone may),
/// else the least common multiple of their vertex key segments, so that every key of every
/// triangle lies on a segment boundary and the linear motion between boundaries is exact; the
/// largest segment count when that multiple would exceed MAX_MOTION_SEGMENTS.
int motionSegmentsOf(const GeometryGroup& group, int first, int end) {
    int multiple = 0;
    int largest = 0;
    for (int i = first; i < end; ++i) {
        const auto* animated = dynamic_cast<const AnimatedTriangle*>(group.primitive(i));
        if (animated == nullptr || animated->vertexKeyCount < 2) {
            continue;
        }
        const int segments = animated->vertexKeyCount - 1;
        largest = std::max(largest, segments);
        multiple = multiple == 0 ? segments : std::lcm(multiple, segments);
        multiple = std::min(multiple, MAX_MOTION_SEGMENTS + 1);
    }
    return multiple <= MAX_MOTION_SEGMENTS ? multiple : largest;
}

/// The corner of a triangle at segment boundary j of segments: its own keys blended at that
/// time, with the key position taken as an exact fraction.
Pos cornerAtBoundary(const GeometryGroup& group, const Abstract::Primitive& primitive, int corner, int j,
                     int segments) {
    const auto* animated = dynamic_cast<const AnimatedTriangle*>(&primitive);
    if (animated == nullptr || animated->vertexKeyCount < 2) {
        return group.vertices[stillTriple(primitive)[corner]];
    }
    const int scaled = j * (animated->vertexKeyCount - 1);
    const int key = std::min(scaled / segments, animated->vertexKeyCount - 1);
    const int rest = scaled - key * segments;
    const Pos& a = group.vertices[animated->vertexKeys[key][corner]];
    if (rest == 0) {
        return a;
    }
    const Pos& b = group.vertices[animated->vertexKeys[key + 1][corner]];
    const float w = float(rest) / float(segments);
    return Pos((a.asFloat4() * (1.f - w) + b.asFloat4() * w) & xyzMask());
}

/// A triangle mesh of count triangles with both filters and this part as user data.
RTCGeometry newTriangleMesh(EmbreeGroupPart* part, int timeSteps) {
    RTCGeometry geometry = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetGeometryTimeStepCount(geometry, unsigned(timeSteps));
    rtcSetGeometryIntersectFilterFunction(geometry, EmbreeCallbacks::triangleFilter);
    rtcSetGeometryOccludedFilterFunction(geometry, EmbreeCallbacks::triangleFilter);
    rtcSetGeometryUserData(geometry, part);
    return geometry;
}

unsigned attach(RTCScene scene, RTCGeometry geometry) {
    rtcCommitGeometry(geometry);
    const unsigned id = rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    return id;
}

} // namespace

EmbreeGroupPart::EmbreeGroupPart(EmbreeTimeWindow* timeWindow, GeometryGroup* group, int first, int end,
                                 SceneInstance* instance)
    : m_serial(g_nextSerial.fetch_add(1)), m_group(group), m_first(first), m_end(end), m_timeWindow(timeWindow), m_instance(instance) {}

EmbreeGroupPart::~EmbreeGroupPart() {
    releaseEmbreeScene(m_ownScene);
    for (RTCScene scene : m_motionScenes) {
        releaseEmbreeScene(scene);
    }
}

void EmbreeGroupPart::buildOwnScenes(const EmbreeSceneFlags& flags, Scheduler& scheduler) {
    if (isFlattened() || m_end <= m_first || m_ownScene != nullptr || !m_motionScenes.isEmpty()) {
        return;
    }
    // Every triangle of the range counts: animated triangles may move their vertices, their
    // normals or both, with key counts of their own.
    const int segments = motionSegmentsOf(*m_group, m_first, m_end);
    if (segments == 0) {
        buildStaticScene(flags, scheduler);
    } else {
        buildMotionScenes(segments, flags, scheduler);
    }
}

void EmbreeGroupPart::buildStaticScene(const EmbreeSceneFlags& flags, Scheduler& scheduler) {
    const int count = m_end - m_first;
    m_ownScene = flags.newScene();
    RTCGeometry mesh = newTriangleMesh(this, 1);
    // The group's vertices are read in place.
    rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, m_group->vertices.data(), 0,
                               sizeof(Pos), unsigned(m_group->vertices.size()));
    auto* indices = static_cast<std::uint32_t*>(
        rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), unsigned(count)));
    for (int k = 0; k < count; ++k) {
        const IndexTriple triple = stillTriple(*m_group->primitive(m_first + k));
        for (int corner = 0; corner < 3; ++corner) {
            indices[3 * k + corner] = std::uint32_t(triple[corner]);
            m_objectBounds.grow(m_group->vertices[triple[corner]]);
        }
    }
    attach(m_ownScene, mesh);
    commitEmbreeScene(m_ownScene, &scheduler);
}

void EmbreeGroupPart::buildMotionScenes(int segments, const EmbreeSceneFlags& flags, Scheduler& scheduler) {
    const int count = m_end - m_first;
    m_motionScenes.reallocate(segments, false);
    m_identityIndices.reallocate(3 * count, false);
    for (int i = 0; i < 3 * count; ++i) {
        m_identityIndices[i] = std::uint32_t(i);
    }
    m_keyVertices.reallocate(segments + 1, false);
    for (int j = 0; j <= segments; ++j) {
        Array<Pos, HeapAllocator, int>& keys = m_keyVertices[j];
        keys.reallocate(3 * count, false);
        for (int e = 0; e < count; ++e) {
            const Abstract::Primitive& primitive = *m_group->primitive(m_first + e);
            for (int corner = 0; corner < 3; ++corner) {
                keys[3 * e + corner] = cornerAtBoundary(*m_group, primitive, corner, j, segments);
            }
        }
    }
    for (int s = 0; s < segments; ++s) {
        m_motionScenes[s] = flags.newScene();
        RTCGeometry mesh = newTriangleMesh(this, 2);
        for (int step = 0; step < 2; ++step) {
            rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, unsigned(step), RTC_FORMAT_FLOAT3,
                                       m_keyVertices[s + step].data(), 0, sizeof(Pos), unsigned(3 * count));
        }
        rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, m_identityIndices.data(), 0,
                                   3 * sizeof(std::uint32_t), unsigned(count));
        attach(m_motionScenes[s], mesh);
        commitEmbreeScene(m_motionScenes[s], &scheduler);
    }
}

void EmbreeGroupPart::addToScene(RTCScene scene, BBox& bounds) {
    if (m_placements.count(scene) != 0) {
        return;
    }
    unsigned id;
    if (isFlattened()) {
        const AffineTm m = m_instance->objectToWorld(0.5f);
        const int vertexCount = m_group->vertices.size();
        const int count = m_end - m_first;
        RTCGeometry mesh = newTriangleMesh(this, 1);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                                     sizeof(Pos), unsigned(vertexCount)));
        for (int i = 0; i < vertexCount; ++i) {
            (m * m_group->vertices[i]).asFloat4().storeUnaligned(vertices + 4 * i);
        }
        auto* indices = static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
            mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), unsigned(count)));
        for (int k = 0; k < count; ++k) {
            const IndexTriple triple = stillTriple(*m_group->primitive(m_first + k));
            for (int corner = 0; corner < 3; ++corner) {
                indices[3 * k + corner] = std::uint32_t(triple[corner]);
                bounds.grow(Pos(Float4::loadUnaligned(vertices + 4 * triple[corner])));
            }
        }
        id = attach(scene, mesh);
    } else {
        bounds = m_objectBounds;
        RTCGeometry user = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_USER);
        rtcSetGeometryUserPrimitiveCount(user, unsigned(m_group->instanceCount()));
        rtcSetGeometryUserData(user, this);
        rtcSetGeometryBoundsFunction(user, EmbreeCallbacks::instancedPartBounds, nullptr);
        if (m_ownScene != nullptr) {
            rtcSetGeometryIntersectFunction(user, EmbreeCallbacks::instancedPartIntersect);
            rtcSetGeometryOccludedFunction(user, EmbreeCallbacks::instancedPartOccluded);
        } else {
            rtcSetGeometryIntersectFunction(user, EmbreeCallbacks::instancedPartIntersectMotion);
            rtcSetGeometryOccludedFunction(user, EmbreeCallbacks::instancedPartOccludedMotion);
        }
        id = attach(scene, user);
    }
    m_placements.emplace(scene, id);
}

void EmbreeGroupPart::removeFromScenes() {
    for (const auto& [scene, id] : m_placements) {
        rtcDetachGeometry(scene, id);
    }
    m_placements.clear();
}

} // namespace Velmix
