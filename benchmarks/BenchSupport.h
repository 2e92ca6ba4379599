#pragma once
// Helpers shared by the benchmark programs: where their scratch files go and how they measure the
// resident memory an operation needs.

#include "base/io/TemporaryDirectory.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace Velmix::Bench {

/// The path of a scratch file of the name in a folder of this run's own under $TMPDIR (made with
/// exclusive creation, removed when the program ends).
inline std::string tempPath(const std::string& name) {
    static const TemporaryDirectory folder("velmix-bench-");
    return (folder.native() / name).string();
}

/// The folder of large benchmark inputs kept between runs: $VELMIX_BENCH_DIR, else velmix-bench
/// in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache); without either, a scratch folder
/// of this run.
inline std::string benchDir() {
    const char* dir = std::getenv("VELMIX_BENCH_DIR");
    if (dir && *dir) {
        return dir;
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache) {
        return std::string(cache) + "/velmix-bench";
    }
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.cache/velmix-bench" : tempPath("inputs");
}

/// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when unknown.
inline std::int64_t statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atoll(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

/// Lowers the high-water mark of resident memory (VmHWM) to the current resident size and
/// returns that size in KiB: VmHWM minus it afterwards is the peak an operation added.
inline std::int64_t resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS");
}

} // namespace Velmix::Bench
