#include "core/scene/bvh/NaiveAccStructure.h"

#include "core/scene/bvh/SessionHitCompletion.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

NaiveAccStructure::NaiveAccStructure(FrameContext* session, GeometryGroup& group)
    : m_session(session), m_group(&group), m_primitiveCount(group.primitiveCount()) {
    for (int i = 0; i < m_primitiveCount; ++i) {
        m_bounds.grow(group.primitive(i)->getBounds(group, 0.f, 1.f));
    }
}

float NaiveAccStructure::getCost() const { return float(m_group->primitiveCount()); }

bool NaiveAccStructure::intersect(ShadeContext& context, SceneInstance& instance, HitList& hits) const {
    Detail::SessionHitCompletion complete;
    return intersectQuery(context, instance, hits, complete);
}

} // namespace Velmix
