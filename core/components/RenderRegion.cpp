#include "core/components/RenderRegion.h"

#include "core/core/SettingsReader.h"

#include <algorithm>

namespace Velmix {

namespace {

constexpr int IMAGE_WIDTH = 110;
constexpr int IMAGE_HEIGHT = 111;
constexpr int REGION_START_X = 124;
constexpr int REGION_START_Y = 125;
constexpr int REGION_END_X = 126;
constexpr int REGION_END_Y = 127;

} // namespace

Pixel getImageResolution(const Abstract::Settings& settings) {
    return Pixel(std::max(SettingsReader::readInt(settings, IMAGE_WIDTH), 0),
                 std::max(SettingsReader::readInt(settings, IMAGE_HEIGHT), 0));
}

void getRenderRegion(const Abstract::Settings& settings, Pixel (&region)[2]) {
    const Pixel size = getImageResolution(settings);
    const auto axis = [](int start, int end, int extent, std::int32_t& outStart, std::int32_t& outEnd) {
        outStart = std::clamp(start, 0, extent);
        outEnd = std::clamp(end == 0 ? extent : end, outStart, extent);
    };
    axis(SettingsReader::readInt(settings, REGION_START_X), SettingsReader::readInt(settings, REGION_END_X),
         size.x, region[0].x, region[1].x);
    axis(SettingsReader::readInt(settings, REGION_START_Y), SettingsReader::readInt(settings, REGION_END_Y),
         size.y, region[0].y, region[1].y);
}

} // namespace Velmix
