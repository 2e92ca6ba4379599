#include "core/api/EnumSerializer.h"

#include "core/api/SettingText.h"

namespace Velmix {

String enumToString(ArrayView<const EnumEntry> table, int value) {
    for (const EnumEntry& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return u"[ERROR]";
}

namespace Detail {

int enumFromString(ArrayView<const EnumEntry> table, const String& text) {
    int result = INT_MAX;
    if (text.isEmpty()) {
        return result;
    }
    for (const EnumEntry& entry : table) {
        if (text.equalsIgnoreCase(String(entry.name))) {
            result = entry.value;
        }
    }
    return result;
}

int enumMinValue(ArrayView<const EnumEntry> table) {
    int result = INT_MAX;
    for (const EnumEntry& entry : table) {
        result = entry.value < result ? entry.value : result;
    }
    return result;
}

int enumMaxValue(ArrayView<const EnumEntry> table) {
    int result = INT_MIN;
    for (const EnumEntry& entry : table) {
        result = entry.value > result ? entry.value : result;
    }
    return result;
}

String serializeEnum(ArrayView<const EnumEntry> table, const PropertyValue& value) {
    const String name = enumToString(table, value.getInt());
    return name == String(u"[ERROR]") ? String() : name;
}

PropertyValue deserializeEnum(ArrayView<const EnumEntry> table, const String& text) {
    int number = 0;
    if (readStreamInt(text, 0, number) >= 0) {
        return PropertyValue(number);
    }
    String name = text;
    name.trim();
    const int value = enumFromString(table, name);
    return value == INT_MAX ? PropertyValue() : PropertyValue(value);
}

} // namespace Detail

} // namespace Velmix
