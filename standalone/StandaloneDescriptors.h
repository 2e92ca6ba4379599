#pragma once
// The standalone renderer's own two settings, registered after the core's: whether the render
// stamp is drawn and its text. They lack the core's scene-setting flag, so the core neither
// checks nor resets them.

namespace Velmix {

class PropertyDescriptor;

namespace StandaloneDescriptors {

/// `renderstamp.use` (bool, default true).
constexpr int RENDER_STAMP_USE = 1002;
/// `renderStamp` (string, the default stamp text).
constexpr int RENDER_STAMP = 1001;

const PropertyDescriptor& renderStampUse();
const PropertyDescriptor& renderStamp();

/// Registers renderstamp.use, then renderStamp, unless they are registered already.
void registerAll();

} // namespace StandaloneDescriptors
} // namespace Velmix
