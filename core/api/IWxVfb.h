#pragma once
// The core's frame-buffer window as hosts reach it (ICore::getVfb): one per core, made and
// destroyed with it. Every operation belongs to the thread that runs the window event loop.

#include "base/common/Memory.h"
#include "base/common/String.h"
#include "base/geometry/Pixel.h"
#include "core/api/WindowHandle.h"

namespace Velmix {

class IFrameBuffer;
struct ColorMappingParams;
struct EnviroConfig;

namespace Abstract {
class Settings;
class VfbCallbacks;
} // namespace Abstract

class IWxVfb : public Polymorphic {
public:
    /// Shows the window for a render (making it on first use) and attaches the frame buffer,
    /// settings and the host's callbacks; returns the window's native handle.
    virtual WindowHandle show(IFrameBuffer* frameBuffer, Abstract::Settings* settings,
                              Abstract::VfbCallbacks* callbacks, const EnviroConfig& skin, bool animateIcon) = 0;
    /// The host's callbacks are going away: the window forgets them when they are its own (its
    /// commands then do nothing until the next show).
    virtual void detachCallbacks(Abstract::VfbCallbacks* callbacks) = 0;
    /// The frame has ended.
    virtual void onRenderFinished() = 0;
    /// Values, a notice text and an enable mask for the post-processing controls.
    virtual void setColorMappingControls(const ColorMappingParams& values, const String& notice, int enableMask) = 0;
    virtual void setVisible(bool visible) = 0;
    /// Repaints the shown image.
    virtual void refresh(bool immediate) = 0;
    /// -1 the beauty channel, -2 alpha, 0 and up the render elements.
    virtual void setDisplayedChannel(int channel) = 0;
    virtual void selectSidebarTab(int page) = 0;
    virtual void showTab(int tab, bool show) = 0;
    virtual void setSidebarVisible(bool visible) = 0;
    virtual void setInfoText(const String& text) = 0;
    /// Size of the drawing area; (0, 0) before the first show.
    virtual Pixel getClientSize() = 0;
};

} // namespace Velmix
