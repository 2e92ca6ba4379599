#pragma once
// The host's side of the frame-buffer window (IWxVfb): what the window asks of the host. Hosts
// implement every operation; one a host has no use for has an empty body, and the queries answer.
//
// Thread rules: the window calls these on the thread that runs the window event loop, from inside
// its event handlers; the host's object outlives every window it is given to.

#include "base/common/Memory.h"
#include "base/common/String.h"
#include "base/geometry/Pixel.h"

#include <vector>

namespace Velmix {

class FilePath;
class IFrameBuffer;
struct ColorMappingParams;

/// A menu of the window's menu bar as the host describes it: the window builds it and reports a
/// chosen item through VfbCallbacks::onMenuCommand.
struct VfbMenu {
    struct Item {
        int id = 0;
        String label;
        /// One of a group of radio items: radio items next to each other form one group.
        bool radio = false;
    };
    String title;
    std::vector<Item> items;
};

namespace Abstract {

class VfbCallbacks : public Polymorphic {
public:
    /// The user closed the window (it is hidden, not destroyed).
    virtual void onWindowClosed() = 0;
    /// "Render" (false) or "Start IR" (true).
    virtual void startRender(bool interactive) = 0;
    /// "Stop" and the Escape key (false), "Cancel" (true).
    virtual void stopRender(bool cancel) = 0;
    /// Whether the host can continue a render from a saved EXR file; the history's resume is
    /// offered only then.
    virtual bool canResumeFromFile() = 0;
    /// Continue rendering from the snapshot's EXR file (the window has cleared the live frame
    /// buffer).
    virtual void resumeFromFile(const FilePath& file) = 0;
    /// A post-processing control changed: the values now shown.
    virtual void onColorMappingChanged(const ColorMappingParams& params) = 0;
    /// ">Max": the displayed channel to the host's own image window.
    virtual void copyToHost(int channel) = 0;
    /// "Save" (the live frame buffer) or a history snapshot's save (its own frame buffer).
    virtual void saveChannel(IFrameBuffer* frameBuffer, int channel) = 0;
    virtual void saveAllChannels() = 0;
    virtual void dumpExr() = 0;
    /// Once, when the window is made: the menus of its menu bar (none: no menu bar).
    virtual std::vector<VfbMenu> menus() = 0;
    virtual void onMenuCommand(int id, bool checked) = 0;
    virtual void onSidebarToggled(bool visible) = 0;
    virtual void onSidebarTabChanged(int page) = 0;
    /// A text field of the post-processing tab got or lost the keyboard focus.
    virtual void onTextFocusGained() = 0;
    virtual void onTextFocusLost() = 0;
    /// The draw pane's client size changed.
    virtual void onViewResized(const Pixel& size) = 0;
    /// Must give the same answer throughout one show.
    virtual bool isInteractive() = 0;
    virtual bool useReducedToolbar() = 0;
};

} // namespace Abstract
} // namespace Velmix
