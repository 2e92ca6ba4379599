#include "base/common/Function.h"

#include <gtest/gtest.h>

namespace Velmix {

namespace {
int sumOver(const Function<int(int)>& f, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += f(i);
    }
    return sum;
}
} // namespace

TEST(FunctionTest, WrapsLambdasByReferenceAndShared) {
    int factor = 3;
    EXPECT_EQ(sumOver(wrapFunction<int(int)>([&](int i) { return i * factor; }), 4), 18);

    int calls = 0;
    SharedPtr<Function<void()>> callback = makeFunction<void()>([&calls, count = 0]() mutable {
        ++count;
        calls = count;
    });
    (*callback)();
    (*callback)();
    EXPECT_EQ(calls, 2);
}

} // namespace Velmix
