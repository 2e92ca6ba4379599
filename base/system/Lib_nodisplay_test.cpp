// Runs in its own test program with DISPLAY and WAYLAND_DISPLAY removed from the environment: the
// library must start and stop without any display.

#include "base/system/Lib.h"

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/MemoryInputStream.h"
#include "base/thread/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/thread.h>

namespace Velmix {
namespace {

class RecordingTask : public Task {
public:
    explicit RecordingTask(std::atomic<int>& runs) : m_runs(runs) {}
    SharedPtr<Task> run() override {
        ++m_runs;
        return {};
    }

private:
    std::atomic<int>& m_runs;
};

// Threads of this process whose name starts like the global scheduler's workers.
int globalWorkerThreads() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/task");
    while (const struct dirent* entry = dir ? ::readdir(dir) : nullptr) {
        std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(in, name) && name.rfind("_VELMIX_Global", 0) == 0) {
            ++count;
        }
    }
    if (dir) {
        ::closedir(dir);
    }
    return count;
}

bool servicesRunning() {
    return wxAppConsole::GetInstance() != nullptr && wxImage::FindHandler(wxBITMAP_TYPE_PNG) != nullptr &&
           wxImage::FindHandler(wxBITMAP_TYPE_JPEG) != nullptr && wxImage::FindHandler(wxBITMAP_TYPE_ICO) != nullptr &&
           wxImage::FindHandler(wxBITMAP_TYPE_BMP) != nullptr && wxImage::FindHandler(wxBITMAP_TYPE_GIF) != nullptr &&
           wxImage::FindHandler(wxBITMAP_TYPE_TIFF) != nullptr && wxImage::FindHandler(wxBITMAP_TYPE_TGA) != nullptr &&
           wxSocketBase::IsInitialized() && globalWorkerThreads() > 0;
}

void expectSchedulerRuns() {
    std::atomic<int> runs{0};
    SharedPtr<Task> task = makeShared<RecordingTask>(runs);
    Scheduler::highPriorityInstance().submit(task, 2);
    task->wait();
    EXPECT_EQ(runs.load(), 1);
}

TEST(LibStartupTest, RunsWithoutADisplay) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    ASSERT_EQ(std::getenv("WAYLAND_DISPLAY"), nullptr);
    EXPECT_TRUE(Lib::startup());
    EXPECT_TRUE(servicesRunning());
    EXPECT_FALSE(wxAppConsole::GetInstance()->IsGUI());
    expectSchedulerRuns();
    Lib::shutdown();
    EXPECT_EQ(Lib::startupCount(), 0);
}

TEST(LibStartupTest, ServicesRunUntilTheLastShutdown) {
    EXPECT_TRUE(Lib::startup());
    EXPECT_TRUE(Lib::startup());
    EXPECT_EQ(Lib::startupCount(), 2);
    Lib::shutdown();
    EXPECT_EQ(Lib::startupCount(), 1);
    EXPECT_TRUE(servicesRunning());
    expectSchedulerRuns();

    Lib::shutdown();
    EXPECT_EQ(Lib::startupCount(), 0);
    EXPECT_EQ(wxAppConsole::GetInstance(), nullptr);
    EXPECT_FALSE(wxSocketBase::IsInitialized());
    EXPECT_EQ(globalWorkerThreads(), 0);
    EXPECT_THROW(Scheduler::highPriorityInstance(), Exception);
}

TEST(LibStartupTest, RestartMakesANewSchedulerWithRunningWorkers) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(Lib::startup());
        EXPECT_TRUE(servicesRunning());
        EXPECT_EQ(Scheduler::highPriorityInstance().maxParallelWorkerThreadsCount(), globalWorkerThreads());
        expectSchedulerRuns();
        Lib::shutdown();
        EXPECT_EQ(globalWorkerThreads(), 0);
    }
}

TEST(LibStartupTest, UnmatchedShutdownIsIgnored) {
    Lib::shutdown();
    EXPECT_EQ(Lib::startupCount(), 0);
    EXPECT_TRUE(Lib::startup());
    EXPECT_TRUE(servicesRunning());
    Lib::shutdown();
    Lib::shutdown();
    EXPECT_EQ(Lib::startupCount(), 0);
}

TEST(LibStartupTest, ConcurrentStartsAndStopsAllFindTheServicesRunning) {
    // wxWidgets makes the thread that starts it its main thread and can only be stopped there: the
    // thread whose start did the work makes the last shutdown, after the others.
    constexpr int THREADS = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> started{0};
    std::atomic<bool> stop{false};
    std::atomic<int> othersStopped{0};
    std::atomic<int> sawScheduler{0};
    std::atomic<bool> owner[THREADS] = {};
    std::atomic<int> countBeforeLastStop{-1};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            Lib::startup();
            try {
                Scheduler::highPriorityInstance();
                ++sawScheduler;
            } catch (const Exception&) {
            }
            owner[i] = wxThread::IsMain();
            ++started;
            while (!stop.load()) {
                std::this_thread::yield();
            }
            int owners = 0;
            for (const std::atomic<bool>& flag : owner) {
                owners += flag.load() ? 1 : 0;
            }
            if (owners == 1 && owner[i]) {
                while (othersStopped.load() < THREADS - 1) {
                    std::this_thread::yield();
                }
                countBeforeLastStop = Lib::startupCount();
                Lib::shutdown();
            } else {
                Lib::shutdown();
                ++othersStopped;
            }
        });
    }
    while (ready.load() < THREADS) {
        std::this_thread::yield();
    }
    go.store(true);
    while (started.load() < THREADS) {
        std::this_thread::yield();
    }
    EXPECT_EQ(Lib::startupCount(), THREADS);
    stop.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(sawScheduler.load(), THREADS);
    int owners = 0;
    for (const std::atomic<bool>& flag : owner) {
        owners += flag.load() ? 1 : 0;
    }
    EXPECT_EQ(owners, 1);
    EXPECT_EQ(countBeforeLastStop.load(), 1);
    EXPECT_EQ(Lib::startupCount(), 0);
    EXPECT_EQ(wxAppConsole::GetInstance(), nullptr);
    EXPECT_EQ(globalWorkerThreads(), 0);
}

TEST(LibStartupTest, ImagesDecodeOnSeveralWorkersWhileTheServicesRun) {
    // With the toolkit started, threads other than the one that started it each keep their own
    // log flag while they decode; the first of them to do so sets up the toolkit's list of them.
    ASSERT_TRUE(Lib::startup());
    const bool logging = wxLog::IsEnabled();
    // A BMP of two pixels, red and blue, in one row padded to four bytes.
    const std::string bmp = std::string("BM\x3e\0\0\0\0\0\0\0\x36\0\0\0", 14) +
                            std::string("\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x08\0\0\0", 24) +
                            std::string(16, '\0') + std::string("\0\0\xff\xff\0\0\0\0", 8);
    std::vector<std::vector<int>> bytes(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        threads.emplace_back([&bytes, &bmp, i] {
            Io::MemoryInputStream stream(bmp.data(), std::int64_t(bmp.size()));
            const Expected<Image, String> image = makeImage(stream, ImageFormat::BMP);
            if (image.hasValue()) {
                bytes[i].assign(image->data().data(), image->data().data() + image->data().size());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wxLog::IsEnabled(), logging);
    for (const std::vector<int>& picture : bytes) {
        EXPECT_EQ(picture, (std::vector<int>{255, 0, 0, 0, 0, 255}));
    }
    Lib::shutdown();
}

} // namespace
} // namespace Velmix
