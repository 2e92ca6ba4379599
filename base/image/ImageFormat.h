#pragma once
// Image-file formats and how a file name selects one.

#include <cstdint>

namespace Velmix {

class FilePath;

enum class ImageFormat : std::int32_t {
    BMP = 0,
    PNG = 1,
    JPEG = 2,
    EXR = 3,
    GIF = 4,
    TGA = 5,
    TIFF = 6,
    HDR = 7,
    /// Take the format from the file name (imageFormatFromFileName); resolved wherever a path is known.
    FROM_FILE_NAME = 234,
};

/// The format named by the path's extension, compared without regard to case: exr, bmp, png,
/// jpg, jpeg, gif, tga, tif, tiff, hdr, pic. Never FROM_FILE_NAME. Throws Exception
/// "Unrecognized bitmap format in filename \"<generic path>\"" for any other extension.
ImageFormat imageFormatFromFileName(const FilePath& path);

} // namespace Velmix
