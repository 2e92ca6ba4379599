#include "base/system/SystemInfo.h"

#include "base/thread/ThreadUtils.h"

#include <algorithm>
#include <cpuid.h>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Velmix {

namespace {

struct Registers {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0) {
    Registers r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

std::uint32_t highestLeaf() {
    return __get_cpuid_max(0, nullptr);
}

std::uint32_t highestExtendedLeaf() {
    return __get_cpuid_max(0x80000000u, nullptr);
}

// Processors that describe their caches in leaf 0x8000001D (same layout as leaf 4) and leave
// leaf 4 empty; they announce it with the topology-extensions bit.
bool hasExtendedCacheLeaf() {
    return highestExtendedLeaf() >= 0x8000001Du && (cpuid(0x80000001u).ecx & (1u << 22)) != 0;
}

// The text of a small file with the blanks and line ends at its end cut; empty where it cannot be
// opened or read. A read can fail after the open succeeded: the entries of a process in /proc
// answer ESRCH once the process has ended, which the stream's buffer throws as ios_base::failure.
std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string content;
    try {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::string();
    }
    while (!content.empty() && (content.back() == '\n' || content.back() == ' ')) {
        content.pop_back();
    }
    return content;
}

bool isNumber(const char* text) {
    if (!*text) {
        return false;
    }
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

// Names of the entries of a folder that are decimal numbers, in numeric order.
std::vector<long> numericEntries(const std::string& folder, const char* prefix) {
    std::vector<long> numbers;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return numbers;
    }
    const std::size_t prefixLength = std::strlen(prefix);
    while (const struct dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix, prefixLength) == 0 && isNumber(entry->d_name + prefixLength)) {
            numbers.push_back(std::atol(entry->d_name + prefixLength));
        }
    }
    ::closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

String processorBrandString() {
    if (highestExtendedLeaf() < 0x80000004u) {
        return String();
    }
    char brand[49] = {};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Registers r = cpuid(0x80000002u + i);
        std::memcpy(brand + 16 * i, &r.eax, 4);
        std::memcpy(brand + 16 * i + 4, &r.ebx, 4);
        std::memcpy(brand + 16 * i + 8, &r.ecx, 4);
        std::memcpy(brand + 16 * i + 12, &r.edx, 4);
    }
    return String::fromUtf8(brand);
}

String cpuinfoModelName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::size_t start = colon + 1;
                if (start < line.size() && line[start] == ' ') {
                    ++start;
                }
                return String::fromUtf8(line.substr(start));
            }
        }
    }
    return String();
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

namespace Detail {

String collapseSpaces(const String& text) {
    String result;
    result.reserve(text.length());
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == u' ' && i > 0 && text[i - 1] == u' ') {
            continue;
        }
        result += text[i];
    }
    return result;
}

String formatOsInfo(const String& product, const String& version) {
    return version.isEmpty() ? product : product + u" (" + version + u")";
}

Optional<ProcessorCacheDescriptor> decodeCacheDescriptor(std::uint32_t eax, std::uint32_t ebx, std::uint32_t ecx,
                                                         std::uint32_t edx) {
    const std::int32_t type = std::int32_t(eax & 0x1F);
    if (type == 0 || type > 3) {
        return {};
    }
    const std::int32_t ways = std::int32_t(ebx >> 22) + 1;
    ProcessorCacheDescriptor cache;
    cache.type = type;
    cache.level = std::int32_t((eax >> 5) & 0x7);
    cache.ways = (eax & (1u << 9)) ? 0 : ways;
    cache.writeBackInvalidate = (edx & 1u) != 0;
    cache.lineSize = std::int32_t(ebx & 0xFFF) + 1;
    cache.lineCount = std::int32_t((std::uint64_t(ecx) + 1) * std::uint64_t(ways));
    return cache;
}

SystemProcessorInformation countProcessorTopology(const std::string& cpuFolder) {
    std::set<std::string> packages;
    std::set<std::pair<std::string, std::string>> cores;
    for (long cpu : numericEntries(cpuFolder, "cpu")) {
        const std::string folder = cpuFolder + "/cpu" + std::to_string(cpu);
        if (readSmallFile(folder + "/online") == "0") {
            continue;
        }
        const std::string package = readSmallFile(folder + "/topology/physical_package_id");
        std::string siblings = readSmallFile(folder + "/topology/core_cpus_list");
        if (siblings.empty()) {
            siblings = readSmallFile(folder + "/topology/thread_siblings_list");
        }
        if (package.empty() || siblings.empty()) {
            continue; // an offline processor has no topology
        }
        packages.insert(package);
        cores.insert({package, siblings});
    }
    SystemProcessorInformation info;
    info.processorPackages = std::int32_t(packages.size());
    info.physicalCores = std::int32_t(cores.size());
    return info;
}

String osReleaseName(const std::string& content) {
    std::istringstream in(content);
    std::string line;
    std::string pretty, name;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (key == "PRETTY_NAME") {
            pretty = value;
        } else if (key == "NAME") {
            name = value;
        }
    }
    return String::fromUtf8(pretty.empty() ? name : pretty);
}

} // namespace Detail

String getComputerName() {
    static const String name = [] {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof(buffer) - 1) != 0 || buffer[0] == 0) {
            return String(u"[---]");
        }
        return String::fromUtf8(buffer);
    }();
    return name;
}

String getCpuInfo() {
    static const String info = [] {
        String brand = processorBrandString();
        if (brand.isEmpty()) {
            brand = cpuinfoModelName();
        }
        return Detail::collapseSpaces(brand);
    }();
    return info;
}

Expected<String, String> getOsInfoString() {
    String product = Detail::osReleaseName(readSmallFile("/etc/os-release"));
    if (product.isEmpty()) {
        product = Detail::osReleaseName(readSmallFile("/usr/lib/os-release"));
    }
    struct utsname system;
    String version;
    if (::uname(&system) == 0) {
        if (product.isEmpty()) {
            product = String::fromUtf8(system.sysname);
        }
        version = String::fromUtf8(system.release);
    }
    return Detail::formatOsInfo(product, version);
}

std::uint64_t getPhysicalMemorySize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

SystemProcessorInformation getSystemProcessorInformation() {
    SystemProcessorInformation info = Detail::countProcessorTopology("/sys/devices/system/cpu");
    info.logicalProcessors = Utils::getLogicalProcessorCount();
    if (info.physicalCores == 0) {
        info.processorPackages = 1;
        info.physicalCores = info.logicalProcessors;
    }
    return info;
}

Stack<String> listRunningProcesses() {
    return Detail::listProcessesIn("/proc");
}

Stack<String> Detail::listProcessesIn(const std::string& procFolder) {
    Stack<String> names;
    for (long pid : numericEntries(procFolder, "")) {
        const std::string folder = procFolder + "/" + std::to_string(pid);
        std::string name;
        char target[4096];
        const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof(target) - 1);
        if (length > 0) {
            name = baseName(std::string(target, std::size_t(length)));
            static const std::string DELETED = " (deleted)";
            if (name.size() > DELETED.size() && name.compare(name.size() - DELETED.size(), DELETED.size(), DELETED) == 0) {
                name.erase(name.size() - DELETED.size());
            }
        } else {
            name = readSmallFile(folder + "/comm");
        }
        if (!name.empty()) {
            names.push(String::fromUtf8(name));
        }
    }
    return names;
}

Optional<ProcessorCacheDescriptor> readProcessorCacheDescriptor(int index) {
    if (index < 0) {
        return {};
    }
    if (highestLeaf() >= 4) {
        const Registers first = cpuid(4, 0);
        if ((first.eax & 0x1F) != 0) {
            const Registers r = cpuid(4, std::uint32_t(index));
            return Detail::decodeCacheDescriptor(r.eax, r.ebx, r.ecx, r.edx);
        }
    }
    if (hasExtendedCacheLeaf()) {
        const Registers r = cpuid(0x8000001Du, std::uint32_t(index));
        return Detail::decodeCacheDescriptor(r.eax, r.ebx, r.ecx, r.edx);
    }
    return {};
}

Stack<ProcessorCacheDescriptor> readAllProcessorCacheDescriptors() {
    std::vector<ProcessorCacheDescriptor> caches;
    for (int index = 0; index < 128; ++index) {
        const Optional<ProcessorCacheDescriptor> cache = readProcessorCacheDescriptor(index);
        if (!cache) {
            break;
        }
        caches.push_back(*cache);
    }
    std::stable_sort(caches.begin(), caches.end(),
                     [](const ProcessorCacheDescriptor& a, const ProcessorCacheDescriptor& b) { return a.level < b.level; });
    Stack<ProcessorCacheDescriptor> result;
    for (const ProcessorCacheDescriptor& cache : caches) {
        result.push(cache);
    }
    return result;
}

bool supportsRdRand() {
    return highestLeaf() >= 1 && (cpuid(1).ecx & (1u << 30)) != 0;
}

bool supportsSse41() {
    return highestLeaf() >= 1 && (cpuid(1).ecx & (1u << 19)) != 0;
}

} // namespace Velmix
