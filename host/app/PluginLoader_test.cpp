/*
 * Tests plug-in loading through the host's plug-in manager with libraries built for the purpose,
 * one file per variant, and with damaged copies of the good one. The first test feeds each bad
 * file to Load and compares the reason and three counts: loaded libraries, listed classes and
 * listed modules. The second follows one good library from loading, through two refused loads
 * while it is present, to unloading. Class counts are compared with a number taken at the start of
 * the test, as the host may list classes of its own.
 */
#include "host/app/PluginLoader.h"

#include "host/app/DllDir.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"

#include "base/io/TestDirectory.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace Velmix::Host {
namespace {

using namespace Testing;

// The variant is the only part of the name that differs: "ok" gives libHostTestPlugin_ok.so, the
// module name the second test expects in both directories.
FilePath testPlugin(const char* variant) {
    return FilePath(String(VELMIX_HOST_TEST_PLUGIN_DIR) + "/libHostTestPlugin_" + variant + ".so");
}

class PluginLoaderTest : public HostFixture {};

/// Copies of a good library, damaged: the loader mapped such files and died on the first page
/// past their end (SIGBUS).
std::vector<std::pair<std::string, std::string>> damagedCopies() {
    const std::string good = Velmix::Testing::readBytes(testPlugin("ok"));
    Elf64_Ehdr header{};
    std::memcpy(&header, good.data(), sizeof header);
    // Reads program header i by copying it out of the byte string, which gives no promise of the
    // alignment an Elf64_Phdr needs.
    const auto segment = [&](int i) {
        Elf64_Phdr p{};
        std::memcpy(&p, good.data() + header.e_phoff + std::size_t(i) * sizeof p, sizeof p);
        return p;
    };
    std::size_t dynamic = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        if (segment(i).p_type == PT_DYNAMIC) {
            dynamic = segment(i).p_offset;
        }
    }
    // Guards the first damaged copy: with no dynamic segment found, cutting at offset 0 would
    // leave an empty file and test something else.
    EXPECT_GT(dynamic, 0u);
    std::string tableOutside = good;
    // The program header table is made to start exactly at the end of the file, so even its first
    // entry lies outside.
    const Elf64_Off past = good.size();
    std::memcpy(&tableOutside[offsetof(Elf64_Ehdr, e_phoff)], &past, sizeof past);
    std::string segmentOutside = good;
    // This is 2^64 - 17, so adding a segment size above 16 wraps round to a small number. A plain
    // sum would then look as if it fitted in the file. The expected reason gives the end as the
    // largest signed 64-bit number instead.
    const Elf64_Off far = ~Elf64_Off(0) - 16;
    std::memcpy(&segmentOutside[header.e_phoff + offsetof(Elf64_Phdr, p_offset)], &far, sizeof far);
    return {
        {good.substr(0, dynamic), "the file is cut short or damaged (its segment "},
        {good.substr(0, 40), "the file is cut short (40 bytes, less than an ELF header)"},
        {tableOutside, "the file is cut short or damaged (its program headers end past its "},
        {segmentOutside, "the file is cut short or damaged (its segment 0 ends at byte 9223372036854775807"},
    };
}

// Every broken library is refused with its reason and leaves the host as it was.
TEST_F(PluginLoaderTest, HostileLibrariesAreRefusedWithAReason) {
    const FilePath text = folder / "notalibrary.so";
    std::ofstream(text.nativeUtf8()) << "just text\n";
    struct Case {
        FilePath path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {folder / "missing.so", "No such file"},
        {text, "Cannot load plug-in"},
        {testPlugin("noentry"), "it is not a plug-in of this host (entry point LibDescription is missing)"},
        {testPlugin("noautodefer"), "entry point CanAutoDefer is missing"},
        {testPlugin("otherrelease"), "it was built for host release 18000, this host is release 19000"},
        {testPlugin("initfails"), "its start-up (LibInitialize) failed"},
        {testPlugin("initthrows"), "start-up exploded"},
        {testPlugin("nullclass"), "class 0 has no descriptor"},
    };
    const auto damaged = damagedCopies();
    for (const auto& [bytes, reason] : damaged) {
        // The eight cases above make the first copy damaged8.so, and the list grows by one each
        // time, so every copy gets its own name.
        const FilePath copy = folder / String::fromUtf8("damaged" + std::to_string(cases.size()) + ".so");
        Velmix::Testing::writeBytes(copy, bytes);
        // The case keeps a bare pointer into the reason string, so damaged must outlive cases and
        // stay unchanged.
        cases.push_back({copy, reason.c_str()});
    }
    const int classes = GetClassDirectory().Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.genericStr().toUtf8());
        MSTR error;
        EXPECT_FALSE(host->plugins().Load(c.path, error));
        EXPECT_NE(fromHost(error).toUtf8().find(c.reason), std::string::npos) << fromHost(error).toUtf8();
        // The counts are checked after each case, so anything left behind is reported under the
        // path that caused it.
        EXPECT_EQ(host->plugins().Count(), 0);
        EXPECT_EQ(GetClassDirectory().Count(), classes);
        EXPECT_EQ(DllDir::GetInstance().Count(), 0);
    }
}

TEST_F(PluginLoaderTest, AGoodLibraryListsItsClassesOnceAndLeavesOnUnload) {
    const int classes = GetClassDirectory().Count();
    MSTR error;
    ASSERT_TRUE(host->plugins().Load(testPlugin("ok"), error)) << fromHost(error).toUtf8();
    EXPECT_EQ(GetClassDirectory().Count(), classes + 1);
    EXPECT_EQ(host->plugins().Get(0).description, u"Loader test plug-in");
    ClassDesc* desc = GetClassDirectory().FindClass(GEOMOBJECT_CLASS_ID, Class_ID(0x7e57aaaa, 1));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(GetClassDirectory().ModuleOf(GEOMOBJECT_CLASS_ID, Class_ID(0x7e57aaaa, 1)), u"libHostTestPlugin_ok.so");
    // The module directory lists it by file name with the handle its exports are found through.
    ASSERT_EQ(DllDir::GetInstance().Count(), 1);
    EXPECT_EQ(MSTR(DllDir::GetInstance()[0].GetFileName()), u"libHostTestPlugin_ok.so");
    EXPECT_EQ(DllDir::GetInstance()[0].GetHandle(), host->plugins().Get(0).handle);

    // The same file again, and a copy of it whose class clashes, are refused.
    EXPECT_FALSE(host->plugins().Load(testPlugin("ok"), error));
    EXPECT_NE(fromHost(error).toUtf8().find("is already loaded"), std::string::npos);
    // The copy has another path and file name, so it gets past the check for a file already loaded
    // and is refused for its class instead.
    const FilePath copy = folder / "libCopy.so";
    std::filesystem::copy_file(testPlugin("ok").nativeUtf8(), copy.nativeUtf8());
    EXPECT_FALSE(host->plugins().Load(copy, error));
    EXPECT_NE(fromHost(error).toUtf8().find("already listed by libHostTestPlugin_ok.so"), std::string::npos)
        << fromHost(error).toUtf8();
    // Neither refusal may take away what the first load listed.
    EXPECT_EQ(GetClassDirectory().Count(), classes + 1);
    EXPECT_EQ(DllDir::GetInstance().Count(), 1);

    host->plugins().UnloadAll();
    EXPECT_EQ(GetClassDirectory().Count(), classes);
    EXPECT_EQ(DllDir::GetInstance().Count(), 0);
    // Its code stays mapped: threads that ran its tasks may still be releasing them.
    void* mapped = dlopen(testPlugin("ok").nativeUtf8().c_str(), RTLD_NOW | RTLD_NOLOAD);
    // With RTLD_NOLOAD dlopen does not map the file; it gives a handle only when the library is
    // already in the process.
    EXPECT_NE(mapped, nullptr);
    if (mapped) {
        // The successful dlopen took a reference of its own, which is given back here.
        dlclose(mapped);
    }
}

} // namespace
} // namespace Velmix::Host
