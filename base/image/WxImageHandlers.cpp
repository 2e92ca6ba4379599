#include "base/image/WxImageHandlers.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <cstddef>
#include <iterator>
#include <mutex>

namespace Velmix::Detail {

namespace {

// The handlers live as long as the process: wx's own list of them is destroyed at exit without
// deleting them (only wx's clean-up, when wx was started, deletes them). Their addresses are
// kept here too, in storage that outlives every destructor, so that an exit without wx's clean-up
// does not count them as lost.
wxImageHandler* addedHandlers[16];
std::size_t addedCount = 0;

void add(wxImageHandler* handler) {
    // The latest ones: those added before a clean-up of wx were deleted by it.
    addedHandlers[addedCount++ % std::size(addedHandlers)] = handler;
    wxImage::AddHandler(handler);
}

std::mutex quietLock;
int quietScopes = 0;
bool loggingBeforeQuiet = false;

} // namespace

QuietWxLog::QuietWxLog() : m_shared(wxThread::IsMain()) {
    if (!m_shared) {
        m_previous = wxLog::EnableLogging(false);
        return;
    }
    const std::lock_guard<std::mutex> guard(quietLock);
    if (quietScopes++ == 0) {
        loggingBeforeQuiet = wxLog::EnableLogging(false);
    }
}

QuietWxLog::~QuietWxLog() {
    if (!m_shared) {
        wxLog::EnableLogging(m_previous);
        return;
    }
    const std::lock_guard<std::mutex> guard(quietLock);
    if (--quietScopes == 0) {
        wxLog::EnableLogging(loggingBeforeQuiet);
    }
}

void ensureWxImageHandlers() {
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        add(new wxPNGHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) {
        add(new wxJPEGHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) {
        add(new wxICOHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) {
        add(new wxBMPHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) {
        add(new wxGIFHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF)) {
        add(new wxTIFFHandler);
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TGA)) {
        add(new wxTGAHandler);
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
