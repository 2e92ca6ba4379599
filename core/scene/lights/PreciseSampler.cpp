/*
 * Draws directions from an environment table by inverting two levels of distributions: one per
 * column over its cells, and a marginal over the column means. Building fills the columns first,
 * since the marginal is made from the means they return, and the luminance of the marginal's own
 * mean becomes the normaliser shared by density and draw. A draw spends u on the column and v on
 * the cell inside it.
 */
#include "core/scene/lights/PreciseSampler.h"

#include "core/scene/lights/EnviroLookup.h"
#include "core/scene/lights/EnviroMath.h"
#include "core/scene/lights/EnviroTable.h"

namespace Velmix {

PreciseSampler::PreciseSampler(const EnviroLookup& lookup) {
    build(EnviroTable::render(lookup));
}

PreciseSampler::PreciseSampler(const EnviroTable& table) {
    build(table);
}

void PreciseSampler::build(const EnviroTable& table) {
    m_form = IrradianceForm::fromTable(table);

    const int w = table.width();
    const int h = table.height();
    m_columns.assign(std::size_t(w), RunDistribution());
    std::vector<Float4> means(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        means[std::size_t(x)] = m_columns[std::size_t(x)].build(&table.cells()(x, 0), h, 0.f).asFloat4();
    }
    m_meanLuminance = Detail::luminance(m_marginal.build(means.data(), w, 0.f));
}

float PreciseSampler::irradianceForNormal(const Dir& normal, int mode) const {
    return m_form.forMode(normal, mode, m_meanLuminance);
}

Rgb PreciseSampler::radiance(const EnviroLookup& lookup, float time, const Pos& origin,
                             const Dir& travel) const {
    return lookup.radiance(time, origin, travel);
}

float PreciseSampler::density(const EnviroLookup&, float, const Pos&, const Dir&, const Rgb& radiance) const {
    // A black table has no mean luminance to divide by and reports zero density.
    return m_meanLuminance > 0.f ? Detail::luminance(radiance) * Detail::INV_FOUR_PI / m_meanLuminance : 0.f;
}

bool PreciseSampler::draw(const EnviroLookup&, float, float u, float v, EnviroDraw& out) const {
    if (!m_marginal.drawable()) {
        return false;
    }
    const RunDistribution::Pick columnRun = m_marginal.pick(u);
    const RunDistribution::Run& span = m_marginal.runs()[std::size_t(columnRun.run)];
    const float a = span.start + columnRun.local * span.width;
    const int w = int(m_columns.size());
    // The index is capped in case a rounds up to 1: with w = 8, a = 0.6 gives column 4 and a = 1
    // gives column 7.
    const int x = std::min(int(float(w) * a), w - 1);
    const RunDistribution& column = m_columns[std::size_t(x)];
    if (!column.drawable()) {
        return false;
    }
    const RunDistribution::Pick cellRun = column.pick(v);
    const RunDistribution::Run& run = column.runs()[std::size_t(cellRun.run)];
    const float zFraction = run.start + cellRun.local * run.width;
    out.direction = Detail::tableDirection(a, zFraction);
    out.radiance = run.colour;
    // Same formula as density: a cell twice as bright as the mean gets twice the uniform sphere
    // density 1 / (4 pi), about 0.159.
    out.pdf = Detail::luminance(run.colour) * Detail::INV_FOUR_PI / m_meanLuminance;
    return out.pdf > 0.f;
}

} // namespace Velmix
