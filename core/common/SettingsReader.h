#pragma once
// Typed reads of render settings that never use a value outside its descriptor's range: such a
// value is reported as a warning naming the key and the range (to the logger given, else to the
// core log) and clamped into the range. The type check comes first, so a value of another type
// throws the type-mismatch Exception. Ids without a registered descriptor are read unchecked.

#include "base/common/String.h"
#include "base/geometry/Float4.h"
#include "core/api/PropertyValue.h"
#include "core/api/Settings.h"

namespace Velmix {

namespace Abstract {
class Logger;
} // namespace Abstract

class SettingsReader {
public:
    SettingsReader() = delete;

    static int readInt(const Abstract::Settings& settings, int id, Abstract::Logger* logger = nullptr);
    static float readFloat(const Abstract::Settings& settings, int id, Abstract::Logger* logger = nullptr);
    static bool readBool(const Abstract::Settings& settings, int id);
    static Float4 readVector(const Abstract::Settings& settings, int id);
    static String readString(const Abstract::Settings& settings, int id);

    /// Clamps a value of the descriptor's numeric type into the range of the setting with that id
    /// and reports the warning as described above; true when the value was changed.
    static bool clampAndReport(int id, PropertyValue& value, Abstract::Logger* logger);

};

} // namespace Velmix
