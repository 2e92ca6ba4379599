/*
 * Turns a pack's seed word into a start state and runs the keystream from it. Writing and reading
 * must derive the same state, so a change to a constant or to the order of the steps makes
 * existing packs unreadable.
 */
#include "standalone/PackKeystream.h"

namespace Velmix::PackKeystream {

namespace {

constexpr std::uint32_t MASK_A = 0x3C6EF372u;
constexpr std::uint32_t MASK_B = 0xA54FF53Au;
constexpr std::uint32_t KEY[4] = {0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};
constexpr std::uint32_t TEA_DELTA = 0x9E3779B9u;
constexpr int TEA_CYCLES = 6;

} // namespace

std::uint64_t advance(std::uint64_t state, std::int64_t count) noexcept {
    for (std::int64_t i = 0; i < count; ++i) {
        state = step(state);
    }
    return state;
}

// Feeding the returned state into the next call continues the run, so splitting the bytes
// differently changes nothing.
std::uint64_t apply(std::uint64_t state, std::uint8_t* bytes, std::int64_t n) noexcept {
    for (std::int64_t i = 0; i < n; ++i) {
        state = step(state);
        bytes[i] ^= keyByte(state);
    }
    return state;
}

std::uint64_t makeKeystreamSeed(std::uint32_t seedWord) noexcept {
    // Seed word 1 gives z = 0x3C6EF373 and y = 0xA54FF53B.
    std::uint32_t z = seedWord ^ (seedWord >> 16) ^ MASK_A;
    std::uint32_t y = seedWord ^ MASK_B;
    std::uint32_t sum = 0;
    for (int cycle = 0; cycle < TEA_CYCLES; ++cycle) {
        sum += TEA_DELTA;
        y += ((z << 4) + KEY[0]) ^ (z + sum) ^ ((z >> 5) + KEY[1]);
        // Uses the y just updated, so the two lines cannot be swapped.
        z += ((y << 4) + KEY[2]) ^ (y + sum) ^ ((y >> 5) + KEY[3]);
    }
    return advance((std::uint64_t(y) << 32) | z, 4);
}

} // namespace Velmix::PackKeystream
