#pragma once
// A CIE XYZ colour: X, Y, Z and a fourth lane that is 0.

#include "base/geometry/FourLaneValue.h"

namespace Velmix {

class XYZ : public Detail::FourLaneValue<XYZ> {
public:
    constexpr XYZ() = default;
    constexpr XYZ(float x, float y, float z) : FourLaneValue(Float4(x, y, z, 0.f)) {}
    constexpr explicit XYZ(const Float4& v) : FourLaneValue(v) {}

    float x() const { return m_v[0]; }
    float y() const { return m_v[1]; }
    float z() const { return m_v[2]; }
};

static_assert(sizeof(XYZ) == 16 && alignof(XYZ) == 16);

} // namespace Velmix
