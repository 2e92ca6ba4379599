/*
 * Checks that no interface and slot pair appears twice in the host's slot table, that no method
 * name is empty, and that lookups give the listed name, or null for an unlisted slot.
 */
#include "host/app/HostSlots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Velmix::Host {
namespace {

TEST(HostSlots, EverySlotOfAnInterfaceNamesOneMethod) {
    std::set<std::pair<std::string, int>> slots;
    for (const HostSlot& entry : HOST_SLOTS) {
        EXPECT_TRUE(slots.emplace(entry.interfaceName, entry.slot).second)
            << entry.interfaceName << " slot " << entry.slot << " is listed twice";
        EXPECT_NE(std::string(entry.method), "");
    }
    // These lookups run at compile time, so HostSlotMethod must stay constexpr.
    static_assert(HostSlotMethod("INode", 321) == std::string_view("GetGBufID"));
    static_assert(HostSlotMethod("GetCOREInterface()", 463) == std::string_view("IsNetRenderMode"));
    EXPECT_EQ(HostSlotMethod("INode", 1), nullptr);
}

} // namespace
} // namespace Velmix::Host
