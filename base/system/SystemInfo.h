#pragma once
// The machine and its operating system, for render statistics, scene reports and the benchmark.
// Failures give empty or zero results; nothing throws. Callable from any thread (the cached
// answers are filled under thread-safe static initialisation).

#include "base/common/Expected.h"
#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/system/ProcessorCacheDescriptor.h"
#include "base/system/SystemProcessorInformation.h"

#include <cstdint>
#include <string>

namespace Velmix {

/// The host name; "[---]" when it is empty or cannot be read. Read once per process.
String getComputerName();

/// The processor's marketing name with every run of two or more spaces made one space; empty when
/// the processor gives none. Read once per process.
String getCpuInfo();

/// The distribution's name and the kernel release: "<name> (<release>)"; always a value.
Expected<String, String> getOsInfoString();

/// Physical memory in bytes.
std::uint64_t getPhysicalMemorySize();

/// Processor packages and physical cores of the online processors, and the logical processors
/// this process may use.
SystemProcessorInformation getSystemProcessorInformation();

/// The executable file names of the running processes, in process-id order (the short kernel name
/// where the executable cannot be read).
Stack<String> listRunningProcesses();

/// The cache with the given index; empty when the processor does not describe caches or the index
/// is past the last one.
Optional<ProcessorCacheDescriptor> readProcessorCacheDescriptor(int index);

/// Every cache (at most 128), sorted by level, data before instruction within a level.
Stack<ProcessorCacheDescriptor> readAllProcessorCacheDescriptors();

bool supportsRdRand();
bool supportsSse41();

namespace Detail {
/// Every run of two or more spaces becomes one space.
String collapseSpaces(const String& text);
/// "<product> (<version>)", or the product alone when version is empty.
String formatOsInfo(const String& product, const String& version);
/// A cache description from the four registers of its CPUID sub-leaf; empty for type 0 or above 3.
Optional<ProcessorCacheDescriptor> decodeCacheDescriptor(std::uint32_t eax, std::uint32_t ebx, std::uint32_t ecx,
                                                         std::uint32_t edx);
/// Packages and cores counted from a sysfs cpu folder ("/sys/devices/system/cpu"); zeros when it
/// describes no processor. logicalProcessors is left 0.
SystemProcessorInformation countProcessorTopology(const std::string& cpuFolder);
/// The product name from the text of an os-release file: PRETTY_NAME, else NAME; empty when neither.
String osReleaseName(const std::string& content);
/// listRunningProcesses over a proc folder ("/proc"); a process that ends while it is read, or
/// whose entries cannot be read, is left out.
Stack<String> listProcessesIn(const std::string& procFolder);
} // namespace Detail

} // namespace Velmix
