#pragma once
// The size a BMP, PNG or JPEG file claims in its header, read before the toolkit's decoder runs:
// the decoder reserves the whole picture (and clears it) before it reads a pixel, so a file of a
// few bytes could otherwise make it allocate gigabytes, and it reads a damaged PNG's chunks to
// their stated ends however far past the file's end they are, and it reads a BMP's palette by the
// pixels' indices without a bound.

#include "base/common/Optional.h"
#include "base/image/ImageFormat.h"

#include <cstdint>
#include <string>

namespace Velmix {
namespace Io {
class SeekableBinaryInputStream;
}

namespace Detail {

struct ImageHeaderClaim {
    /// False when the file names no size where the format keeps it (the decoder refuses it).
    bool sized = true;
    std::int64_t width = 0;
    std::int64_t height = 0;
    /// The file holds fewer bytes than its picture needs at the format's highest compression, one
    /// of its parts ends past the end of the file, or its run-length commands would make the
    /// decoder write outside the picture.
    bool cutShort = false;
    /// A BMP of 1, 4 or 8 bits per pixel whose palette has fewer entries than its pixels can
    /// name: the decoder looks indices up without a bound, so such a file is decoded from a copy
    /// whose palette is completed with black entries (paletteEnd: where they go in the file).
    std::int64_t missingPaletteEntries = 0;
    std::int64_t paletteEnd = 0;
    /// Whether the decoder seeks to the pixels' offset after the palette (which then moves with
    /// the added entries).
    bool movesDataOffset = false;
};

/// The file's bytes from the stream's position to its end with the claim's missing palette
/// entries added as black, the palette's size field set to the full count and the offset of the
/// pixels moved by as much, so that every index the pixels hold names an entry and the picture
/// is otherwise the file's own.
std::string completeBmpPalette(Io::SeekableBinaryInputStream& stream, const ImageHeaderClaim& claim);

/// The claim of the file that starts at the stream's position, for BMP, PNG and JPEG; empty for
/// other formats and for a file whose header is not one of the format's (the decoder then says
/// why). Leaves the stream where it was.
Optional<ImageHeaderClaim> readImageHeaderClaim(Io::SeekableBinaryInputStream& stream, ImageFormat format);

} // namespace Detail
} // namespace Velmix
