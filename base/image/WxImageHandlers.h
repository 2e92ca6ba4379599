#pragma once
// The wxImage format handlers the image reader and writer rely on.

namespace Velmix::Detail {

/// Registers the PNG, JPEG, ICO, BMP, GIF, TIFF and TGA handlers that are not registered yet
/// (library start-up normally has), so that images load and save without a running GUI too.
void ensureWxImageHandlers();

} // namespace Velmix::Detail
