#pragma once
// Writing pictures into image files.

#include "base/image/ImageFormat.h"

namespace Velmix {

class FilePath;
namespace Abstract {
class BitmapIterator;
}

/// Writes the picture: OpenEXR as 32-bit float RGBA (ZIP, colour premultiplied by alpha); BMP, PNG,
/// JPEG (quality 95), GIF, TGA and TIFF with 8 bits per channel, alpha in PNG, TGA and TIFF only.
/// `linear` tells whether the iterator's colours are linear light (8-bit files then get gamma
/// 1/2.2) or already display-encoded (OpenEXR then gets gamma 2.2). FROM_FILE_NAME takes the
/// format from the name; there is no Radiance HDR writer (the STOP failure). A file that cannot be
/// written throws Exception::fileAccess; the iterator's exceptions pass through.
void saveImage(const FilePath& path, Abstract::BitmapIterator& pixels, bool linear,
               ImageFormat format = ImageFormat::FROM_FILE_NAME);

} // namespace Velmix
