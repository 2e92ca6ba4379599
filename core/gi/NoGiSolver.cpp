#include "core/gi/NoGiSolver.h"

#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/structs/FrameContext.h"

namespace Velmix {

bool NoGiSolver::evalGi(ShadeContext& context, ShadingResult& result) const {
    ShadingCore& core = *context.session->shadingCore();
    core.addLightShaderContributions(context, result);
    // Plain path tracing: the continuations shade everything they reach.
    core.evalVolumetricGi(3, true, context, result);
    return true;
}

} // namespace Velmix
