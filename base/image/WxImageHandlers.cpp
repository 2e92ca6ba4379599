#include "base/image/WxImageHandlers.h"

#include <wx/image.h>

#include <mutex>

namespace Velmix::Detail {

void ensureWxImageHandlers() {
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) {
        wxImage::AddHandler(new wxJPEGHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) {
        wxImage::AddHandler(new wxICOHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) {
        wxImage::AddHandler(new wxBMPHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) {
        wxImage::AddHandler(new wxGIFHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF)) {
        wxImage::AddHandler(new wxTIFFHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TGA)) {
        wxImage::AddHandler(new wxTGAHandler);
    }
}

wxBitmapType wxBitmapTypeOf(ImageFormat format) {
    switch (format) {
    case ImageFormat::BMP: return wxBITMAP_TYPE_BMP;
    case ImageFormat::PNG: return wxBITMAP_TYPE_PNG;
    case ImageFormat::JPEG: return wxBITMAP_TYPE_JPEG;
    case ImageFormat::GIF: return wxBITMAP_TYPE_GIF;
    case ImageFormat::TGA: return wxBITMAP_TYPE_TGA;
    case ImageFormat::TIFF: return wxBITMAP_TYPE_TIFF;
    default: return wxBITMAP_TYPE_INVALID;
    }
}

} // namespace Velmix::Detail
