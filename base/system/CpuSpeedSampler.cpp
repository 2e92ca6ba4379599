#include "base/system/CpuSpeedSampler.h"

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Velmix::Utils {

namespace Detail {

struct CpuSpeedQuery {
    /// scaling_cur_freq files (kHz), one per processor, found when the sampler is made.
    std::vector<std::string> frequencyFiles;
    std::string cpuinfoFile;
};

} // namespace Detail

namespace {

bool readNumber(const std::string& path, double& value) {
    std::ifstream in(path);
    return static_cast<bool>(in >> value);
}

std::vector<std::string> findFrequencyFiles(const std::string& cpuFolder) {
    std::vector<std::string> files;
    DIR* dir = ::opendir(cpuFolder.c_str());
    if (!dir) {
        return files;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 3 && name.compare(0, 3, "cpu") == 0 &&
            name.find_first_not_of("0123456789", 3) == std::string::npos) {
            const std::string file = cpuFolder + "/" + name + "/cpufreq/scaling_cur_freq";
            double ignored;
            if (readNumber(file, ignored)) {
                files.push_back(file);
            }
        }
    }
    ::closedir(dir);
    return files;
}

double meanCpuinfoMHz(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    double total = 0.0;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "cpu MHz") != 0) {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::istringstream value(line.substr(colon + 1));
        value.imbue(std::locale::classic());
        double mhz = 0.0;
        if (value >> mhz && std::isfinite(mhz) && mhz > 0.0) {
            total += mhz;
            ++count;
        }
    }
    return count > 0 ? total / count : 0.0;
}

} // namespace

CpuSpeedSampler::CpuSpeedSampler() : CpuSpeedSampler(FilePath(u"/sys/devices/system/cpu"), FilePath(u"/proc/cpuinfo")) {}

CpuSpeedSampler::CpuSpeedSampler(const FilePath& cpuFolder, const FilePath& cpuinfoFile)
    : m_query(new Detail::CpuSpeedQuery{findFrequencyFiles(cpuFolder.nativeUtf8()), cpuinfoFile.nativeUtf8()}) {}

CpuSpeedSampler::~CpuSpeedSampler() {
    delete m_query;
}

double CpuSpeedSampler::getCurrent() {
    double total = 0.0;
    int count = 0;
    for (const std::string& file : m_query->frequencyFiles) {
        double kHz = 0.0;
        if (readNumber(file, kHz) && std::isfinite(kHz) && kHz > 0.0) {
            total += kHz / 1000.0;
            ++count;
        }
    }
    if (count > 0) {
        return total / count;
    }
    return meanCpuinfoMHz(m_query->cpuinfoFile);
}

} // namespace Velmix::Utils
