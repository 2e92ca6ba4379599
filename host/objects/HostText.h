#pragma once
// Text between the host layer (UTF-16 MSTR) and the base library's String.

#include "base/common/String.h"
#include "host/objects/HostTypes.h"

#include <cstdarg>

namespace Velmix::Host {

inline MSTR toHost(const String& text) { return MSTR(text.cStr(), std::size_t(text.length())); }
inline String fromHost(const MSTR& text) { return String(text.c_str(), int(text.size())); }
inline String fromHost(const MCHAR* text) { return String(text); }

/// The host's printf-like formatting of its messages (the system log's entries): "%%", and the
/// conversions d i u o x X c s f F e E g G a A p with their flags, width and precision ("*"
/// included) and length modifiers. "%s" and "%ls" take a host text (const MCHAR*), "%hs" a
/// UTF-8 one; "%c" an MCHAR. A null text prints "(null)"; "%n" and unknown conversions are
/// copied as they stand and take no argument. Arbitrary text is passed as an argument of "%s",
/// never as the format.
MSTR FormatHostText(const MCHAR* format, std::va_list arguments);
MSTR FormatHostTextOf(const MCHAR* format, ...);

namespace Detail {
/// "0x" and eight lower-case hexadecimal digits.
String hexText(std::uint32_t value);
/// "(0x..., 0x...)".
String classIdText(const Class_ID& id);
} // namespace Detail

} // namespace Velmix::Host
