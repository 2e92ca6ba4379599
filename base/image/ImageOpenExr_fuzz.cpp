// libFuzzer target of the OpenEXR reader (built with VELMIX_FUZZ; see scripts/fuzz.sh).

#include "base/image/ImageFuzzTarget.h"

#include <ImfHeader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The library's own sanity limits for headers, so that it does not allocate for huge windows.
    static const bool limited = [] {
        Imf::Header::setMaxImageSize(512, 512);
        Imf::Header::setMaxTileSize(256, 256);
        return true;
    }();
    (void)limited;
    return Velmix::Detail::fuzzImageReader(data, size, Velmix::ImageFormat::EXR);
}
