#pragma once
// One registry value as enumerateRegistryValues shows it to its callback.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/String.h"

#include <cstdint>

namespace Velmix::WinApi {

class IRegistryValue : public Polymorphic {
public:
    /// The value's name.
    virtual String name() const = 0;
    /// The registry type code (1 string, 2 expandable string, 3 binary, 4 32-bit, 11 64-bit number).
    virtual std::uint32_t type() const = 0;
    /// The value's bytes: strings as UTF-16 little endian with a terminating zero unit, numbers
    /// little endian; an empty array for an empty value.
    virtual Array<std::uint8_t> data() const = 0;
};

} // namespace Velmix::WinApi
