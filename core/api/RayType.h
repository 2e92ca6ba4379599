#pragma once
// The kinds of rays, in the order of the four material and switcher slots
// (RaySwitcherMap::SLOT_NAMES: "base", "reflect", "refract", "direct"). Camera rays are direct.

namespace Velmix {

enum class RayType : int {
    Base = 0,    ///< rays of no other type, among them global-illumination rays
    Reflect = 1, ///< reflection rays
    Refract = 2, ///< refraction rays
    Direct = 3,  ///< camera rays: the surface is seen directly
};

constexpr int RAY_TYPE_COUNT = 4;

} // namespace Velmix
