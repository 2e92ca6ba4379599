#pragma once
// The exception of every failed allocation of the library: a std::bad_alloc whose text is the
// same on every platform, "bad allocation", followed by " of <n> bytes" when the size of the
// failed request is known.

#include <cstdint>
#include <cstdio>
#include <new>

namespace Velmix {

class BadAllocation : public std::bad_alloc {
public:
    /// bytes: the size of the request that failed; 0 when it is not known (a size that cannot
    /// even be computed, a limit of a container).
    explicit BadAllocation(std::uint64_t bytes = 0) : m_bytes(bytes) {
        if (bytes > 0) {
            std::snprintf(m_text, sizeof(m_text), "bad allocation of %llu bytes", static_cast<unsigned long long>(bytes));
        } else {
            std::snprintf(m_text, sizeof(m_text), "bad allocation");
        }
    }

    const char* what() const noexcept override { return m_text; }
    std::uint64_t bytes() const noexcept { return m_bytes; }

private:
    std::uint64_t m_bytes;
    char m_text[64];
};

} // namespace Velmix
