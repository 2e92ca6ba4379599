#include "core/ui/WxVfb.h"

namespace Velmix {

WindowHandle WxVfb::show(IFrameBuffer* frameBuffer, Abstract::Settings* settings, Abstract::VfbCallbacks* callbacks,
                         const EnviroConfig& skin, bool animateIcon) {
    return WindowHandle();
}

Pixel WxVfb::getClientSize() {
    return Pixel(0, 0);
}

} // namespace Velmix
