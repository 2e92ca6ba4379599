#include "base/common/Flags.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Velmix {

namespace {
enum class State : std::uint8_t { HOVERED = 2, ENABLED = 4, FLAT = 8 };
VELMIX_DECLARE_FLAG_OPERATORS(State)
} // namespace

TEST(FlagsTest, CombineAndTest) {
    Flags<State> state = State::HOVERED | State::FLAT;
    EXPECT_TRUE(state.has(State::HOVERED));
    EXPECT_FALSE(state.has(State::ENABLED));
    EXPECT_EQ(state.value(), 10);
    state.set(State::HOVERED, false).set(State::ENABLED);
    EXPECT_EQ(state, Flags<State>(std::uint8_t(12)));
    EXPECT_TRUE(state.hasAll(State::ENABLED | State::FLAT));
    EXPECT_FALSE((state & State::HOVERED));
    EXPECT_TRUE(Flags<State>().isEmpty());
    static_assert(sizeof(Flags<State>) == 1);
}

} // namespace Velmix
