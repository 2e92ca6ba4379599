/*
 * Turns the frame's settings and the scene's environment into a direct-lighting solver and an
 * environment light. The choice is separate from the construction: directSolverKind and
 * enviroSamplerKind only decide, and the create functions build the matching class and hand it to
 * the caller in an AutoPtr. The environment light is built over the portal triangles held by the
 * session's direct-lighting core, so the portals have to be made before it. Setting values that no
 * case covers end in VELMIX_STOP.
 */
#include "core/directLighting/DirectLightingFactory.h"

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/RaySwitcherMap.h"
#include "core/api/SettingIds.h"
#include "core/directLighting/CombinedDirectSolver.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/directLighting/GroupDirectSolver.h"
#include "core/directLighting/GroupDirectSolverNew.h"
#include "core/directLighting/HierarchicalDirectSolver.h"
#include "core/scene/Scene.h"
#include "core/scene/lights/EnviroLights.h"
#include "core/scene/lights/FastCompensatedSampler.h"
#include "core/scene/lights/FastSampler.h"
#include "core/scene/lights/PreciseSampler.h"
#include "core/scene/lights/UniformSampler.h"
#include "core/structs/FrameContext.h"

#include <iterator>

namespace Velmix::ComponentsFactory {

namespace {

/// The lights.solver values with a solver of their own, in the order of the warning.
constexpr int SOLVER_VALUES[] = {0, 1, 2, 4};
/// The listed value without a solver (photon), and the value it renders with: the solver a frame
/// falls back to whenever another cannot take its lights.
constexpr int PHOTON_SOLVER = 3;
// Must be a value that directSolverKind has a case for, otherwise the substitution itself would
// run into VELMIX_STOP.
constexpr int PHOTON_STAND_IN = 4;

/// "N (Name)" of a lights.solver value.
String solverValueName(int value) {
    // The bare number is the fallback: it is returned alone when the setting has no descriptor, no
    // serializer or an empty name for the value.
    String text = toString(value);
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(Setting::LIGHTS_SOLVER);
    if (descriptor != nullptr && descriptor->serializer) {
        const String name = descriptor->serializer->toString(PropertyValue(value));
        if (!name.isEmpty()) {
            text += u" (" + name + u")";
        }
    }
    return text;
}

void warnOfPhotonSolver(FrameContext& session) {
    Abstract::Logger* logger = session.logger();
    // Without a logger the warning is dropped and the solver is still created.
    if (logger == nullptr) {
        return;
    }
    String values;
    const int count = int(std::size(SOLVER_VALUES));
    for (int i = 0; i < count; ++i) {
        // With four entries the separators are nothing, a comma, a comma and " and ", so the
        // numbers read 0, 1, 2 and 4. The first entry is tested first, so a list of one would get
        // no " and ".
        values += (i == 0 ? u"" : i + 1 == count ? u" and " : u", ") + solverValueName(SOLVER_VALUES[i]);
    }
    logger->log(LogMessage(LogMessage::WARNING, u"lights.solver " + solverValueName(PHOTON_SOLVER) +
                                                    u" has no solver of its own: the frame renders with lights.solver " +
                                                    solverValueName(PHOTON_STAND_IN) + u". The values with a solver are " +
                                                    values + u"."));
}

} // namespace

DirectSolverKind directSolverKind(const FrameSettings& settings) {
    // The substitution happens before the switch, which is why the switch has no case for 3: that
    // value arrives as 4 and yields HIERARCHICAL.
    const int value = settings.lights.solver == PHOTON_SOLVER ? PHOTON_STAND_IN : settings.lights.solver;
    switch (value) {
    case 0:
        return DirectSolverKind::COMBINED;
    case 1:
        return DirectSolverKind::GROUP_NEW;
    case 2:
        return DirectSolverKind::GROUP;
    case 4:
        return DirectSolverKind::HIERARCHICAL;
    default:
        VELMIX_STOP();
    }
}

EnviroSamplerKind enviroSamplerKind(const Scene& scene, const FrameSettings& settings) {
    const SharedPtr<Abstract::Map>& map = scene.environment.getMap();
    // The map decides first. Without one the result is UNIFORM and the environment solver setting
    // is not even looked at.
    if (!map) {
        return EnviroSamplerKind::UNIFORM;
    }
    if (const auto* switcher = dynamic_cast<const RaySwitcherMap*>(map.get())) {
        // A ray switcher counts as a map only if its base slot has one. A switcher with a plain
        // base colour and a map just for reflect rays still gives UNIFORM.
        if (!switcher->getSlot(RayType::Base).hasMap()) {
            return EnviroSamplerKind::UNIFORM;
        }
    }
    switch (settings.lights.enviroSolver) {
    case 0:
        return EnviroSamplerKind::FAST;
    case 1:
        return EnviroSamplerKind::PRECISE;
    case 2:
        return EnviroSamplerKind::FAST_COMPENSATED;
    default:
        VELMIX_STOP();
    }
}

AutoPtr<Abstract::DirectLightingSolver> createDirectSolver(FrameContext& session) {
    // The kind is worked out before the warning, so an unsupported value stops here and logs
    // nothing.
    const DirectSolverKind kind = directSolverKind(session.frameSettings());
    if (session.frameSettings().lights.solver == PHOTON_SOLVER) {
        warnOfPhotonSolver(session);
    }
    return createDirectSolver(session, kind);
}

// Builds exactly the kind asked for, without reading the setting or warning, so a caller can
// request a solver other than the configured one.
AutoPtr<Abstract::DirectLightingSolver> createDirectSolver(FrameContext& session, DirectSolverKind kind) {
    switch (kind) {
    case DirectSolverKind::COMBINED:
        return AutoPtr<Abstract::DirectLightingSolver>(new CombinedDirectSolver(session));
    case DirectSolverKind::GROUP_NEW:
        return AutoPtr<Abstract::DirectLightingSolver>(new GroupDirectSolverNew(session));
    case DirectSolverKind::GROUP:
        return AutoPtr<Abstract::DirectLightingSolver>(new GroupDirectSolver(session));
    case DirectSolverKind::HIERARCHICAL:
        return AutoPtr<Abstract::DirectLightingSolver>(new HierarchicalDirectSolver(session));
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets
    // compilers report an enumerator that lacks a case.
    VELMIX_STOP();
}

AutoPtr<Abstract::EnviroLight> createEnviroLight(FrameContext& session) {
    const std::vector<PortalTriangle*> portals = session.directLighting().portalTriangles();
    // The view refers to the local vector and is valid only until this function returns; the
    // triangles it points to belong to the core. Without portals it is an empty view.
    const ArrayView<PortalTriangle* const> view(portals.data(), std::int64_t(portals.size()));
    switch (enviroSamplerKind(*session.scene(), session.frameSettings())) {
    case EnviroSamplerKind::UNIFORM:
        return AutoPtr<Abstract::EnviroLight>(new EnviroLight<UniformSampler>(session, view));
    case EnviroSamplerKind::FAST:
        return AutoPtr<Abstract::EnviroLight>(new EnviroLight<FastSampler>(session, view));
    case EnviroSamplerKind::PRECISE:
        return AutoPtr<Abstract::EnviroLight>(new EnviroLight<PreciseSampler>(session, view));
    case EnviroSamplerKind::FAST_COMPENSATED:
        return AutoPtr<Abstract::EnviroLight>(new EnviroLight<FastCompensatedSampler>(session, view));
    }
    VELMIX_STOP();
}

} // namespace Velmix::ComponentsFactory
