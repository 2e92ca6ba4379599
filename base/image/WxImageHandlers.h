#pragma once
// The wxImage format handlers the image reader and writer rely on.

#include "base/image/ImageFormat.h"

#include <wx/gdicmn.h>

namespace Velmix::Detail {

/// Registers the PNG, JPEG, ICO, BMP, GIF, TIFF and TGA handlers that are not registered yet
/// (library start-up normally has), so that images load and save without a running GUI too.
void ensureWxImageHandlers();

/// The wxImage type of BMP, PNG, JPEG, GIF, TGA and TIFF; wxBITMAP_TYPE_INVALID for every other
/// format.
wxBitmapType wxBitmapTypeOf(ImageFormat format);

} // namespace Velmix::Detail
