#include "core/components/renderElements/VelocityElement.h"

#include "core/cameras/Camera.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"

#include <typeinfo>

namespace Velmix {

namespace {

/// Shutter position of the interval's end: just before 1, where the last key segment holds.
constexpr float END_OF_SHUTTER = 0.999999f;

} // namespace

Float4 VelocityElement::evalSample(const ShadeContext& context, const SampleComponents&) const {
    if (context.primitive == nullptr || context.instance == nullptr) {
        return m_offset;
    }
    const SceneInstance& instance = *context.instance;
    const Pos p(context.position.asFloat4() & xyzMask());

    // The hit point in the instance's own frame, as it stands at the end of the interval.
    Pos q;
    if (typeid(*context.primitive) == typeid(AnimatedTriangle) && context.group != nullptr) {
        Pos corners[3];
        static_cast<const AnimatedTriangle&>(*context.primitive)
            .cornersAt(*context.group, END_OF_SHUTTER, corners);
        const Float4 w = context.getBarycentrics();
        q = Pos(w[0] * corners[0].asFloat4() + w[1] * corners[1].asFloat4() + w[2] * corners[2].asFloat4());
    } else {
        // Instance transforms map object to world: the point enters the frame by the inverse of
        // the first key (the start of the interval).
        q = instance.inverseTransforms.getSample(0) * p;
    }
    // The object-to-world transform at the end of the interval, keys interpolated.
    const AffineTm end = instance.transform.getValue(END_OF_SHUTTER);
    const Pos p1 = end * q;

    Float4 motion;
    if (!m_screenSpace) {
        motion = (p1 - p).asFloat4();
    } else {
        const Abstract::Camera* camera = context.session != nullptr ? context.session->camera() : nullptr;
        if (camera != nullptr) {
            Vector2 start;
            Vector2 finish;
            camera->projectToFilm(start, 0.f, p, Vector2(0.5f, 0.5f));
            camera->projectToFilm(finish, END_OF_SHUTTER, p1, Vector2(0.5f, 0.5f));
            motion = Float4(finish.x - start.x, finish.y - start.y, 0.f, 0.f);
        }
    }
    return m_offset + m_scale * motion;
}

} // namespace Velmix
