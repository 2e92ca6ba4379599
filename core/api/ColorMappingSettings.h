#pragma once
// The colour-mapping parameters a frame-buffer window changes, written back into the render
// settings so that the next frame starts with them.

#include "core/api/ColorMappingParams.h"
#include "core/api/SettingIds.h"
#include "core/api/Settings.h"

namespace Velmix {

/// Stores the parameters the window's colour-mapping controls change (highlight compression,
/// exposure, colour temperature, contrast, ISO, denoise blend) into settings.
inline void storeColorMapping(Abstract::Settings& settings, const ColorMappingParams& params) {
    settings.set(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, PropertyValue(params.highlightCompression));
    settings.set(Setting::COLOR_MAP_SIMPLE_EXPOSURE, PropertyValue(params.simpleExposure));
    settings.set(Setting::COLOR_MAP_COLOR_TEMP, PropertyValue(params.colorTemp));
    settings.set(Setting::COLOR_MAP_CONTRAST, PropertyValue(params.contrast));
    settings.set(Setting::COLOR_MAP_ISO, PropertyValue(params.iso));
    settings.set(Setting::DENOISE_BLEND_AMOUNT, PropertyValue(params.blendAmount));
}

} // namespace Velmix
