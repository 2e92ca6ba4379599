#pragma once
// A logger that drops everything (the material-preview loop).

#include "core/api/Logger.h"

namespace Velmix {

class IStats;

class NullLogger : public Abstract::Logger {
public:
    /// The statistics are kept but never used.
    explicit NullLogger(IStats* stats) : m_stats(stats) {}

    void setStage(int) override {}
    void log(const LogMessage&) override {}
    void setProgress(float) override {}

private:
    [[maybe_unused]] IStats* m_stats;
};

} // namespace Velmix
