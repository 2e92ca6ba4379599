#pragma once
// The product's logo of the About rollout: the name in a plain logotype, drawn by the plug-in
// itself (white "VELMIX" over "RENDERER" on a dark panel with an orange rule).

#include "host/ui/Dialogs.h"

namespace Velmix {

/// The logo's bitmap id in the plug-in's module and its size in pixels.
constexpr int LOGO_BITMAP_ID = 3000;
constexpr int LOGO_WIDTH = 214;
constexpr int LOGO_HEIGHT = 48;

/// The logo, LOGO_WIDTH x LOGO_HEIGHT.
Host::HostBitmap drawProductLogo();

} // namespace Velmix
