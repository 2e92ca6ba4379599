// A module that offers the outside scatter plug-in's four functions with its 104-byte instance
// records, for the tests of their binding. The tests give it the records to hand out and read
// the calls it was given. Built without one function (WITHOUT_FREE) it is a module that cannot
// be bound.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t RECORD_BYTES = 104;

std::vector<std::uint8_t> given;
std::vector<std::uint8_t> current;
int currentCount = 0;
std::string calls;

void note(const std::string& call) {
    if (!calls.empty()) {
        calls += ";";
    }
    calls += call;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void calculateScatterProxy(int time) {
    note("calculate " + std::to_string(time));
    current = given;
    currentCount = int(given.size() / RECORD_BYTES);
}

__attribute__((visibility("default"))) int getScatterProxyCount() {
    note("count");
    return currentCount;
}

__attribute__((visibility("default"))) void* getScatterProxy() {
    note("records");
    return current.empty() ? nullptr : current.data();
}

#ifndef WITHOUT_FREE
__attribute__((visibility("default"))) void freeScatterProxy() {
    note("free");
    // What the caller still reads after the release is garbage.
    if (!current.empty()) {
        std::memset(current.data(), 0xdd, current.size());
    }
    current.clear();
    currentCount = 0;
}
#endif

/// The records the next calculation hands out (count records of 104 bytes).
__attribute__((visibility("default"))) void scatterTestSetRecords(const void* records, int count) {
    const auto* bytes = static_cast<const std::uint8_t*>(records);
    given.assign(bytes, bytes + std::size_t(count < 0 ? 0 : count) * RECORD_BYTES);
}

/// The calls since the last read, separated by ";", and forgets them.
__attribute__((visibility("default"))) const char* scatterTestTakeCalls() {
    static std::string taken;
    taken = calls;
    calls.clear();
    return taken.c_str();
}
}
