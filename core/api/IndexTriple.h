#pragma once
// Three 32-bit indices, one per triangle corner.

#include <cstdint>

namespace Velmix {

struct IndexTriple {
    std::int32_t index[3] = {-1, -1, -1};

    constexpr IndexTriple() = default;
    constexpr IndexTriple(std::int32_t i0, std::int32_t i1, std::int32_t i2) : index{i0, i1, i2} {}

    constexpr std::int32_t operator[](int corner) const { return index[corner]; }
    constexpr std::int32_t& operator[](int corner) { return index[corner]; }
    friend constexpr bool operator==(const IndexTriple&, const IndexTriple&) = default;
};

} // namespace Velmix
