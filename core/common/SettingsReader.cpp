#include "core/common/SettingsReader.h"

#include "base/common/Exception.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/common/CoreLog.h"

namespace Velmix {

bool SettingsReader::clampAndReport(int id, PropertyValue& value, Abstract::Logger* logger) {
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(id);
    if (!descriptor) {
        return false;
    }
    const Optional<String> warning = descriptor->clampToRange(value);
    if (!warning) {
        return false;
    }
    const LogMessage message(LogMessage::WARNING, warning.get());
    if (logger) {
        logger->log(message);
    } else {
        CoreLog::report(message);
    }
    return true;
}

} // namespace Velmix
