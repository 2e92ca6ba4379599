#pragma once
// Texture baking in the render job: which of a baked node's bake elements take part (the
// renderer's own, at the bake resolution), and the files the baked elements are written to after
// the frame.
//
// Thread rules: the user-interface thread, before the render thread starts and after it ended.

#include "base/common/Stack.h"
#include "base/io/FilePath.h"
#include "core/api/FrameShape.h"
#include "hostplugin/core/RenderOutputs.h"
#include "hostplugin/renderElements/RenderElements.h"

namespace Velmix {

/// The renderer's bake element when element is one (else error 43: it is ignored). An element
/// whose output size is not width x height is still baked, with warning 44.
VelmixBakeElement* acceptBakeElement(Host::MaxBakeElement* element, int width, int height);

/// The "FileOutput_FilePath" entry of "BakeTexture.ini" in the host's plug-in configuration
/// folder (the text after its first "=", untrimmed); empty when the file cannot be read, has no
/// such line, or the line has no "=".
FilePath readBakeOutputFolder();

/// Writes every baked element of entries (the renderer's, enabled, with a core element) to its
/// output file: a name with a folder where it says, a bare name into the bake output folder
/// (readBakeOutputFolder, read only when a bare name needs it), else into the folder of the
/// host's render output. An element that cannot be written is reported and the others are still
/// written.
void saveBakeOutputs(const Stack<ElementCollection::Entry>& entries, IFrameBuffer* frameBuffer, const FrameShape& frame);

} // namespace Velmix
