#include "core/components/prefilters/ImagePreFilter.h"

#include "core/core/SettingsReader.h"

namespace Velmix::Abstract {

namespace {
constexpr int SETTING_PREFILTER_WIDTH = 142;
}

ImagePreFilter::ImagePreFilter(const Settings& settings)
    : m_halfWidth(SettingsReader::readFloat(settings, SETTING_PREFILTER_WIDTH) * 0.5f) {}

} // namespace Velmix::Abstract
