// The host's system log: every entry is printed as it is made, the last ones are kept for reading,
// and the count of entries goes on past them, so that a long session does not grow the host.

#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"

#include <string>

namespace Velmix::Host {
namespace {

using namespace Testing;

std::string text(const MSTR& line) { return fromHost(line).toUtf8(); }

class SystemLogTest : public HostFixture {};

TEST_F(SystemLogTest, KeepsTheLastEntriesAndCountsEveryOne) {
    const std::size_t before = host->logLineCount();
    const std::size_t total = HostApplication::LOG_LINES_KEPT + 500;
    for (std::size_t i = 0; i < total; ++i) {
        host->Log()->LogEntry(SYSLOG_INFO, 0, u"Session", u"entry %d", int(i));
    }
    EXPECT_EQ(host->logLineCount(), before + total);
    const std::vector<MSTR> kept = host->logLines();
    ASSERT_EQ(kept.size(), HostApplication::LOG_LINES_KEPT);
    EXPECT_EQ(text(kept.front()), "Session [info]: entry 500");
    EXPECT_EQ(text(kept.back()), "Session [info]: entry " + std::to_string(total - 1));

    // The entries since a count: those still kept from it on.
    const struct {
        const char* what;
        std::size_t since;
        std::size_t lines;
        std::size_t first;
    } rows[] = {
        {"the last three", before + total - 3, 3, total - 3},
        {"from one no longer kept", before + 10, HostApplication::LOG_LINES_KEPT, 500},
        {"from the end", before + total, 0, 0},
        {"from beyond the end", before + total + 7, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<MSTR> since = host->logLinesSince(row.since);
        ASSERT_EQ(since.size(), row.lines);
        if (!since.empty()) {
            EXPECT_EQ(text(since.front()), "Session [info]: entry " + std::to_string(row.first));
        }
    }
}

TEST_F(SystemLogTest, AFewEntriesAreAllKeptInOrder) {
    const std::size_t before = host->logLineCount();
    host->Log()->LogEntry(SYSLOG_ERROR, 0, u"Render", u"first");
    host->Log()->LogEntry(SYSLOG_WARN, 0, u"Render", u"second");
    const std::vector<MSTR> since = host->logLinesSince(before);
    ASSERT_EQ(since.size(), 2u);
    EXPECT_EQ(text(since[0]), "Render [error]: first");
    EXPECT_EQ(text(since[1]), "Render [warning]: second");
    EXPECT_EQ(host->logLineCount(), before + 2);
}

} // namespace
} // namespace Velmix::Host
