#pragma once
// A piecewise-constant distribution over [0, 1) made of runs of cells of equal colour, weighted
// by width x luminance, drawn through a guide table. Immutable after build.

#include "base/geometry/Float4.h"
#include "base/geometry/Rgb.h"

#include <vector>

namespace Velmix {

class RunDistribution {
public:
    struct Run {
        /// Start and width as fractions of [0, 1).
        float start;
        float width;
        Rgb colour;
    };

    /// A run and where the random number fell inside its share.
    struct Pick {
        int run;
        /// In [0, 1).
        float local;
    };

    /// Builds the runs over the n cells: a run ends before the first cell whose largest channel
    /// difference from the run's first cell exceeds threshold. Returns the mean colour of the
    /// cells. With no cell, one white run covers [0, 1).
    Rgb build(const Float4* cells, int n, float threshold);

    /// Sum of width x luminance over the runs (the mean luminance of the cells).
    float total() const { return m_cumulative.empty() ? 0.f : m_cumulative.back(); }
    /// Only a distribution with a positive total can be drawn from.
    bool drawable() const { return total() > 0.f; }
    /// The run whose share holds u x total, u in [0, 1).
    Pick pick(float u) const;

    const std::vector<Run>& runs() const { return m_runs; }

private:
    std::vector<Run> m_runs;
    std::vector<float> m_cumulative;
    std::vector<int> m_guide;
    float m_guideScale = 0.f;
};

} // namespace Velmix
