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

/// One number in the classic locale.
template <typename T>
bool readNumber(const String& text, T& value) {
    std::istringstream in = classicStream(text);
    in >> value;
    return !in.fail();
}

/// Three numbers into a four-lane triple (the fourth lane 0), read over the value's own lanes.
template <typename T>
bool readTriple(const String& text, T& value) {
    float v[3] = {value[0], value[1], value[2]};
    const bool ok = readFloats(text, v);
    value = T(v[0], v[1], v[2]);
    return ok;
}

} // namespace

template <>
bool fromString<bool>(const String& text, bool& value) {
    String word = text;
    word.trim();
    if (word.equalsIgnoreCase(u"true") || word == u"1") {
        value = true;
        return true;
    }
    if (word.equalsIgnoreCase(u"false") || word == u"0") {
        value = false;
        return true;
    }
    return false;
}

template <>
bool fromString<int>(const String& text, int& value) {
    return readNumber(text, value);
}

template <>
bool fromString<float>(const String& text, float& value) {
    return readNumber(text, value);
}

template <>
bool fromString<Dir>(const String& text, Dir& value) {
    return readTriple(text, value);
}

template <>
bool fromString<Pos>(const String& text, Pos& value) {
    return readTriple(text, value);
}

template <>
bool fromString<Rgb>(const String& text, Rgb& value) {
    return readTriple(text, value);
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
