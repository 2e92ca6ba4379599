#pragma once
// The environment light's precise sampler: a distribution over the table's columns and one over
// the cells of every column, both made of runs of exactly equal colour, so every cell of the
// rendered table is drawn in proportion to its luminance.

#include "core/scene/lights/EnviroDraw.h"
#include "core/scene/lights/IrradianceForm.h"
#include "core/scene/lights/RunDistribution.h"

#include "base/geometry/Pos.h"

#include <vector>

namespace Velmix {

class EnviroLookup;
class EnviroTable;

class PreciseSampler {
public:
    static constexpr bool IS_SUN = false;

    /// Renders the table (EnviroTable::render) and builds the distributions from it.
    explicit PreciseSampler(const EnviroLookup& lookup);
    /// Builds from a rendered table.
    explicit PreciseSampler(const EnviroTable& table);

    /// Mean luminance of the table.
    float powerFactor() const { return m_meanLuminance; }
    float irradianceForNormal(const Dir& normal, int mode) const;
    Rgb radiance(const EnviroLookup& lookup, float time, const Pos& origin, const Dir& travel) const;
    /// luminance(radiance) / (4 pi x mean luminance).
    float density(const EnviroLookup&, float, const Pos&, const Dir&, const Rgb& radiance) const;
    /// False for a black table.
    bool draw(const EnviroLookup& lookup, float time, float u, float v, EnviroDraw& out) const;

    const IrradianceForm& irradianceForm() const { return m_form; }

private:
    void build(const EnviroTable& table);

    RunDistribution m_marginal;
    std::vector<RunDistribution> m_columns;
    float m_meanLuminance = 0.f;
    IrradianceForm m_form;
};

} // namespace Velmix
