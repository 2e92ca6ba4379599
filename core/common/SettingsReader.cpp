#include "core/common/SettingsReader.h"

#include "base/common/Exception.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/Settings.h"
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

int SettingsReader::readInt(const Abstract::Settings& settings, int id, Abstract::Logger* logger) {
    PropertyValue value = settings.get(id);
    value.checkType(PropertyValue::INT);
    clampAndReport(id, value, logger);
    return value.getInt();
}

float SettingsReader::readFloat(const Abstract::Settings& settings, int id, Abstract::Logger* logger) {
    PropertyValue value = settings.get(id);
    value.checkType(PropertyValue::FLOAT);
    clampAndReport(id, value, logger);
    return value.getFloat();
}

bool SettingsReader::readBool(const Abstract::Settings& settings, int id) {
    return settings.get(id).getBool();
}

Float4 SettingsReader::readVector(const Abstract::Settings& settings, int id) {
    return settings.get(id).getVector();
}

String SettingsReader::readString(const Abstract::Settings& settings, int id) {
    return settings.get(id).getString();
}

} // namespace Velmix
