// The binding of the outside scatter plug-in against modules of the tests' own that offer its four
// functions: which directory entry is bound (name in any letter case, all four functions, the
// first complete one), one search per binding, and a bound module that the host unloads stays
// callable.

#include "hostplugin/parsers/ScatterPluginBinding.h"

#include "base/io/TestDirectory.h"
#include "host/app/DllDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Velmix {
namespace {

// A failed load is reported with the loader's message, but the caller still gets the null back and
// has to stop by itself.
void* openModule(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

TEST(ScatterPluginBindingTest, TheFirstModuleOfTheNameWithAllFourFunctionsIsBound) {
    void* full = openModule(VELMIX_SCATTER_MODULE);
    void* partial = openModule(VELMIX_SCATTER_MODULE_PARTIAL);
    ASSERT_TRUE(full && partial);
    const auto calculate = dlsym(full, "calculateScatterProxy");
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, void*>> modules;
        bool available;
    };
    // The name "MultiScatter.dlo.old" agrees with the wanted one for all 16 characters and is
    // refused only because it goes on afterwards.
    const Case cases[] = {
        {"no modules", {}, false},
        {"the name in other letter case", {{u"multiscatter.DLO", full}}, true},
        {"another module's name", {{u"Other.dlo", full}, {u"MultiScatter.dlo.old", full}}, false},
        {"a module without the release function", {{u"MultiScatter.dlo", partial}}, false},
        {"the second of the name when the first lacks a function",
         {{u"MultiScatter.dlo", partial}, {u"MultiScatter.dlo", full}},
         true},
        {"an entry without a handle", {{u"MultiScatter.dlo", nullptr}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host::DllDir directory;
        for (const auto& [name, handle] : c.modules) {
            directory.Add(name, handle);
        }
        // A new binding for each case, since one that has searched would repeat its first answer.
        ScatterPluginBinding binding;
        EXPECT_EQ(binding.isAvailable(directory), c.available);
        EXPECT_TRUE(binding.searched());
        if (c.available) {
            EXPECT_EQ(reinterpret_cast<void*>(binding.calculateScatterProxy), calculate);
            EXPECT_EQ(reinterpret_cast<void*>(binding.freeScatterProxy), dlsym(full, "freeScatterProxy"));
            EXPECT_EQ(reinterpret_cast<void*>(binding.getScatterProxyCount), dlsym(full, "getScatterProxyCount"));
            EXPECT_EQ(reinterpret_cast<void*>(binding.getScatterProxy), dlsym(full, "getScatterProxy"));
        } else {
            // A module without the release function must leave nothing behind, not even the
            // functions that it does export.
            EXPECT_EQ(binding.calculateScatterProxy, nullptr);
        }
    }
    // Drops only this test's own references; the full module stays mapped, because the successful
    // cases pinned it.
    dlclose(partial);
    dlclose(full);
}

// Two bindings see the same two directories in opposite order, so both a remembered failure and a
// remembered success are covered.
TEST(ScatterPluginBindingTest, TheDirectoryIsSearchedOnceWhateverItFound) {
    void* full = openModule(VELMIX_SCATTER_MODULE);
    Host::DllDir empty;
    Host::DllDir withModule;
    withModule.Add(u"MultiScatter.dlo", full);

    ScatterPluginBinding failed;
    EXPECT_FALSE(failed.isAvailable(empty));
    // The module is listed by now, yet the answer stays false because the search is not repeated.
    EXPECT_FALSE(failed.isAvailable(withModule));

    ScatterPluginBinding bound;
    EXPECT_TRUE(bound.isAvailable(withModule));
    // Answered from the stored result; the empty directory is not read.
    EXPECT_TRUE(bound.isAvailable(empty));
    EXPECT_NE(bound.getScatterProxyCount, nullptr);
    dlclose(full);
}

TEST(ScatterPluginBindingTest, ABoundModuleStaysLoadedWhenTheHostUnloadsIt) {
    // A copy of its own, so that no other case shares the loaded module.
    TestDirectory folder;
    const std::string copy = (folder.native() / "MultiScatter.dlo").string();
    std::filesystem::copy_file(VELMIX_SCATTER_MODULE, copy);
    void* handle = openModule(copy);
    ASSERT_NE(handle, nullptr);
    Host::DllDir directory;
    directory.Add(u"MultiScatter.dlo", handle);
    ScatterPluginBinding binding;
    ASSERT_TRUE(binding.isAvailable(directory));

    // A result of 0 says only that this reference was given up, so whether the module is still
    // mapped has to be checked separately.
    ASSERT_EQ(dlclose(handle), 0);
    // RTLD_NOLOAD yields a handle only for a module that is already loaded, so this call cannot
    // bring the module back and hide an unload.
    EXPECT_NE(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module was unloaded";
    // These calls go through the stored pointers after the host's handle is gone; they would jump
    // into unmapped memory if the pin had not held. No records were given to this copy, hence the
    // count of 0 and the null list.
    binding.calculateScatterProxy(0);
    EXPECT_EQ(binding.getScatterProxyCount(), 0);
    EXPECT_EQ(binding.getScatterProxy(), nullptr);
    binding.freeScatterProxy();
}

} // namespace
} // namespace Velmix
