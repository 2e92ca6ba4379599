#pragma once
// Process-wide utilities: the debug trace, the development-environment test, the executable's
// path, the screen's font scale, debugger detection and secure random bytes.
// All functions may be called from any thread.

#include "base/common/String.h"

#include <cstdint>

namespace Velmix {

/// In a development environment only: writes "#VELMIX (h:m:s)  <text>\n" (local time, no leading
/// zeros) to standard error. Does nothing elsewhere.
void DEBUG_PRINT(const String& text);

namespace Utils {

/// True only when the environment variable VELMIX_DEVELOPMENT is exactly "1"; read once.
bool isDevelopmentEnviro();

/// Full path of the running program's executable (not of this library); empty on failure.
String getExecutableFilepath();

/// Vertical screen DPI / 96, measured once and kept; 1.0 while no screen DPI is known.
float getFontScale();

/// Supplies the screen's vertical DPI (the window layer installs it when a display is open);
/// asked at most once, by the first getFontScale(). A result of 0 or less means unknown.
using ScreenDpiProvider = float (*)();
void setScreenDpiProvider(ScreenDpiProvider provider);

/// True when a debugger (tracer) is attached to the process.
bool isDebuggerAttached();

/// Fills length bytes at buffer with cryptographically secure random bytes; false (buffer left as
/// it was or partly written) when the system source fails or the arguments are invalid.
bool secureRandom(std::uint8_t* buffer, int length);

/// Kernel thread id (gettid) of the thread that loaded the library.
std::uint32_t getMainThreadId();

namespace Detail {
/// The debug line for text at the given local time, as DEBUG_PRINT writes it.
String formatDebugLine(const String& text, int hour, int minute, int second);
/// Target of a symbolic link, however long; empty on failure.
String readSymlink(const char* path);
/// Forgets the measured font scale (tests only).
void resetFontScaleCache();
} // namespace Detail

} // namespace Utils

} // namespace Velmix
