#include "base/common/Exception.h"

#include <gtest/gtest.h>

#include <exception>
#include <thread>

namespace Velmix {

namespace {

enum class Mode { A, B, C };

int stopLine = 0;

int handle(Mode mode) {
    switch (mode) {
    case Mode::A:
        return 1;
    case Mode::B:
        return 2;
    default:
        stopLine = __LINE__, VELMIX_STOP();
    }
}

} // namespace

TEST(ExceptionTest, EmptyMessageGivesEmptyWhat) {
    Exception e{String()};
    ASSERT_NE(e.what(), nullptr);
    EXPECT_STREQ(e.what(), "");
    EXPECT_STREQ(Exception().what(), "");
}

TEST(ExceptionTest, WhatIsTheNarrowCopy) {
    Exception e(String(u"caf\u00E9 \u20AC"));
    EXPECT_STREQ(e.what(), "caf\xE9 _");
    EXPECT_EQ(e.getMessage(), String(u"caf\u00E9 \u20AC"));
}

TEST(ExceptionTest, CopiesAreIndependent) {
    auto* original = new Exception(String(u"message"));
    Exception copy(*original);
    Exception assigned;
    assigned = copy;
    delete original;
    EXPECT_EQ(copy.getMessage(), String(u"message"));
    EXPECT_STREQ(copy.what(), "message");
    EXPECT_STREQ(assigned.what(), "message");
}

TEST(ExceptionTest, StopNamesSourceFileAndLine) {
    EXPECT_EQ(handle(Mode::B), 2);
    try {
        handle(Mode::C);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "STOP@base/common/Exception_test.cpp(" + toString(stopLine) + ")");
    }
}

TEST(ExceptionTest, RethrownOnAnotherThread) {
    std::exception_ptr stored;
    std::thread([&] {
        try {
            throw Exception(String(u"from worker"));
        } catch (...) {
            stored = std::current_exception();
        }
    }).join();
    try {
        std::rethrow_exception(stored);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "from worker");
    }
}

} // namespace Velmix
