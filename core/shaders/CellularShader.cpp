#include "core/api/CellularShader.h"

#include "base/geometry/CellularNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Velmix {

const float (&CellularShader::featureCountCdf())[8] { return CellularNoise::featureCountCdf(); }

Float4 CellularShader::nearestSquaredDistances(const Pos& position) {
    const float p[3] = {position.x(), position.y(), position.z()};
    float d[4];
    // Beyond the lattice (a coordinate not finite or past 1e9) every distance counts as 0.
    if (!CellularNoise::nearestSquaredDistances(p, d)) {
        return Float4(0.f);
    }
    return Float4(d[0], d[1], d[2], d[3]);
}

float CellularShader::eval(const IShadeContext& ctx) const {
    const Pos uvw = computeUvw(ctx);
    const Float4 d = nearestSquaredDistances(Pos(uvw.x() * scale, uvw.y() * scale, uvw.z() * scale));
    return coefficients[0] * std::sqrt(d[0]) + coefficients[1] * std::sqrt(d[1]) +
           coefficients[2] * std::sqrt(d[2]) + coefficients[3] * std::sqrt(d[3]) + offset;
}

} // namespace Velmix
