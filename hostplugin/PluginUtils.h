#pragma once
// Small services of the renderer plug-in: the host's release year, the selection of nodes named
// by logged messages, copying a frame-buffer region into a host bitmap, and the message for a
// broken configuration file.

#include "base/common/Array.h"
#include "base/common/String.h"
#include "core/api/PixelRect.h"

namespace Velmix {

class IFrameBuffer;

namespace Host {
class Bitmap;
class INode;
} // namespace Host

/// The host's release year from its version value; a release the table does not know is a
/// failed check.
int getMaxVersion();
/// The year of a release number (the version's bits 16-31); throws for an unknown release.
int maxVersionOfRelease(unsigned release);

/// Replaces the host's selection by the nodes (each once, first occurrence first) in one
/// undoable step named "Select".
void selectNodes(const Array<Host::INode*>& nodes);
void selectNode(Host::INode* node);

/// Copies a region (frame-buffer pixels, ends exclusive) of one element into the host bitmap at
/// column x0 and row H - y1 (the host counts rows from the top). flags: bit 1 colour-mapped
/// values (the colour mapping without its gamma: the host bitmap is linear), bit 2 the render
/// stamp (colour-mapped elements only), bit 3 the frame buffer's alpha. An element that is not
/// colour-mapped marks the bitmap as holding data (Host::Bitmap::HoldsData), which its files store
/// as it is.
void vfbToMax(IFrameBuffer* frameBuffer, int element, Host::Bitmap* bitmap, const PixelRect& region, int flags);

/// Tells the user the configuration file is broken (a message box; nothing in quiet mode).
void showConfErrorMessage(const String& reason);

} // namespace Velmix
