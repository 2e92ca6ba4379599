#pragma once
// The keystream that scrambles the bytes of a pack file: xorshift64* (shifts 12, 25, 27; output
// multiplier 0x2545F4914F6CDD1D). Byte j of a run is XORed with the low byte of the output of the
// state advanced j + 1 steps from the run's start state. Scrambling and descrambling are the same.

#include <cstdint>

namespace Velmix::PackKeystream {

/// The guard word at offset 0 of every pack file.
constexpr std::int32_t GUARD = 0x4B504D56;

/// One state step.
constexpr std::uint64_t step(std::uint64_t state) noexcept {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state;
}

/// The key byte of a state (after its step).
constexpr std::uint8_t keyByte(std::uint64_t state) noexcept {
    return std::uint8_t(state * 0x2545F4914F6CDD1Dull);
}

/// The state advanced count steps (none for count <= 0). Costs count steps.
std::uint64_t advance(std::uint64_t state, std::int64_t count) noexcept;

/// XORs n bytes with the keystream from state on; returns the state after the last byte.
std::uint64_t apply(std::uint64_t state, std::uint8_t* bytes, std::int64_t n) noexcept;

/// The start state of both runs of a pack, from the pack's seed word: the seed word spread into
/// two words, six TEA cycles under the pack key, four state steps.
std::uint64_t makeKeystreamSeed(std::uint32_t seedWord) noexcept;

} // namespace Velmix::PackKeystream
