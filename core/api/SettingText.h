#pragma once
// Text forms of setting values shared by the enumeration serializers, the settings files and the
// setting warnings. Numbers are read and written by "C" rules whatever the process locale is.

#include "base/common/String.h"

namespace Velmix {

class PropertyValue;

namespace Detail {

/// Reads an int the way a standard stream extraction does: leading blanks ("\t\n\v\f\r ")
/// skipped, an optional sign, then decimal digits up to the first other character. Returns the
/// index just after the number, or -1 when no digit follows or the number does not fit an int.
int readStreamInt(const String& text, int start, int& value);

/// Reads a float the same way: optional sign, digits, an optional fraction and an optional
/// exponent, as much of that as the text holds; the characters taken must form a finite float
/// ("1e" and "1e99" fail). "inf" and "infinity" (any case, optionally signed) read as infinity,
/// so that infinite values written by formatSettingFloat read back. Returns the index after the
/// number or -1.
int readStreamFloat(const String& text, int start, float& value);

/// The shortest general-notation text ("%g" style, 6 to 9 significant digits) that reads back as
/// exactly the same float: 0.55, 100000, 1e-05, 0.1234567.
String formatSettingFloat(float value);

/// A value as settings files write it: int in decimal, float by formatSettingFloat, bool
/// "true"/"false", vector as three floats separated by a blank, a string as it is; "[none]" for a
/// value without type.
String formatSettingValue(const PropertyValue& value);

} // namespace Detail

} // namespace Velmix
