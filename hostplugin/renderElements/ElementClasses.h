#pragma once
// The class-list entries of the render elements that live in their own files.

#include "hostplugin/renderElements/RenderElements.h"

#include <memory>

namespace Velmix {

/// One class: its descriptor and its block descriptor (which refers to the descriptor, so it goes
/// first).
struct ElementClassEntry {
    std::unique_ptr<RenderElementClassDescBase> desc;
    std::unique_ptr<ElementBlock> block;
};

/// VxMasking_Mask.
ElementClassEntry makeMaskEntry();
/// VxTexmap.
ElementClassEntry makeTexmapEntry();

} // namespace Velmix
