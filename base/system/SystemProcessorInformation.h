#pragma once
// Processor counts of the machine.

#include <cstdint>

namespace Velmix {

struct SystemProcessorInformation {
    std::int32_t processorPackages = 0;
    std::int32_t physicalCores = 0;
    std::int32_t logicalProcessors = 0;

    bool operator==(const SystemProcessorInformation&) const = default;
};

} // namespace Velmix
