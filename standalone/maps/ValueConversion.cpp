#include "standalone/maps/ValueConversion.h"

#include <locale>
#include <sstream>

namespace Velmix {

namespace {

/// A stream over the text's UTF-8 form (numbers are ASCII) with the classic locale.
std::istringstream classicStream(const String& text) {
    std::istringstream in(text.toUtf8());
    in.imbue(std::locale::classic());
    return in;
}

template <int N>
bool readFloats(const String& text, float (&values)[N]) {
    std::istringstream in = classicStream(text);
    for (float& v : values) {
        in >> v;
    }
    return !in.fail();
}

} // namespace

template <>
bool fromString<int>(const String& text, int& value) {
    std::istringstream in = classicStream(text);
    in >> value;
    return !in.fail();
}

template <>
bool fromString<float>(const String& text, float& value) {
    std::istringstream in = classicStream(text);
    in >> value;
    return !in.fail();
}

template <>
bool fromString<Dir>(const String& text, Dir& value) {
    float v[3] = {value.x(), value.y(), value.z()};
    const bool ok = readFloats(text, v);
    value = Dir(v[0], v[1], v[2]);
    return ok;
}

template <>
bool fromString<Pos>(const String& text, Pos& value) {
    float v[3] = {value.x(), value.y(), value.z()};
    const bool ok = readFloats(text, v);
    value = Pos(v[0], v[1], v[2]);
    return ok;
}

template <>
bool fromString<Rgb>(const String& text, Rgb& value) {
    float v[3] = {value.r(), value.g(), value.b()};
    const bool ok = readFloats(text, v);
    value = Rgb(v[0], v[1], v[2]);
    return ok;
}

template <>
bool fromString<AffineTm>(const String& text, AffineTm& value) {
    float v[12];
    for (int i = 0; i < 12; ++i) {
        v[i] = value(i / 4, i % 4);
    }
    const bool ok = readFloats(text, v);
    value = AffineTm(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
    return ok;
}

} // namespace Velmix
