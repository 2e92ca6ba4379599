#pragma once
// Texture baking in the render job: which of a baked node's bake elements take part (the
// renderer's own, at the bake resolution), and the files the baked elements are written to after
// the frame.
//
// Thread rules: the user-interface thread, before the render thread starts and after it ended.

#include "base/common/Optional.h"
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

/// The file the baked element goes to: a name with a folder where it says, a bare name into the
/// bake output folder (readBakeOutputFolder, read only when a bare name needs it), else into the
/// folder of the host's render output. Empty, with error 48 naming the element, when it has no
/// file name, no folder for a bare one, or when the file cannot be written (its folder does not
/// exist or takes no file, its extension names no format with a writer): checked before the bake
/// renders, so that an element that cannot be saved is left out of it.
Optional<FilePath> bakeOutputFile(VelmixBakeElement& element);

/// Writes every baked element of entries (the renderer's, enabled, with a core element) to the
/// file bakeOutputFile gave it. An element that cannot be written is reported (error 48) and the
/// others are still written. The number of files written.
int saveBakeOutputs(const Stack<ElementCollection::Entry>& entries, IFrameBuffer* frameBuffer, const FrameShape& frame);

} // namespace Velmix
