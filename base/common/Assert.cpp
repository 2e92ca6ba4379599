/*
 * Turns a failed assertion into an exception, a debugger trap or a report, and remembers per
 * source site whether to stay quiet. preAssert throws or takes the lock; assertImpl then traps,
 * builds the text and stores the answer, while a scope guard releases the lock. That recursive
 * lock guards the site table and the ignore-all flag. The exception switch, the window flag and
 * the hooks are atomics, so they can be set without it.
 */
#include "base/common/Assert.h"

#include "base/common/AssertDialog.h"
#include "base/common/Utils.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace Velmix {

namespace {

// The file text is not copied, so it must outlive the table entry, as a __FILE__ literal does.
struct SiteKey {
    const char* file;
    int line;
};

// Line first, then the file texts byte by byte; the pointer is kept, not the text.
struct SiteOrder {
    bool operator()(const SiteKey& a, const SiteKey& b) const noexcept {
        if (a.line != b.line) {
            return a.line < b.line;
        }
        return std::strcmp(a.file, b.file) < 0;
    }
};

struct AssertState {
    std::recursive_mutex lock;
    std::map<SiteKey, bool, SiteOrder> sites; // site -> ignored
    bool ignoreAll = false;
    std::atomic<bool> throwExceptions{false};
    std::atomic<bool> windowRegistered{false};
    std::atomic<Detail::AssertPrompt> prompt{nullptr};
    std::atomic<bool (*)()> debuggerAttached{nullptr};
    std::atomic<void (*)()> trap{nullptr};
};

// Never destroyed, so that an assertion failing while statics are torn down still finds it.
AssertState& state() {
    static AssertState* instance = new AssertState;
    return *instance;
}

// Made at load time, as the assertion lock and site table must exist before any thread fails.
[[maybe_unused]] const bool g_stateMadeAtLoad = (state(), true);

void trapIntoDebugger() {
    std::raise(SIGTRAP);
}

String narrow(const char* text) {
    return String::fromUtf8(text ? text : "");
}

Detail::AssertChoice reportOnStandardError(const String& text, const char* intro) {
    std::fprintf(stderr, "Velmix Assert: %s%s\n(further failures of this assertion are not reported)\n", intro,
                 text.toUtf8().c_str());
    std::fflush(stderr);
    return Detail::AssertChoice::IGNORE_THIS;
}

// An installed prompt comes first, so tests need neither library startup nor a display. The window
// is used only when it is registered and can be shown on this thread; otherwise the text goes to
// standard error.
Detail::AssertChoice showReport(const String& text) {
    AssertState& s = state();
    if (Detail::AssertPrompt prompt = s.prompt.load()) {
        return prompt(text);
    }
    if (!s.windowRegistered.load()) {
        return reportOnStandardError(text, "Error showing assert dialog: Lib::startup() was probably not called at "
                                           "application start. The original assert was:\n\n ");
    }
    if (AssertDialog::canShow()) {
        return AssertDialog::ask(text);
    }
    return reportOnStandardError(text, "");
}

} // namespace

const char* AssertException::what() const noexcept {
    return "Unknown exception";
}

void enableAssertExceptions(bool enable) {
    state().throwExceptions.store(enable);
}

bool preAssert(const char* file, int line, const char* condition) {
    AssertState& s = state();
    if (s.throwExceptions.load()) {
        throw AssertException(file, line, condition);
    }
    // Taken after the exception check, because the throw above would otherwise leave it locked.
    // Both returns below keep it held for the caller.
    s.lock.lock();
    if (s.ignoreAll) {
        return false;
    }
    bool (*attached)() = s.debuggerAttached.load();
    const bool debugger = attached ? attached() : Utils::isDebuggerAttached();
    // Adds an unknown site as not ignored and leaves a known entry as it is, so an ignored site
    // yields false even with a debugger attached.
    const auto [site, inserted] = s.sites.try_emplace(SiteKey{file, line}, false);
    return inserted ? debugger : (!site->second && debugger);
}

void assertImpl(const char* file, int line, const char* condition, const String& message, double) {
    AssertState& s = state();
    const bool trap = preAssert(file, line, condition);
    // Created only once preAssert has returned, so it never unlocks a lock that was not taken. It
    // covers the early returns and an exception from a hook or prompt.
    struct Leave {
        ~Leave() { Detail::leaveAssertLock(); }
    } leave;
    if (trap) {
        void (*hook)() = s.trap.load();
        (hook ? hook : trapIntoDebugger)();
    }
    // A false from preAssert may just mean that no debugger is attached, so ignore-all and the
    // site's own flag are looked up again here.
    if (s.ignoreAll) {
        return;
    }
    if (s.sites.try_emplace(SiteKey{file, line}, false).first->second) {
        return;
    }
    String text = u"File: " + narrow(file) + u"\nLine: " + toString(line) + u"\nCondition: " + narrow(condition);
    if (!message.isEmpty()) {
        text += u"\n";
        text += message;
    }
    switch (showReport(text)) {
    case Detail::AssertChoice::DISMISS: break;
    // The site is looked up anew instead of held across showReport: the lock is recursive, so this
    // thread can change or clear the table while the prompt runs.
    case Detail::AssertChoice::IGNORE_THIS: s.sites[SiteKey{file, line}] = true; break;
    case Detail::AssertChoice::IGNORE_ALL: s.ignoreAll = true; break;
    }
}

void assertImpl(const char* file, int line, const char* condition, double value1, double value2) {
    // Compared bit for bit in effect: a NaN differs from the marker and counts as present.
    String message;
    if (!(value1 == ASSERT_NO_VALUE)) {
        message += u"Var 1: " + toString(value1) + u" ";
    }
    if (!(value2 == ASSERT_NO_VALUE)) {
        message += u"Var 2: " + toString(value2);
    }
    // If both values equal the marker, message is still empty and the report ends with the
    // condition line.
    assertImpl(file, line, condition, message);
}

namespace Detail {

void leaveAssertLock() {
    state().lock.unlock();
}

void registerAssertWindow() {
    state().windowRegistered.store(true);
}

void unregisterAssertWindow() {
    state().windowRegistered.store(false);
}

void setAssertHooks(AssertPrompt prompt, bool (*debuggerAttached)(), void (*trap)()) {
    AssertState& s = state();
    s.prompt.store(prompt);
    s.debuggerAttached.store(debuggerAttached);
    s.trap.store(trap);
}

// Leaves the hooks and the window registration alone; those are undone by their own calls.
void resetAssertState() {
    AssertState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.sites.clear();
    s.ignoreAll = false;
    s.throwExceptions.store(false);
}

} // namespace Detail

} // namespace Velmix
