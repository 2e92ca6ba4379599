#pragma once
// The range check of render settings: a value outside its descriptor's range is reported as a
// warning naming the key and the range (to the logger given, else to the core log) and clamped
// into the range. The frame's record (FrameSettings) reads the settings and checks each value
// here; ids without a registered descriptor are left unchecked.

#include "core/api/PropertyValue.h"

namespace Velmix {

namespace Abstract {
class Logger;
} // namespace Abstract

class SettingsReader {
public:
    SettingsReader() = delete;

    /// Clamps a value of the descriptor's numeric type into the range of the setting with that id
    /// and reports the warning as described above; true when the value was changed.
    static bool clampAndReport(int id, PropertyValue& value, Abstract::Logger* logger);
};

} // namespace Velmix
