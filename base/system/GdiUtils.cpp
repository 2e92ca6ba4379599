#include "base/system/GdiUtils.h"

#include "base/common/String.h"
#include "base/platform/gui/ImageCodecs.h"
#include "base/platform/gui/ResourceModule.h"

#include <algorithm>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/image.h>

namespace Velmix::GdiUtils {

namespace Detail {

void Deleter::operator()(wxFont* font) const noexcept {
    delete font;
}

void Deleter::operator()(wxBitmap* bitmap) const noexcept {
    delete bitmap;
}

wxImage loadImageFromResource(std::uint32_t id, NativeModule module, const RgbBytes& background) {
    if (!module) {
        return wxImage();
    }
    return ImageCodecs::decodeOnBackground(
        module->find(ResourceModule::Type::RCDATA, std::uint16_t(id & 0xFFFF)), background);
}

} // namespace Detail

AutoPtr<wxFont, Detail::Deleter> createFont(int height, int weight, const String& face) {
    if (!isGuiRunning()) {
        return nullptr;
    }
    wxFontInfo info = height == 0 ? wxFontInfo() : wxFontInfo(wxSize(0, std::abs(height)));
    info.Family(wxFONTFAMILY_MODERN).Weight(weight == 0 ? wxFONTWEIGHT_NORMAL : std::clamp(weight, 1, 1000));
    if (!face.isEmpty()) {
        info.FaceName(toWxString(face));
    }
    auto font = AutoPtr<wxFont, Detail::Deleter>(new wxFont(info));
    return font->IsOk() ? std::move(font) : nullptr;
}

void drawBitmap(NativeDc dc, const wxBitmap* bitmap, wxRect rect) {
    if (!dc || !dc->IsOk() || !bitmap || !bitmap->IsOk() || rect.width <= 0 || rect.height <= 0) {
        return;
    }
    wxMemoryDC source(dc);
    source.SelectObjectAsSource(*bitmap);
    if (!source.IsOk()) {
        return;
    }
    wxGraphicsContext* context = dc->GetGraphicsContext();
    const wxInterpolationQuality quality =
        context ? context->GetInterpolationQuality() : wxINTERPOLATION_DEFAULT;
    if (context) {
        context->SetInterpolationQuality(wxINTERPOLATION_BEST);
    }
    dc->StretchBlit(rect.GetTopLeft(), rect.GetSize(), &source, wxPoint(0, 0), bitmap->GetSize(), wxCOPY);
    if (context) {
        context->SetInterpolationQuality(quality);
    }
}

AutoPtr<wxBitmap, Detail::Deleter> loadBitmapFromResource(std::uint32_t id, NativeModule module,
                                                          const RgbBytes& background) {
    // A bitmap is a display object; the picture is decoded first so that a missing or damaged
    // resource gives null before the display is needed.
    const wxImage image = Detail::loadImageFromResource(id, module, background);
    if (!image.IsOk() || !isGuiRunning()) {
        return nullptr;
    }
    auto bitmap = AutoPtr<wxBitmap, Detail::Deleter>(new wxBitmap(image));
    return bitmap->IsOk() ? std::move(bitmap) : nullptr;
}

void startup() {
    ImageCodecs::startup();
}

void shutdown() {
    ImageCodecs::shutdown();
}

} // namespace Velmix::GdiUtils
