#pragma once
// The wxImage format handlers the image reader and writer rely on.

#include "base/image/ImageFormat.h"

#include <wx/gdicmn.h>

namespace Velmix::Detail {

/// Registers the PNG, JPEG, ICO, BMP, GIF, TIFF and TGA handlers that are not registered yet
/// (library start-up normally has), so that images load and save without a running GUI too.
void ensureWxImageHandlers();

/// Keeps the toolkit's log messages off while it exists, on any number of threads at once.
/// wxLogNull saves and restores one global flag on the toolkit's main thread, and without a
/// started toolkit every thread counts as that one: two images decoded at once raced on it and
/// could leave messages off (or on) for good. Here the first scope of the main thread's kind saves
/// the flag and the last one restores it, under a lock; other threads keep their own flag.
class QuietWxLog {
public:
    QuietWxLog();
    ~QuietWxLog();
    QuietWxLog(const QuietWxLog&) = delete;
    QuietWxLog& operator=(const QuietWxLog&) = delete;

private:
    bool m_shared;
    bool m_previous = false;
};

/// The wxImage type of BMP, PNG, JPEG, GIF, TGA and TIFF; wxBITMAP_TYPE_INVALID for every other
/// format.
wxBitmapType wxBitmapTypeOf(ImageFormat format);

} // namespace Velmix::Detail
