#pragma once
// Completion of a shading context's hit by its session's scene tracer: what the own structures
// use while collecting hits for the tracer.

namespace Velmix {

class ShadeContext;

namespace Detail {

struct SessionHitCompletion {
    void operator()(ShadeContext& context) const;
};

} // namespace Detail
} // namespace Velmix
