#pragma once
// The exception of every failed allocation of the library: a std::bad_alloc whose text is the
// same on every platform.

#include <new>

namespace Velmix {

class BadAllocation : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

} // namespace Velmix
