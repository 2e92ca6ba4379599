#include "core/scene/embree/EmbreeSceneAcc.h"

#include "base/common/String.h"
#include "base/common/Utils.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/common/Stats.h"
#include "core/scene/Scene.h"
#include "core/scene/embree/EmbreeCallbacks.h"
#include "core/scene/embree/EmbreeCommit.h"
#include "core/scene/embree/EmbreeDevice.h"
#include "core/scene/embree/EmbreeGroupPart.h"
#include "core/scene/embree/EmbreeNonanimatedPart.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Sphere.h"
#include "core/scene/geometry/Triangle.h"
#include "core/structs/FrameContext.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace Velmix {

namespace {

bool isTriangle(const Abstract::Primitive* p) { return typeid(*p) == typeid(Triangle); }
bool isAnimatedTriangle(const Abstract::Primitive* p) { return typeid(*p) == typeid(AnimatedTriangle); }

/// A user geometry over the records [first, first + count) of one kind in a top scene.
unsigned attachRecords(RTCScene scene, EmbreeInstancedPrimitive* first, int count, RTCIntersectFunctionN intersect,
                       RTCOccludedFunctionN occluded) {
    RTCGeometry user = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_USER);
    rtcSetGeometryUserPrimitiveCount(user, unsigned(count));
    rtcSetGeometryUserData(user, first);
    rtcSetGeometryBoundsFunction(user, EmbreeCallbacks::recordsBounds, nullptr);
    rtcSetGeometryIntersectFunction(user, intersect);
    rtcSetGeometryOccludedFunction(user, occluded);
    rtcCommitGeometry(user);
    const unsigned id = rtcAttachGeometry(scene, user);
    rtcReleaseGeometry(user);
    return id;
}

void logMessage(Abstract::Logger* logger, int type, const String& text) {
    if (logger != nullptr) {
        logger->log(LogMessage(type, text));
    }
}

} // namespace

EmbreeSceneAcc::~EmbreeSceneAcc() {
    clear();
}

void EmbreeSceneAcc::clear() {
    for (RTCScene scene : m_topScenes) {
        releaseEmbreeScene(scene);
    }
    m_topScenes.clear();
    m_sphereGeometryIds.clear();
    m_otherGeometryIds.clear();
    for (EmbreeGroupPart* part : m_parts) {
        delete part;
    }
    m_parts.clear();
    delete m_sharedPart;
    m_sharedPart = nullptr;
    m_records.clear();
    m_directRecords = 0;
    m_directSpheres = 0;
    m_timeWindow = EmbreeTimeWindow();
    m_rebuildAll = true;
}

bool EmbreeSceneAcc::isGroupChanged(const GeometryGroup& group) {
    return group.hasChanged();
}

void EmbreeSceneAcc::update(FrameContext& session) {
    Scene& scene = *session.scene();
    // After clear every group is handled as changed.
    const auto changed = [this](const GeometryGroup& group) { return m_rebuildAll || isGroupChanged(group); };
    const std::int64_t threshold = session.frameSettings().geometry.minInstanceSaving;
    const bool lowMemory = session.frameSettings().geometry.embreeLowMemory;
    m_timeWindow.motionSegments = 0;

    // Stale parts: their group is gone or changed. Group membership is tested first: a removed
    // group's pointer must not be followed.
    for (auto it = m_parts.begin(); it != m_parts.end();) {
        EmbreeGroupPart* part = *it;
        if (scene.geometryGroups.count(part->group()) != 0 && !changed(*part->group())) {
            ++it;
            continue;
        }
        part->removeFromScenes();
        if (m_sharedPart != nullptr) {
            m_sharedPart->forgetPart(part);
        }
        delete part;
        it = m_parts.erase(it);
    }

    // Records of unchanged groups stay.
    EmbreeInstancedPrimitive* kept =
        std::partition(m_records.begin(), m_records.end(), [&scene, &changed](const EmbreeInstancedPrimitive& r) {
            return scene.geometryGroups.count(r.group) != 0 && !changed(*r.group);
        });
    m_records.reallocate(int(kept - m_records.begin()), true);

    std::vector<EmbreeInstancedPrimitive> newRecords;
    for (GeometryGroup* group : scene.geometryGroups) {
        bool animated = false;
        for (SceneInstance* instance : group->instances) {
            const int keys = instance->transform.getSamplesCount();
            if (keys != 0) {
                m_timeWindow.motionSegments = keys - 1;
                animated = true;
                break;
            }
        }
        if (!changed(*group)) {
            continue;
        }
        const int instanceCount = group->instanceCount();
        const std::int64_t saving = std::int64_t(instanceCount - 1) * std::int64_t(group->primitiveCount());

        // Triangles first, then animated triangles, then the rest, each in its previous order.
        Abstract::Primitive** primitives = group->primitives.data();
        Abstract::Primitive** end = primitives + group->primitiveCount();
        Abstract::Primitive** animatedBegin = std::stable_partition(primitives, end, isTriangle);
        Abstract::Primitive** othersBegin = std::stable_partition(animatedBegin, end, isAnimatedTriangle);
        const int triangles = int(animatedBegin - primitives);
        const int animatedTriangles = int(othersBegin - animatedBegin);

        if (triangles > 0) {
            // The low-memory setting keeps no copies: hits then read the group itself.
            SharedPtr<EmbreeTriangleTable> table;
            if (!lowMemory) {
                table = makeShared<EmbreeTriangleTable>(*group, triangles);
            }
            const auto addPart = [&](SceneInstance* instance) {
                EmbreeGroupPart* part = new EmbreeGroupPart(&m_timeWindow, group, 0, triangles, instance);
                part->setTriangleTable(table);
                m_parts.insert(part);
            };
            if (saving > threshold || animated) {
                addPart(nullptr);
            } else {
                for (SceneInstance* instance : group->instances) {
                    addPart(instance);
                }
            }
        }
        if (animatedTriangles > 0) {
            m_parts.insert(
                new EmbreeGroupPart(&m_timeWindow, group, triangles, triangles + animatedTriangles, nullptr));
        }
        for (Abstract::Primitive** p = othersBegin; p != end; ++p) {
            for (SceneInstance* instance : group->instances) {
                newRecords.push_back(EmbreeInstancedPrimitive::make(instance, &m_timeWindow, *p, group));
            }
        }
    }
    if (!newRecords.empty()) {
        const int oldCount = m_records.size();
        m_records.reallocate(oldCount + int(newRecords.size()), true);
        std::copy(newRecords.begin(), newRecords.end(), m_records.begin() + oldCount);
    }

    rebuildTopScenes(session);
    m_rebuildAll = false;

    const int elements = elementCount();
    if (session.statistics() != nullptr) {
        session.statistics()->setSceneCounter(IStats::EMBREE_ELEMENTS, std::uint64_t(elements));
    }
    const String text = String("EMBREE: Created ") + toString(elements) + String(" elements");
    logMessage(session.logger(), LogMessage::STATISTICS, text);
    DEBUG_PRINT(text);
    DEBUG_PRINT(String("EMBREE: Active scene before render: ") + toString(embreeSceneCount.load()));
}

void EmbreeSceneAcc::deleteRecordGeometries() {
    for (int i = 0; i < m_topScenes.size(); ++i) {
        if (m_sphereGeometryIds[i] >= 0) {
            rtcDetachGeometry(m_topScenes[i], unsigned(m_sphereGeometryIds[i]));
        }
        if (m_otherGeometryIds[i] >= 0) {
            rtcDetachGeometry(m_topScenes[i], unsigned(m_otherGeometryIds[i]));
        }
        m_sphereGeometryIds[i] = -1;
        m_otherGeometryIds[i] = -1;
    }
}

void EmbreeSceneAcc::rebuildTopScenes(FrameContext& session) {
    const EmbreeSceneFlags flags = EmbreeSceneFlags::fromSettings(session.frameSettings());
    Scheduler& scheduler = *session.scheduler();
    if (m_sharedPart == nullptr) {
        m_sharedPart = new EmbreeNonanimatedPart(flags);
    }
    m_sharedPart->removeFromScenes();
    for (EmbreeGroupPart* part : m_parts) {
        part->buildOwnScenes(flags, scheduler);
    }
    deleteRecordGeometries();

    const int n = std::max(1, int(m_timeWindow.motionSegments));
    if (m_topScenes.size() != n) {
        for (EmbreeGroupPart* part : m_parts) {
            part->removeFromScenes();
            // A part that left the shared scene is placed again from scratch.
            m_sharedPart->forgetPart(part);
        }
        for (RTCScene scene : m_topScenes) {
            releaseEmbreeScene(scene);
        }
        m_topScenes.reallocate(n, false);
        m_sphereGeometryIds.reallocate(n, false);
        m_otherGeometryIds.reallocate(n, false);
        for (int i = 0; i < n; ++i) {
            m_topScenes[i] = flags.newScene();
            m_sphereGeometryIds[i] = -1;
            m_otherGeometryIds[i] = -1;
        }
    }

    m_timeWindow.sampleIndex = 0;
    EmbreeInstancedPrimitive* othersBegin = std::stable_partition(
        m_records.begin(), m_records.end(),
        [](const EmbreeInstancedPrimitive& r) { return typeid(*r.primitive) == typeid(Sphere); });
    const int spheres = int(othersBegin - m_records.begin());
    const int others = m_records.size() - spheres;
    const bool direct = m_records.size() <= DIRECT_RECORD_LIMIT;
    m_directRecords = direct ? m_records.size() : 0;
    m_directSpheres = direct ? spheres : 0;

    for (int i = 0; i < n; ++i) {
        RTCScene top = m_topScenes[i];
        m_timeWindow.timeStart = float(i) / float(n);
        m_timeWindow.timeEnd = float(i + 1) / float(n);
        for (EmbreeGroupPart* part : m_parts) {
            BBox bounds;
            if (n == 1 || !part->isFlattened()) {
                part->addToScene(top, bounds);
            } else if (i == 0) {
                part->addToScene(m_sharedPart->sharedScene(), bounds);
                m_sharedPart->recordPartBounds(part, bounds);
            }
        }
        if (m_sharedPart->hasParts()) {
            m_sharedPart->addToScene(top);
        }
        if (spheres > 0 && !direct) {
            m_sphereGeometryIds[i] = int(attachRecords(top, m_records.data(), spheres,
                                                       EmbreeCallbacks::sphereRecordsIntersect,
                                                       EmbreeCallbacks::sphereRecordsOccluded));
        }
        if (others > 0 && !direct) {
            m_otherGeometryIds[i] = int(attachRecords(top, m_records.data() + spheres, others,
                                                      EmbreeCallbacks::primitiveRecordsIntersect,
                                                      EmbreeCallbacks::primitiveRecordsOccluded));
        }
        const auto start = std::chrono::steady_clock::now();
        commitEmbreeScene(top, &scheduler);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const String text = String("rtcCommit: ") + toString(std::int64_t(ms.count())) + String("ms");
        DEBUG_PRINT(text);
        logMessage(session.logger(), LogMessage::STATUS, text);
        ++m_timeWindow.sampleIndex;
    }
    m_sharedPart->commit(scheduler);
}

int EmbreeSceneAcc::elementCount() const {
    int count = 1;
    for (const EmbreeGroupPart* part : m_parts) {
        if (!part->isFlattened()) {
            count += part->group()->instanceCount();
        }
    }
    if (m_sharedPart != nullptr && m_sharedPart->hasParts()) {
        ++count;
    }
    return count + m_records.size();
}

} // namespace Velmix
