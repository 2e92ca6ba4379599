#pragma once
// Test helper: checks of distributed frames rendered with node servers in a network lab, for the
// network tests of the standalone renderer and of the host plug-in.

#include "base/geometry/Rgb.h"
#include "base/common/Optional.h"
#include "base/io/FilePath.h"
#include "base/system/ChildProcess.h"
#include "base/system/TestTiming.h"
#include "core/api/IFrameBuffer.h"

#include <gtest/gtest.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace Velmix::Testing {

/// Two images, given as the colour means of their strips of rows, agree within the noise of their
/// renders: the whole image within 4 %, every strip within 8 %; the first holds more than
/// minTotal in all. A band merged into the wrong rows moves the lit strips; samples lost or merged
/// twice shift the whole image.
inline void expectStripsWithinNoise(const std::vector<Rgb>& ma, const std::vector<Rgb>& mb, double minTotal) {
    ASSERT_EQ(ma.size(), mb.size());
    ASSERT_FALSE(ma.empty());
    double ta = 0;
    double tb = 0;
    for (std::size_t i = 0; i < ma.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const float va = ma[i][c];
            const float vb = mb[i][c];
            EXPECT_TRUE(std::isfinite(va));
            EXPECT_LE(std::fabs(va - vb), std::max(0.005f, 0.08f * std::max(va, vb))) << "strip " << i << " lane " << c;
            ta += va;
            tb += vb;
        }
    }
    EXPECT_GT(ta, minTotal);
    EXPECT_NEAR(ta / tb, 1.0, 0.04);
}

/// Whether an image a node kept after sending it (RetainEXR) holds at least one finished pass,
/// within the time; the wait ends early, with false, once stop (when given) is set.
inline bool waitForSentPasses(const FilePath& retained, std::chrono::milliseconds limit,
                              const std::atomic<bool>* stop = nullptr) {
    const auto end = std::chrono::steady_clock::now() + allowedTime(limit);
    while (std::chrono::steady_clock::now() < end && !(stop && stop->load())) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(retained.nativeUtf8(), error)) {
            try {
                Imf::InputFile file(entry.path().c_str());
                const auto* stats = file.header().findTypedAttribute<Imf::StringAttribute>("velmix.customMetadata");
                const Optional<IFrameBuffer::ExrStats> parsed =
                    stats ? IFrameBuffer::ExrStats::parse(String::fromUtf8(stats->value())) : Optional<IFrameBuffer::ExrStats>();
                if (parsed && parsed->passes > 0) {
                    return true;
                }
            } catch (const std::exception&) {
                // A copy still being written: it is read again on the next round.
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// Waits for the end of a render held to the processor time its work takes, not to the wall clock,
/// which a loaded machine stretches many times over: the child is ended once its threads together
/// have used more than this build allows for releaseProcessorTime, or when it has gained no
/// processor time for a minute (it hangs). Its exit code; empty when it was ended.
inline Optional<int> waitWithinProcessorTime(ChildProcess& child, std::chrono::seconds releaseProcessorTime) {
    using Seconds = std::chrono::duration<double>;
    const Seconds limit = allowedTime(Seconds(releaseProcessorTime));
    const Seconds stall = allowedTime(Seconds(60));
    Seconds used = processProcessorTime(child.pid());
    auto lastGain = std::chrono::steady_clock::now();
    for (;;) {
        if (const Optional<int> code = child.wait(100)) {
            return code;
        }
        const Seconds now = processProcessorTime(child.pid());
        if (now > used) {
            used = now;
            lastGain = std::chrono::steady_clock::now();
        }
        if (used > limit || std::chrono::steady_clock::now() - lastGain > stall) {
            child.terminate(1000);
            return Optional<int>();
        }
    }
}

/// The passes the master's summary gives a node (-1 when it does not list it as taking part).
inline long summaryPasses(const std::string& output, const std::string& node) {
    const std::regex line("  render node " + std::regex_replace(node, std::regex("\\."), "\\.") +
                          ": ([0-9]+) pass(es)? in [0-9]+ images?");
    std::smatch match;
    return std::regex_search(output, match, line) ? std::stol(match[1]) : -1;
}

/// The process named name (its "comm") whose working folder is folder: the renderer a node
/// server with that data folder started; 0 when none runs.
inline pid_t processWorkingIn(const FilePath& folder, const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        std::error_code ignored;
        if (command == name && std::filesystem::equivalent(entry.path() / "cwd", folder.nativeUtf8(), ignored)) {
            return pid_t(std::stol(pid));
        }
    }
    return 0;
}

} // namespace Velmix::Testing
