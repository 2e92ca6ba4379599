#pragma once
// The irradiance of an environment for any normal from its nine spherical-harmonic coefficients,
// as the quadratic form E(n) = (n, 1) . M (n, 1) of a symmetric 4 x 4 matrix. Kept as the four
// rows of M and twice its last row, which gives the irradiance of the opposite normal from the
// same products.

#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"

namespace Velmix {

class EnviroTable;

struct IrradianceForm {
    Float4 rows[4];
    /// 2 x rows[3].
    Float4 offset;

    /// The form of the coefficients L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22.
    static IrradianceForm fromSh9(const float (&sh)[9]);
    /// The form of a rendered environment table's coefficients (EnviroTable::computeSh9).
    static IrradianceForm fromTable(const EnviroTable& table);
    /// Every lane a quiet NaN: lights without a form (never read).
    static IrradianceForm none();

    /// E(n): the irradiance (luminance) of a surface with normal n, not below 0 (the nine-term
    /// form rings around bright spots and can dip below 0 where light still arrives).
    float irradiance(const Dir& n) const;
    /// (E(n) + E(-n)) / 2.
    float twoSided(const Dir& n) const;
    /// irradianceForNormal of an environment of mean luminance meanLuminance: a mode with bit 0
    /// clear gives 4 pi x meanLuminance, mode 3 twoSided(n), any other odd mode irradiance(n).
    float forMode(const Dir& n, int mode, float meanLuminance) const;
};

} // namespace Velmix
