#pragma once
// MD5 digest (RFC 1321) as text.

#include "base/common/String.h"

#include <cstdint>

namespace Velmix {

/// The 16 digest bytes of the length bytes at data, in order, each as two lowercase hexadecimal
/// digits (32 in all). A negative length counts as 0.
String getMd5Ascii(const std::uint8_t* data, int length);

} // namespace Velmix
