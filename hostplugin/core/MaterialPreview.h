#pragma once
// Material-editor sample renders: the preview settings every sample render uses, and the
// product's own preview scene (backdrop, panels, camera) sized to the host's sample object.
//
// Thread rules: the host's user-interface thread, inside the frame routine, before the render
// thread starts.

#include "base/common/Stack.h"

namespace Velmix {

namespace Host {
class INode;
}

class IScene;
class MaxSettings;
class RenderParams;
struct TranslationContext;

/// Copies the material-editor settings of source (quality, custom preview scene, lights) into
/// settings and sets the quick preview's own values: one pass and no time limit of its own, path
/// tracing, a short ray depth. A sample render then ends whatever limits the source has.
void copyPreviewSettingsFrom(MaxSettings& settings, const MaxSettings& source);

/// The first node under root (children before their parent) whose object converts to a
/// triangle mesh; null when there is none.
Host::INode* findTriMeshNode(Host::INode* root);

/// The size of the host's sample object at time 0: a box (12 faces) its largest extent x 0.775,
/// an 840-face object the depth of its box below 0, any other its height x 0.665; 100 when the
/// sample scene holds no mesh.
float previewSampleSize(Host::INode* root);

/// Fills the render's scene and settings with the core's preview scene, sized to the sample of
/// the render's scene root and carrying the sample's converted materials. Exceptions of the
/// settings and the core pass through.
void renderMaterialPreview(const TranslationContext& context, RenderParams& params, IScene* scene);

} // namespace Velmix
