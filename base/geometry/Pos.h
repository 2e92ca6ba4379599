#pragma once
// A point in 3D space. Built from three coordinates the fourth lane is 0; no geometric operation
// reads the fourth lane. A Pos minus a Pos is a Dir; a Pos plus or minus a Dir is a Pos.

#include "base/geometry/Dir.h"
#include "base/geometry/FourLaneValue.h"

namespace Velmix {

class Pos : public Detail::FourLaneValue<Pos, Dir> {
public:
    constexpr Pos() = default;
    constexpr Pos(float x, float y, float z) : FourLaneValue(Float4(x, y, z, 0.f)) {}
    constexpr explicit Pos(const Float4& v) : FourLaneValue(v) {}

    float x() const { return m_v[0]; }
    float y() const { return m_v[1]; }
    float z() const { return m_v[2]; }

    Pos& operator+=(const Dir& d) { m_v += d.asFloat4(); return *this; }
    Pos& operator-=(const Dir& d) { m_v -= d.asFloat4(); return *this; }

    friend Pos operator+(const Pos& p, const Dir& d) { return Pos(p.m_v + d.asFloat4()); }
    friend Pos operator+(const Dir& d, const Pos& p) { return Pos(d.asFloat4() + p.m_v); }
    friend Pos operator-(const Pos& p, const Dir& d) { return Pos(p.m_v - d.asFloat4()); }
};

static_assert(sizeof(Pos) == 16 && alignof(Pos) == 16);

} // namespace Velmix
