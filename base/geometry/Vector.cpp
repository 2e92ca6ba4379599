#include "base/geometry/Vector.h"

namespace Velmix {

// Constant-initialised: valid before any dynamic initialisation of any library.
constinit const Vector2 Vector2::ZERO(0.f, 0.f);
constinit const Vector2 Vector2::ONE(1.f, 1.f);
constinit const Vector5 Vector5::ZERO{};
constinit const Vector6 Vector6::ZERO{};

} // namespace Velmix
