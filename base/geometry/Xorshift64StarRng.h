#pragma once
// Marsaglia's xorshift with a multiplied output (xorshift64*): 64 bits of state, one step per
// number or pair.

#include "base/geometry/RandomMath.h"
#include "base/geometry/Vector.h"

#include <cstdint>

namespace Velmix {

struct Xorshift64StarRng {
    std::uint64_t x = 0;

    /// The state that seeding from s gives: six TEA rounds over two words made from s, then four
    /// xorshift steps.
    static std::uint64_t seedState(std::uint32_t s) {
        std::uint32_t a = s ^ 0x3BFF04FDu;
        std::uint32_t b = s ^ (s >> 16) ^ 0x138ADE99u;
        std::uint32_t sum = 0;
        for (int k = 1; k <= 6; ++k) {
            sum += 0x9E3779B9u;
            a += ((b << 4) + 0xAB35184Eu) ^ (b + sum) ^ ((b >> 5) + 0xABCDEF01u);
            b += ((a << 4) + 0x845CD61Eu) ^ (a + sum) ^ ((a >> 5) + 0xC20EA964u);
        }
        std::uint64_t state = (std::uint64_t(a) << 32) | b;
        for (int i = 0; i < 4; ++i) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
        }
        return state;
    }

    void seed(std::uint32_t s) { x = seedState(s); }

    std::uint64_t next() {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x * 0x2545F4914F6CDD1Dull;
    }

    float next1D() { return RandomMath::unitFloat(std::uint32_t(next())); }
    /// One step: the high half, then the low half.
    Vector2 next2D() {
        const std::uint64_t p = next();
        return Vector2(RandomMath::unitFloat(std::uint32_t(p >> 32)), RandomMath::unitFloat(std::uint32_t(p)));
    }
};

} // namespace Velmix
