#pragma once
// Writing pictures into image files.

#include "base/image/ExrAttributes.h"
#include "base/image/ImageFormat.h"

namespace Velmix {

class FilePath;
namespace Abstract {
class BitmapIterator;
}
namespace Io {
class SeekableBinaryOutputStream;
}

/// Writes the picture: OpenEXR as 32-bit float RGBA (ZIP, colour premultiplied by alpha: straight
/// colour is multiplied, premultiplied colour written as it is); BMP, PNG, JPEG (quality 95), GIF,
/// TGA and TIFF with 8 bits per channel, the colour as given, alpha in PNG, TGA and TIFF only. A
/// picture without alpha (BitmapIterator::Alpha::NONE) gets no alpha channel in any format.
/// `linear` tells whether the iterator's colours are linear light (8-bit files then get gamma
/// 1/2.2) or already display-encoded (OpenEXR then gets gamma 2.2). FROM_FILE_NAME takes the
/// format from the name; there is no Radiance HDR writer (the STOP failure). A file that cannot be
/// created or written, or whose close fails, throws Exception::fileAccess with the system's reason
/// (an empty picture throws it without one, before the file is made); the iterator's exceptions
/// pass through. A failed write leaves a partial file: callers that replace files write under a
/// temporary name and rename. An OpenEXR file's header carries the attributes as well; the other
/// formats have no place for them.
void saveImage(const FilePath& path, Abstract::BitmapIterator& pixels, bool linear,
               ImageFormat format = ImageFormat::FROM_FILE_NAME, const ExrAttributes& attributes = {});

/// saveImage under a temporary name beside path ("." + name + ".partial-PID." + extension), then
/// renamed over it: a write that fails (a full disk, a file-size limit) leaves the old file as it
/// was and no temporary file, also when the program ends at a signal meanwhile. The format is the
/// one path names; errors name path, with the system's reason.
void saveImageReplacing(const FilePath& path, Abstract::BitmapIterator& pixels, bool linear,
                        const ExrAttributes& attributes = {});

/// Checks, before the work that makes the picture, that saveImage can write it to path: the
/// extension names a format with a writer (an unknown one throws the unrecognised-format
/// Exception, and Radiance HDR, which has none, an Exception that says so), path is no folder and
/// its folder takes a new file (else Exception::fileAccess for path with the system's reason: no
/// such folder, permission denied ...). The check leaves nothing behind.
void checkImageOutput(const FilePath& path);

/// The same into an open stream at its position, in the given format (not FROM_FILE_NAME). Every
/// write is checked: the first failure of the stream is thrown, also where an encoder would go on
/// or report success. An empty picture throws.
void saveImage(Io::SeekableBinaryOutputStream& out, Abstract::BitmapIterator& pixels, bool linear, ImageFormat format,
               const ExrAttributes& attributes = {});

} // namespace Velmix
