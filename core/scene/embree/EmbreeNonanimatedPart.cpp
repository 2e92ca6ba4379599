#include "core/scene/embree/EmbreeNonanimatedPart.h"

#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "core/scene/embree/EmbreeCallbacks.h"
#include "core/scene/embree/EmbreeCommit.h"
#include "core/scene/embree/EmbreeDevice.h"

#include <chrono>

namespace Velmix {

EmbreeNonanimatedPart::EmbreeNonanimatedPart(const EmbreeSceneFlags& flags) : m_sharedScene(flags.newScene()) {}

EmbreeNonanimatedPart::~EmbreeNonanimatedPart() {
    releaseEmbreeScene(m_sharedScene);
}

void EmbreeNonanimatedPart::addToScene(RTCScene topScene) {
    if (m_placements.count(topScene) != 0) {
        return;
    }
    RTCGeometry user = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_USER);
    rtcSetGeometryUserPrimitiveCount(user, 1);
    rtcSetGeometryUserData(user, this);
    rtcSetGeometryBoundsFunction(user, EmbreeCallbacks::sharedPartBounds, nullptr);
    rtcSetGeometryIntersectFunction(user, EmbreeCallbacks::sharedPartIntersect);
    rtcSetGeometryOccludedFunction(user, EmbreeCallbacks::sharedPartOccluded);
    rtcCommitGeometry(user);
    m_placements.emplace(topScene, rtcAttachGeometry(topScene, user));
    rtcReleaseGeometry(user);
}

void EmbreeNonanimatedPart::recordPartBounds(EmbreeGroupPart* part, const BBox& bounds) {
    m_partBounds.emplace(part, bounds);
}

void EmbreeNonanimatedPart::removeFromScenes() {
    for (const auto& [scene, id] : m_placements) {
        rtcDetachGeometry(scene, id);
    }
    m_placements.clear();
}

void EmbreeNonanimatedPart::commit(Scheduler& scheduler) {
    const auto start = std::chrono::steady_clock::now();
    commitEmbreeScene(m_sharedScene, &scheduler);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    DEBUG_PRINT(String("sharedpart - rtcCommit: ") + toString(std::int64_t(elapsed.count())) + String("ms"));
}

BBox EmbreeNonanimatedPart::bounds() const {
    BBox result;
    for (const auto& [part, b] : m_partBounds) {
        result.grow(b);
    }
    return result;
}

} // namespace Velmix
