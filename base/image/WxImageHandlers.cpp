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

} // namespace Velmix::Detail
