#pragma once
// The camera of every frame: the scene's CameraData from a host camera node (with the physical
// camera and the camera modifier), from the render's free view or from the object being baked;
// the render region, crop and blow-up, the pixel aspect, the depth-of-field aperture, and the
// exposure values a camera imposes on the render's settings.
//
// Thread rules: the user-interface thread, before the frame renders.

#include "host/objects/HostTypes.h"

namespace Velmix {

namespace Host {
class INode;
class Texmap;
class ViewExp;
struct ViewParams;
} // namespace Host

class CameraData;
class IScene;
class MaxSettings;
class RenderParams;

/// Resets the scene's camera and fills it for the frame; may write region settings and
/// exposure overrides into the settings. Unsupported render types and camera values are failed
/// checks.
void setupCamera(RenderParams& params, IScene& scene, MaxSettings& settings);
void parseCameraNode(Host::INode* node, RenderParams& params, MaxSettings& settings, CameraData& camera);
void parseViewParamsCamera(const Host::ViewParams& view, CameraData& camera);
void parseViewExpCamera(Host::ViewExp& view, CameraData& camera);
void parseBakeCamera(RenderParams& params, CameraData& camera);
/// The texture sampled into a side x side aperture image; empty when there is no texture or it
/// is black everywhere.
void createBokehImage(Host::Texmap* texture, CameraData& camera, int side, Host::TimeValue t);

} // namespace Velmix
