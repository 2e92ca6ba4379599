#pragma once
// The components factory's part for direct lighting: the direct-lighting solver and the
// environment light of a frame, chosen by lights.solver and lights.enviroSolver of its settings
// record. lights.solver 3 (photon), a listed value without a solver of its own, renders with the
// hierarchical solver and a warning to the session's logger; a value outside a table throws the
// STOP Exception. The caller owns what a factory
// returns.
//
// Thread rules: called on the render thread while the session prepares a frame.

#include "base/common/AutoPtr.h"

namespace Velmix {

class FrameContext;
class Scene;
struct FrameSettings;

namespace Abstract {
class DirectLightingSolver;
class EnviroLight;
} // namespace Abstract

namespace ComponentsFactory {

/// The solver classes of lights.solver; 3 (photon) has none and takes the hierarchical one.
enum class DirectSolverKind { COMBINED, GROUP_NEW, GROUP, HIERARCHICAL };
/// The environment-light samplers.
enum class EnviroSamplerKind { UNIFORM, FAST, PRECISE, FAST_COMPENSATED };

/// The solver lights.solver selects (the hierarchical one for 3); STOP for values outside the table.
DirectSolverKind directSolverKind(const FrameSettings& settings);
/// Uniform when the environment has no map or is a RaySwitcherMap whose base answer has no map
/// (whatever lights.enviroSolver says); otherwise lights.enviroSolver decides, STOP outside 0 to 2.
EnviroSamplerKind enviroSamplerKind(const Scene& scene, const FrameSettings& settings);

AutoPtr<Abstract::DirectLightingSolver> createDirectSolver(FrameContext& session);
/// A solver of the given class.
AutoPtr<Abstract::DirectLightingSolver> createDirectSolver(FrameContext& session, DirectSolverKind kind);
/// The environment light of enviroSamplerKind, over the portals of the session's direct lighting
/// (whose selection probabilities it writes).
AutoPtr<Abstract::EnviroLight> createEnviroLight(FrameContext& session);

} // namespace ComponentsFactory
} // namespace Velmix
