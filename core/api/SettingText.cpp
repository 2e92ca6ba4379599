#include "core/api/SettingText.h"

#include "core/api/PropertyValue.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace Velmix::Detail {

namespace {

bool isStreamBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int skipBlanks(const String& text, int i) {
    while (i < text.length() && isStreamBlank(text[i])) {
        ++i;
    }
    return i;
}

} // namespace

int readStreamInt(const String& text, int start, int& value) {
    int i = skipBlanks(text, start);
    bool negative = false;
    if (i < text.length() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const int firstDigit = i;
    long long magnitude = 0;
    bool overflow = false;
    while (i < text.length() && isDigit(text[i])) {
        if (!overflow) {
            magnitude = magnitude * 10 + (text[i] - u'0');
            overflow = magnitude > (long long)(INT_MAX) + 1;
        }
        ++i;
    }
    if (i == firstDigit || overflow) {
        return -1;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX || signedValue < INT_MIN) {
        return -1;
    }
    value = int(signedValue);
    return i;
}

int readStreamFloat(const String& text, int start, float& value) {
    int i = skipBlanks(text, start);
    std::string taken;
    if (i < text.length() && (text[i] == u'+' || text[i] == u'-')) {
        // from_chars accepts no leading "+".
        if (text[i] == u'-') {
            taken += '-';
        }
        ++i;
    }
    const String rest = text.substr(i, 8).toLower();
    if (rest.startsWith(u"inf")) {
        value = taken.empty() ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        return i + (rest.startsWith(u"infinity") ? 8 : 3);
    }
    bool anyDigit = false;
    while (i < text.length() && isDigit(text[i])) {
        taken += char(text[i++]);
        anyDigit = true;
    }
    if (i < text.length() && text[i] == u'.') {
        taken += '.';
        ++i;
        while (i < text.length() && isDigit(text[i])) {
            taken += char(text[i++]);
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return -1;
    }
    if (i < text.length() && (text[i] == u'e' || text[i] == u'E')) {
        taken += 'e';
        ++i;
        if (i < text.length() && (text[i] == u'+' || text[i] == u'-')) {
            taken += char(text[i++]);
        }
        while (i < text.length() && isDigit(text[i])) {
            taken += char(text[i++]);
        }
    }
    float result = 0.f;
    const char* end = taken.data() + taken.size();
    const auto parsed = std::from_chars(taken.data(), end, result, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(result)) {
        return -1;
    }
    value = result;
    return i;
}

String formatSettingFloat(float value) {
    char buffer[64];
    for (int precision = 6; precision <= 9; ++precision) {
        const auto result =
            std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::general, precision);
        *result.ptr = 0;
        float back = 0.f;
        std::from_chars(buffer, result.ptr, back, std::chars_format::general);
        if (back == value || precision == 9 || std::isnan(value)) {
            break;
        }
    }
    return String(buffer);
}

String formatSettingValue(const PropertyValue& value) {
    switch (value.getType()) {
    case PropertyValue::INT:
        return toString(value.getInt());
    case PropertyValue::FLOAT:
        return formatSettingFloat(value.getFloat());
    case PropertyValue::BOOL:
        return value.getBool() ? u"true" : u"false";
    case PropertyValue::VEC3: {
        const Float4 v = value.getVector();
        return formatSettingFloat(v[0]) + u" " + formatSettingFloat(v[1]) + u" " + formatSettingFloat(v[2]);
    }
    case PropertyValue::STRING:
        return value.getString();
    default:
        return u"[none]";
    }
}

} // namespace Velmix::Detail
