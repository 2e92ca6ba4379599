// GIF reader through giflib: the first image of the file, in its own size, with its colour table
// (else the file's), de-interlaced; a transparent colour index gives an alpha channel.
//
// The image's size is checked against the image pixel limit before anything is allocated for it.
// The colour indices are reserved, not cleared: rows the file does not hold cost no memory.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Velmix {

namespace {

int readFromStream(GifFileType* gif, GifByteType* buffer, int length) {
    auto* stream = static_cast<Io::SeekableBinaryInputStream*>(gif->UserData);
    try {
        return int(stream->read(buffer, length));
    } catch (const Exception&) {
        return 0;
    }
}

[[noreturn]] void fail(int error) {
    const char* text = GifErrorString(error);
    throw Exception(String(u"Failed to load image: ") +
                    (text ? String::fromUtf8(text) : String(u"its GIF data cannot be decoded")));
}

/// Closes the file on every way out.
struct GifFile {
    GifFileType* gif;
    ~GifFile() {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

} // namespace

void Image::loadGif(Io::SeekableBinaryInputStream& stream) {
    int error = 0;
    GifFileType* opened = DGifOpen(&stream, readFromStream, &error);
    if (!opened) {
        fail(error);
    }
    const GifFile file{opened};
    GifFileType* gif = file.gif;

    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            fail(gif->Error);
        }
        if (record == TERMINATE_RECORD_TYPE) {
            throw Exception(u"Failed to load image: the GIF file holds no image");
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                fail(gif->Error);
            }
            // The graphic control block before the image: flags, delay, transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                transparent = (block[1] & 1) ? int(block[4]) : -1;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    fail(gif->Error);
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            fail(gif->Error);
        }
        const GifImageDesc& desc = gif->Image;
        checkSize(desc.Width, desc.Height);
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colours || !colours->Colors || colours->ColorCount <= 0) {
            throw Exception(u"Failed to load image: the GIF image has no colour table");
        }
        const int width = desc.Width;
        const int height = desc.Height;
        const std::size_t count = std::size_t(width) * std::size_t(height);
        const std::unique_ptr<GifPixelType[]> indices(new GifPixelType[count]);
        // Interlaced images come in four passes of rows.
        static const int START[4] = {0, 4, 2, 1};
        static const int STEP[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int first = desc.Interlace ? START[pass] : 0;
            const int step = desc.Interlace ? STEP[pass] : 1;
            for (int y = first; y < height; y += step) {
                if (DGifGetLine(gif, indices.get() + std::size_t(y) * std::size_t(width), width) == GIF_ERROR) {
                    fail(gif->Error);
                }
            }
        }
        std::vector<unsigned char> rgb(count * 3);
        std::vector<unsigned char> alpha(transparent >= 0 ? count : 0);
        for (std::size_t i = 0; i < count; ++i) {
            const int index = indices[i];
            // An index past the table reads as black.
            if (index < colours->ColorCount) {
                rgb[i * 3] = colours->Colors[index].Red;
                rgb[i * 3 + 1] = colours->Colors[index].Green;
                rgb[i * 3 + 2] = colours->Colors[index].Blue;
            }
            if (!alpha.empty()) {
                alpha[i] = index == transparent ? 0 : 255;
            }
        }
        storeEightBit(width, height, rgb.data(), alpha.empty() ? nullptr : alpha.data());
        return;
    }
}

} // namespace Velmix
