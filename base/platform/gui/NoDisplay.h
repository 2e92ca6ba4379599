#pragma once
// Test support: the window cases' skip without a display, for a case that has no counterpart
// there while others of its fixture check what a user without a display gets.

#include <gtest/gtest.h>

/// In a window case whose fixture has headless() (no display): there, skips the case with the
/// reason it has no counterpart without a display.
#define VELMIX_SKIP_WITHOUT_DISPLAY(reason)                                                         \
    if (headless())                                                                                 \
    GTEST_SKIP() << "no display: " << (reason)
