#pragma once
// Decoding of image files held in memory (embedded resources) into opaque toolkit images. The
// decoders are the toolkit's image handlers for PNG, JPEG, ICO, BMP, GIF and TIFF; startup()
// registers those not registered yet and shutdown() removes the ones it registered. Nothing here
// needs a display.
//
// Thread rules: startup and shutdown change the toolkit's process-wide handler list and must not
// run while another thread decodes; decoding may run on any thread.

#include "base/common/Array.h"
#include "base/geometry/RgbBytes.h"

#include <cstdint>

class wxImage;

namespace Velmix::ImageCodecs {

/// Registers the missing decoders; a repeated call registers only what is missing again.
void startup();

/// Removes the decoders that startup registered, where they are still registered.
void shutdown();

/// Decodes bytes (any registered format) and lays the picture over the opaque background: every
/// pixel becomes colour x alpha + background x (1 - alpha), rounded, and the result has no alpha
/// and no mask. An invalid image when the bytes are empty or cannot be decoded.
wxImage decodeOnBackground(ArrayView<const std::uint8_t> bytes, const RgbBytes& background);

} // namespace Velmix::ImageCodecs
