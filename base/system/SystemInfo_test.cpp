#include "base/system/SystemInfo.h"

#include "base/common/Utils.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Velmix {
namespace {

namespace fs = std::filesystem;

/// Writes text and a line end to path, making its folders first.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

TEST(SystemInfoTest, RunsOfSpacesCollapse) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Intel(R) Xeon(R)           CPU E5", u"Intel(R) Xeon(R) CPU E5"},
        {u"a  b c", u"a b c"},
        {u" leading single", u" leading single"},
        {u"trailing single ", u"trailing single "},
        {u"    padded   ", u" padded "},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Detail::collapseSpaces(c.text), String(c.expected)) << String(c.text).toUtf8();
    }
}

TEST(SystemInfoTest, OsInfoFormsWithAndWithoutVersion) {
    EXPECT_EQ(Detail::formatOsInfo(u"Debian GNU/Linux 12 (bookworm)", u"6.1.0-18-amd64"),
              String(u"Debian GNU/Linux 12 (bookworm) (6.1.0-18-amd64)"));
    EXPECT_EQ(Detail::formatOsInfo(u"Linux", u""), String(u"Linux"));

    EXPECT_EQ(Detail::osReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              String(u"Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(Detail::osReleaseName("NAME='Alpine'\nID=alpine\n"), String(u"Alpine"));
    EXPECT_EQ(Detail::osReleaseName("NAME=Plain\n"), String(u"Plain"));
    EXPECT_EQ(Detail::osReleaseName("garbage\n=\nID=x"), String());
}

TEST(SystemInfoTest, CacheRegistersDecode) {
    struct Case {
        std::uint32_t eax, ebx, ecx, edx;
        Optional<ProcessorCacheDescriptor> expected;
    };
    const Case cases[] = {
        // 32 KB level-1 data, 8 ways of 64-byte lines.
        {0x121, 0x1c0003f, 0x3f, 0, ProcessorCacheDescriptor{1, 1, 8, false, 64, 512}},
        // Level-1 instruction.
        {0x122, 0x1c0003f, 0x3f, 0, ProcessorCacheDescriptor{2, 1, 8, false, 64, 512}},
        // 32 MB level-3 unified, 16 ways, write-back invalidate.
        {0x7c163, 0x3c0003f, 0x7fff, 1, ProcessorCacheDescriptor{3, 3, 16, true, 64, 524288}},
        // Fully associative: no ways, line count still sets times (EBX ways field + 1).
        {0x243, 0x0c0001f, 0x0, 0, ProcessorCacheDescriptor{3, 2, 0, false, 32, 4}},
        {0x120, 0x1c0003f, 0x3f, 0, {}},
        {0x124, 0x1c0003f, 0x3f, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eax);
        EXPECT_EQ(Detail::decodeCacheDescriptor(c.eax, c.ebx, c.ecx, c.edx), c.expected);
    }
}

TEST(SystemInfoTest, TopologyCountsPackagesAndCoresOfOnlineProcessors) {
    TestDirectory dir;
    const fs::path root = dir.native();
    // Two packages of two cores of two threads each; cpu8 is offline, cpu9 has no topology and
    // cpufreq is not a processor.
    const int package[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const char* siblings[8] = {"0,2", "1,3", "0,2", "1,3", "4,6", "5,7", "4,6", "5,7"};
    for (int cpu = 0; cpu < 8; ++cpu) {
        const fs::path folder = root / ("cpu" + std::to_string(cpu));
        writeFile(folder / "topology/physical_package_id", std::to_string(package[cpu]));
        writeFile(folder / (cpu < 4 ? "topology/core_cpus_list" : "topology/thread_siblings_list"), siblings[cpu]);
        if (cpu > 0) {
            writeFile(folder / "online", "1");
        }
    }
    writeFile(root / "cpu8/online", "0");
    writeFile(root / "cpu8/topology/physical_package_id", "2");
    writeFile(root / "cpu8/topology/core_cpus_list", "8");
    fs::create_directories(root / "cpu9");
    writeFile(root / "cpufreq/policy0/topology/physical_package_id", "7");

    const SystemProcessorInformation info = Detail::countProcessorTopology(root.string());
    EXPECT_EQ(info.processorPackages, 2);
    EXPECT_EQ(info.physicalCores, 4);
    EXPECT_EQ(Detail::countProcessorTopology((root / "missing").string()), SystemProcessorInformation{});
}

TEST(SystemInfoTest, ThisMachineIsDescribedSanely) {
    EXPECT_FALSE(getComputerName().isEmpty());
    EXPECT_EQ(getComputerName(), getComputerName());

    const String cpu = getCpuInfo();
    EXPECT_FALSE(cpu.isEmpty());
    EXPECT_FALSE(cpu.contains(u"  ")) << cpu.toUtf8();

    const Expected<String, String> os = getOsInfoString();
    ASSERT_TRUE(os.hasValue());
    EXPECT_FALSE(os->isEmpty());

    const std::uint64_t memory = getPhysicalMemorySize();
    EXPECT_GT(memory, 64ull << 20);
    EXPECT_LT(memory, 1ull << 50);

    const SystemProcessorInformation info = getSystemProcessorInformation();
    EXPECT_GE(info.processorPackages, 1);
    EXPECT_GE(info.physicalCores, info.processorPackages);
    EXPECT_GE(info.logicalProcessors, 1);
    EXPECT_LE(info.logicalProcessors, 2 * 4096);

    EXPECT_EQ(supportsSse41(), __builtin_cpu_supports("sse4.1") != 0);
}

TEST(SystemInfoTest, RunningProcessesIncludeThisOne) {
    const Stack<String> processes = listRunningProcesses();
    EXPECT_GE(processes.size(), 1);
    const String self = FilePath(Utils::getExecutableFilepath()).fileName();
    EXPECT_NE(processes.find(self), -1) << self.toUtf8();
}

TEST(SystemInfoTest, ProcessesAreNamedByTheirExecutableAndOnesThatCannotBeReadAreLeftOut) {
    TestDirectory dir;
    const fs::path root = dir.native();
    // 3 has no executable (a kernel thread: its short name); 12's executable was replaced while
    // it runs; 7's name opens but cannot be read, as a process that has just ended answers; 40 has
    // neither; "self" is no process id.
    writeFile(root / "3/comm", "kthreadd");
    fs::create_directories(root / "7/comm");
    fs::create_directories(root / "12");
    fs::create_symlink("/opt/velmix/bin/VelmixNodeServer (deleted)", root / "12/exe");
    fs::create_directories(root / "20");
    fs::create_symlink("/usr/bin/hostapp", root / "20/exe");
    writeFile(root / "20/comm", "other");
    fs::create_directories(root / "40");
    fs::create_directories(root / "self");

    Stack<String> names;
    ASSERT_NO_THROW(names = Detail::listProcessesIn(root.string()));
    std::vector<std::string> listed;
    for (const String& name : names) {
        listed.push_back(name.toUtf8());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"kthreadd", "VelmixNodeServer", "hostapp"}));
    EXPECT_TRUE(Detail::listProcessesIn((root / "missing").string()).isEmpty());
}

TEST(SystemInfoTest, CachesAreSortedByLevelAndPlausible) {
    const Stack<ProcessorCacheDescriptor> caches = readAllProcessorCacheDescriptors();
    if (caches.isEmpty()) {
        GTEST_SKIP() << "the processor describes no caches";
    }
    EXPECT_EQ(caches[0].level, 1);
    for (int i = 0; i < caches.size(); ++i) {
        SCOPED_TRACE(i);
        const ProcessorCacheDescriptor& cache = caches[i];
        EXPECT_GE(cache.level, 1);
        EXPECT_LE(cache.level, 4);
        EXPECT_GE(cache.type, 1);
        EXPECT_LE(cache.type, 3);
        EXPECT_GE(cache.lineSize, 16);
        EXPECT_EQ(cache.lineSize & (cache.lineSize - 1), 0);
        EXPECT_GT(cache.lineCount, 0);
        if (i > 0) {
            EXPECT_LE(caches[i - 1].level, cache.level);
        }
    }
    EXPECT_EQ(readProcessorCacheDescriptor(-1), Optional<ProcessorCacheDescriptor>());
    EXPECT_FALSE(readProcessorCacheDescriptor(caches.size()).hasValue());
}

} // namespace
} // namespace Velmix
