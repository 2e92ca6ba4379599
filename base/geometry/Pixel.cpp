#include "base/geometry/Pixel.h"

namespace Velmix {

// Constant-initialised: valid before any dynamic initialisation of any library.
constinit const Pixel Pixel::ZERO(0, 0);

} // namespace Velmix
