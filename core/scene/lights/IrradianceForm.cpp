#include "core/scene/lights/IrradianceForm.h"

#include "core/scene/lights/EnviroTable.h"
#include "core/scene/lights/LightMath.h"

#include <algorithm>
#include <limits>

namespace Velmix {

namespace {

constexpr float C1 = 0.429043f;
constexpr float C2 = 0.511664f;
constexpr float C3 = 0.743125f;
constexpr float C4 = 0.886227f;
constexpr float C5 = 0.247708f;

float dot4(const Float4& a, const Float4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

/// M (n, 1).
Float4 product(const IrradianceForm& form, const Dir& n) {
    const Float4 b(n.x(), n.y(), n.z(), 1.f);
    return Float4(dot4(form.rows[0], b), dot4(form.rows[1], b), dot4(form.rows[2], b), dot4(form.rows[3], b));
}

} // namespace

IrradianceForm IrradianceForm::fromTable(const EnviroTable& table) {
    float sh[9];
    table.computeSh9(sh);
    return fromSh9(sh);
}

float IrradianceForm::forMode(const Dir& n, int mode, float meanLuminance) const {
    if (!(mode & 1)) {
        return Detail::FOUR_PI * meanLuminance;
    }
    return mode == 3 ? twoSided(n) : irradiance(n);
}

IrradianceForm IrradianceForm::fromSh9(const float (&sh)[9]) {
    const float l00 = sh[0];
    const float l1m1 = sh[1];
    const float l10 = sh[2];
    const float l11 = sh[3];
    const float l2m2 = sh[4];
    const float l2m1 = sh[5];
    const float l20 = sh[6];
    const float l21 = sh[7];
    const float l22 = sh[8];
    IrradianceForm form;
    form.rows[0] = Float4(C1 * l22, C1 * l2m2, C1 * l21, C2 * l11);
    form.rows[1] = Float4(C1 * l2m2, -C1 * l22, C1 * l2m1, C2 * l1m1);
    form.rows[2] = Float4(C1 * l21, C1 * l2m1, C3 * l20, C2 * l10);
    form.rows[3] = Float4(C2 * l11, C2 * l1m1, C2 * l10, C4 * l00 - C5 * l20);
    form.offset = form.rows[3] * 2.f;
    return form;
}

IrradianceForm IrradianceForm::none() {
    IrradianceForm form;
    const Float4 nan(std::numeric_limits<float>::quiet_NaN());
    form.rows[0] = form.rows[1] = form.rows[2] = form.rows[3] = form.offset = nan;
    return form;
}

float IrradianceForm::irradiance(const Dir& n) const {
    const Float4 r = product(*this, n);
    return std::max(dot4(Float4(n.x(), n.y(), n.z(), 1.f), r), 0.f);
}

float IrradianceForm::twoSided(const Dir& n) const {
    const Float4 r = product(*this, n);
    const float front = dot4(Float4(n.x(), n.y(), n.z(), 1.f), r);
    const float back = dot4(r - offset, Float4(n.x(), n.y(), n.z(), -1.f));
    return std::max((front + back) * 0.5f, 0.f);
}

} // namespace Velmix
