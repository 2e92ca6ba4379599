#include "core/scene/bvh/SessionHitCompletion.h"

#include "core/structs/Tracing.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"

namespace Velmix::Detail {

void SessionHitCompletion::operator()(ShadeContext& context) const { context.session->tracing().completeHitOf(context, nullptr); }

} // namespace Velmix::Detail
