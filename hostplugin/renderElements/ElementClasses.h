#pragma once
// One render-element class of the catalogue is one row: its names (each form written once), its
// own parameter rows (id, scripting name, type, default, range, display name and control, from
// hostutils/contract/ParamDecl.h), its rollout and the element class T that reads its block by
// the rows' ParamIDs. catalogueEntry makes the class descriptor and the block descriptor of a
// row.

#include "hostplugin/renderElements/ElementRollouts.h"
#include "hostplugin/renderElements/RenderElements.h"

#include <memory>
#include <utility>
#include <vector>

namespace Velmix {

/// The names of an element class in the forms the host and the core need.
struct ElementNames {
    Host::Class_ID id;
    /// Class, scripting and default element name ("VxGeometry_ZDepth").
    const char16_t* className;
    /// The core's element type (the render job lower-cases it).
    const char16_t* coreName;
    /// The block's scripting name ("zDepthPb") and display name.
    const char16_t* blockName;
    const char16_t* blockTitle;
};

/// One class: its descriptor and its block descriptor (which refers to the descriptor, so it goes
/// first).
struct ElementClassEntry {
    std::unique_ptr<RenderElementClassDescBase> desc;
    std::unique_ptr<ElementBlock> block;
    /// Listed only in a development environment (such rows close the list).
    bool developmentOnly = false;
};

template <typename T>
ElementClassEntry catalogueEntry(const ElementNames& names, const std::vector<Host::ParamDef>& rows = {},
                                 const ElementRollout& rollout = {}, bool developmentOnly = false) {
    ElementClassEntry entry;
    entry.desc = std::make_unique<RenderElementClassDesc<T, false>>(names.id, names.className, names.coreName);
    entry.block = makeElementBlock(*entry.desc, names.blockName, names.blockTitle, rollout, rows);
    entry.developmentOnly = developmentOnly;
    return entry;
}

/// VxMasking_Mask.
ElementClassEntry maskElementEntry();
/// VxTexmap.
ElementClassEntry texmapElementEntry();

} // namespace Velmix
