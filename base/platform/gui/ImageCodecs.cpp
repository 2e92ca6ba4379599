#include "base/platform/gui/ImageCodecs.h"

#include "base/image/WxImageHandlers.h"

#include <mutex>
#include <vector>

#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagtiff.h>
#include <wx/mstream.h>

namespace Velmix::ImageCodecs {

namespace {

std::mutex g_lock;
// The decoders startup registered, by type.
std::vector<wxBitmapType> g_registered;

wxImageHandler* makeHandler(wxBitmapType type) {
    switch (type) {
    case wxBITMAP_TYPE_PNG:
        return new wxPNGHandler;
    case wxBITMAP_TYPE_JPEG:
        return new wxJPEGHandler;
    case wxBITMAP_TYPE_ICO:
        return new wxICOHandler;
    case wxBITMAP_TYPE_BMP:
        return new wxBMPHandler;
    case wxBITMAP_TYPE_GIF:
        return new wxGIFHandler;
    default:
        return new wxTIFFHandler;
    }
}

std::uint8_t blend(unsigned colour, unsigned background, unsigned alpha) {
    return std::uint8_t((colour * alpha + background * (255 - alpha) + 127) / 255);
}

} // namespace

void startup() {
    // The order in which the library itself registers them, so that probing an unknown format
    // tries them in the same order.
    static const wxBitmapType TYPES[] = {wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_ICO,
                                         wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_GIF,  wxBITMAP_TYPE_TIF};
    std::lock_guard<std::mutex> guard(g_lock);
    for (wxBitmapType type : TYPES) {
        if (!wxImage::FindHandler(type)) {
            wxImage::AddHandler(makeHandler(type));
            g_registered.push_back(type);
        }
    }
}

void shutdown() {
    std::lock_guard<std::mutex> guard(g_lock);
    for (wxBitmapType type : g_registered) {
        // The toolkit's own clean-up may have removed it already.
        if (wxImageHandler* handler = wxImage::FindHandler(type)) {
            wxImage::RemoveHandler(handler->GetName());
        }
    }
    g_registered.clear();
}

wxImage decodeOnBackground(ArrayView<const std::uint8_t> bytes, const RgbBytes& background) {
    if (bytes.isEmpty()) {
        return wxImage();
    }
    wxImage image;
    {
        // Damaged data is an ordinary failure here, not a message; dialogs' bitmaps decode while
        // textures load on the workers, so the log flag is kept off as the image reader keeps it.
        const Detail::QuietWxLog quiet;
        wxMemoryInputStream stream(bytes.data(), std::size_t(bytes.size()));
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk()) {
            return wxImage();
        }
    }
    if (image.HasMask()) {
        // Pixels of the mask colour become transparent.
        image.InitAlpha();
    }
    if (image.HasAlpha()) {
        unsigned char* rgb = image.GetData();
        const unsigned char* alpha = image.GetAlpha();
        const std::int64_t count = std::int64_t(image.GetWidth()) * image.GetHeight();
        for (std::int64_t i = 0; i < count; ++i, rgb += 3) {
            rgb[0] = blend(rgb[0], background.r, alpha[i]);
            rgb[1] = blend(rgb[1], background.g, alpha[i]);
            rgb[2] = blend(rgb[2], background.b, alpha[i]);
        }
        image.ClearAlpha();
    }
    return image;
}

} // namespace Velmix::ImageCodecs
