#pragma once
// One light group of GroupDirectSolverNew: the lights of one emitting material on one instance
// (or a single environment light) with conservative bounds of where they are, where their light
// goes and how strongly, from which the solver bounds the group's irradiance at a receiver.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "core/directLighting/EmissionPlane.h"
#include "core/directLighting/IrradianceBound.h"

#include <cmath>
#include <vector>

namespace Velmix {

namespace Abstract {
class Light;
}

struct LightGroupInfo {
    /// Bits of flags.
    enum Flag : int {
        /// The emission follows a goniometric profile.
        DIRECTION_DISTRIBUTION = 1,
        /// Light leaves both sides.
        TWO_SIDED = 2,
        /// The lights are picked uniformly (their powers agree within 2 %).
        UNIFORM = 4,
    };

    /// A group of one light without instance (the light estimates itself); null for a bounded
    /// group. Not owned.
    Abstract::Light* singleLight = nullptr;
    /// In list order; not owned.
    std::vector<Abstract::Light*> lights;
    /// Running sums of the lights' normalised weights, ending at 1; not read for a uniform group.
    std::vector<float> inGroupCdf;
    /// 1 / number of lights.
    float inGroupUniformProbability = 1.f;
    /// Common emission plane of the lights, widened by planeSlack (see EmissionPlane); the default
    /// plane excludes no receiver.
    Pos planePoint = EmissionPlane::nowherePoint();
    Dir planeNormal = EmissionPlane::nowhereNormal();
    float planeSlack = 0.f;
    /// Centre and half extent of the lights' boxes over the frame.
    Pos center;
    Dir halfExtent;
    /// Cone around every emission direction: axis and cosine of its half angle (-1: all
    /// directions), with 1 - coneCos^2.
    Dir coneAxis = Dir(0.f, 0.f, 1.f);
    float coneCos = -1.f;
    float coneSin2 = 0.f;
    /// Sum of the lights' selection powers.
    float power = 0.f;
    /// Cosine-lobe exponent of the emission.
    float exponent = 0.f;
    int flags = 0;
    /// Centre and half extent of the box of emission centres.
    Pos emissionCenterMid;
    Dir emissionCenterHalfExtent;

    /// What every bound at a receiver reuses, made by prepare() from the fields above (the
    /// solver calls it once the group is complete).
    struct Prepared {
        EmissionPlane plane;
        /// plane.negatedSlack() and EmissionPlane::allowance(halfExtent).
        float planeNegatedSlack = 0.f;
        float planeAllowance = 0.f;
        /// Detail::reach(coneAxis, emissionCenterHalfExtent).
        float coneReach = 0.f;
        /// Detail::nearLimit(emissionCenterHalfExtent).
        float nearLimit = 0.f;
    } prepared;

    /// The plane as EmissionPlane tests receivers against it; none for the default plane.
    EmissionPlane plane() const {
        EmissionPlane result;
        result.point = planePoint;
        result.normal = planeNormal;
        result.slack = planeSlack;
        result.exists = std::isfinite(planePoint.x());
        return result;
    }

    void prepare() {
        prepared.plane = plane();
        prepared.planeNegatedSlack = prepared.plane.negatedSlack();
        prepared.planeAllowance = EmissionPlane::allowance(halfExtent);
        prepared.coneReach = Detail::reach(coneAxis, emissionCenterHalfExtent);
        prepared.nearLimit = Detail::nearLimit(emissionCenterHalfExtent);
    }
};

} // namespace Velmix
