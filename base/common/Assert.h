#pragma once
// Development assertions. A failed assertion shows the assertion window (five choices: dismiss,
// ignore this site, ignore all, crash for a core dump, kill), remembers the sites the user chose to
// ignore and traps into an attached debugger first; or, after enableAssertExceptions(true), throws
// AssertException instead.
//
// The window is a wxWidgets dialog, shown when the library is started, a graphical wxWidgets
// application runs and the failing thread is the main thread. Otherwise the report goes to standard
// error and the site is ignored from then on, so that a failing loop reports once.
//
// Thread rules: any thread may fail an assertion. One lock serialises the site table and the
// window: a thread that fails while another thread's window is open waits until it is dismissed.
// The lock is recursive, so an assertion failing inside the window's own event handling reports too.

#include "base/common/String.h"

#include <exception>

namespace Velmix {

/// Thrown by a failed assertion while assertion exceptions are enabled. The texts are not owned
/// (they are the compiler's literals).
struct AssertException : public std::exception {
    const char* file = nullptr;
    int line = 0;
    const char* condition = nullptr;

    AssertException(const char* file, int line, const char* condition) noexcept
        : file(file), line(line), condition(condition) {}
    /// "Unknown exception": no message is stored.
    const char* what() const noexcept override;
};

/// Makes failed assertions throw AssertException (true) or report (false, the start state).
void enableAssertExceptions(bool enable);

/// First step of a failed assertion: throws AssertException when exceptions are enabled; otherwise
/// enters the assertion lock and returns whether to trap into the debugger (a debugger is attached,
/// the site is not ignored and ignore-all is off). Returns with the lock held: the caller leaves it
/// with Detail::leaveAssertLock().
bool preAssert(const char* file, int line, const char* condition);

/// Reports a failed assertion with an optional message; the number is not used.
void assertImpl(const char* file, int line, const char* condition, const String& message, double unused = 0.0);

/// Reports a failed assertion with up to two numbers; a value equal to ASSERT_NO_VALUE is left out.
void assertImpl(const char* file, int line, const char* condition, double value1, double value2);

/// The value callers pass for a missing number: the smallest normal double.
constexpr double ASSERT_NO_VALUE = 2.2250738585072014e-308;

namespace Detail {

/// Leaves the lock that preAssert entered.
void leaveAssertLock();

/// Called by Lib::startup / Lib::shutdown: the window may be used only in between.
void registerAssertWindow();
void unregisterAssertWindow();

/// The user's answer in the assertion window.
enum class AssertChoice { DISMISS, IGNORE_THIS, IGNORE_ALL };

/// Replaces how a report is shown (tests): prompt gets the report text and returns the answer;
/// null restores the window. debuggerAttached and trap replace the debugger test and the trap;
/// null restores them.
using AssertPrompt = AssertChoice (*)(const String& text);
void setAssertHooks(AssertPrompt prompt, bool (*debuggerAttached)(), void (*trap)());

/// Forgets the sites and the ignore-all choice and disables exceptions (tests).
void resetAssertState();

} // namespace Detail

} // namespace Velmix

#ifndef NDEBUG
/// Checks a condition in development builds (not in release builds, where NDEBUG is defined).
#define VELMIX_ASSERT(condition)                                                                    \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            ::Velmix::assertImpl(__FILE__, __LINE__, #condition, ::Velmix::String());               \
        }                                                                                           \
    } while (false)
/// As VELMIX_ASSERT, reporting two numbers with the failure.
#define VELMIX_ASSERT2(condition, value1, value2)                                                   \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            ::Velmix::assertImpl(__FILE__, __LINE__, #condition, double(value1), double(value2));   \
        }                                                                                           \
    } while (false)
#else
#define VELMIX_ASSERT(condition) ((void)0)
#define VELMIX_ASSERT2(condition, value1, value2) ((void)0)
#endif
