#pragma once
// Text between the host layer (UTF-16 MSTR) and the base library's String.

#include "base/common/String.h"
#include "host/objects/HostTypes.h"

namespace Velmix::Host {

inline MSTR toHost(const String& text) { return MSTR(text.cStr(), std::size_t(text.length())); }
inline String fromHost(const MSTR& text) { return String(text.c_str(), int(text.size())); }
inline String fromHost(const MCHAR* text) { return String(text); }

namespace Detail {
/// "0x" and eight lower-case hexadecimal digits.
String hexText(std::uint32_t value);
/// "(0x..., 0x...)".
String classIdText(const Class_ID& id);
} // namespace Detail

} // namespace Velmix::Host
