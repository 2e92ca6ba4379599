#include "base/common/LogBudget.h"

#include <algorithm>
#include <chrono>

namespace Velmix {

LogBudget::LogBudget(std::int64_t burstBytes, std::int64_t bytesPerSecond, int sources)
    : m_burstBytes(std::max<std::int64_t>(burstBytes, 0)),
      m_bytesPerSecond(std::max<std::int64_t>(bytesPerSecond, 0)), m_sources(std::max(sources, 1)) {}

LogBudget::Verdict LogBudget::take(const String& source, std::int64_t bytes) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    return take(source, bytes, now);
}

LogBudget::Verdict LogBudget::take(const String& source, std::int64_t bytes, std::int64_t nowMs) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_accounts.find(source);
    if (found == m_accounts.end()) {
        if (int(m_accounts.size()) >= m_sources) {
            const auto oldest =
                std::min_element(m_accounts.begin(), m_accounts.end(), [](const auto& a, const auto& b) {
                    return a.second.lastMs < b.second.lastMs;
                });
            m_accounts.erase(oldest);
        }
        found = m_accounts.emplace(source, Account{m_burstBytes * 1000, nowMs, 0}).first;
    }
    Account& account = found->second;
    const std::int64_t elapsed = std::max<std::int64_t>(nowMs - account.lastMs, 0);
    account.lastMs = std::max(account.lastMs, nowMs);
    account.milliBytes = std::min(account.milliBytes + elapsed * m_bytesPerSecond, m_burstBytes * 1000);
    Verdict verdict;
    // A text longer than the whole allowance costs all of it, so that it is never left out for good.
    const std::int64_t cost = std::clamp<std::int64_t>(bytes, 0, m_burstBytes) * 1000;
    if (cost <= account.milliBytes) {
        account.milliBytes -= cost;
        verdict.log = true;
        verdict.leftOutBefore = account.leftOut;
        account.leftOut = 0;
    } else {
        verdict.firstLeftOut = account.leftOut == 0;
        ++account.leftOut;
    }
    return verdict;
}

} // namespace Velmix
