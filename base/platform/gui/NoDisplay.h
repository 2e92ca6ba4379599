#pragma once
// Test support: the window cases' skip without a display, for a case that has no counterpart
// there while others of its fixture check what a user without a display gets. Needs no header of
// its own: GTEST_SKIP is the including case's (so that Xlib's macros may come first).

/// In a window case whose fixture has headless() (no display): there, skips the case with the
/// reason it has no counterpart without a display.
#define VELMIX_SKIP_WITHOUT_DISPLAY(reason)                                                         \
    if (headless())                                                                                 \
    GTEST_SKIP() << "no display: " << (reason)
