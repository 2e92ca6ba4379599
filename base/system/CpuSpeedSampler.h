#pragma once
// The processor's current effective speed in MHz: the mean of the current frequencies the kernel
// reports per processor (cpufreq), else the mean of the "cpu MHz" lines of /proc/cpuinfo; 0 when
// neither is available. Used from one thread at a time.

#include "base/common/Memory.h"
#include "base/io/FilePath.h"

namespace Velmix::Utils {

namespace Detail {
struct CpuSpeedQuery;
}

class CpuSpeedSampler : public Noncopyable {
public:
    CpuSpeedSampler();
    /// Reads from another sysfs cpu folder and cpuinfo file (tests).
    CpuSpeedSampler(const FilePath& cpuFolder, const FilePath& cpuinfoFile);
    ~CpuSpeedSampler();

    /// MHz, or 0 when unknown.
    double getCurrent();

private:
    Detail::CpuSpeedQuery* m_query;
};

} // namespace Velmix::Utils
