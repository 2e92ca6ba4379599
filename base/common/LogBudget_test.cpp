#include "base/common/LogBudget.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(LogBudget, ASourceLogsItsBurstThenWhatGrowsBackAndTheRestIsCounted) {
    LogBudget budget(100, 10, 2);
    // The burst, then nothing more at the same moment; the first text left out says so.
    EXPECT_TRUE(budget.take(u"a", 60, 0).log);
    EXPECT_TRUE(budget.take(u"a", 40, 0).log);
    const LogBudget::Verdict first = budget.take(u"a", 1, 0);
    EXPECT_FALSE(first.log);
    EXPECT_TRUE(first.firstLeftOut);
    const LogBudget::Verdict second = budget.take(u"a", 1, 0);
    EXPECT_FALSE(second.log);
    EXPECT_FALSE(second.firstLeftOut);
    // Another source has its own allowance.
    EXPECT_TRUE(budget.take(u"b", 100, 0).log);
    // Half a second gives back 5 bytes; the next text logged tells how many were left out.
    EXPECT_FALSE(budget.take(u"a", 6, 500).log);
    const LogBudget::Verdict resumed = budget.take(u"a", 5, 500);
    EXPECT_TRUE(resumed.log);
    EXPECT_EQ(resumed.leftOutBefore, 3);
    // The allowance never grows beyond the burst; a text longer than the burst costs all of it.
    EXPECT_TRUE(budget.take(u"a", 1000, 100000).log);
    EXPECT_FALSE(budget.take(u"a", 1, 100000).log);
}

} // namespace
} // namespace Velmix
