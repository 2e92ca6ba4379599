/*
 * Walks the host's list of loaded modules, picks one by file name and resolves four exported
 * functions in it, which callers then use through public function pointers. Two flags hold the
 * outcome of the first search, so isAvailable has to run, and answer true, before any pointer is
 * called. The four pointers are set together or all stay null.
 */
#include "hostplugin/parsers/ScatterPluginBinding.h"

#include "host/app/DllDir.h"

#include <dlfcn.h>

namespace Velmix {

namespace {

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool sameNameIgnoringCase(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    // Equal only if both strings ended together: "abc" against "abcd" leaves the loop with 0
    // against 'd' and gives false.
    return *a == *b;
}

template <typename F>
F lookUp(void* handle, const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
}

/// Keeps the module of the function mapped for the life of the process, whatever the host does
/// with its own handle later; false when it cannot be pinned.
bool pinModuleOf(void* function) {
    Dl_info info{};
    if (dladdr(function, &info) == 0 || !info.dli_fname) {
        return false;
    }
    // Another reference that is never released, marked never to be unloaded.
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

} // namespace

bool ScatterPluginBinding::isAvailable(const Host::DllDir& directory) {
    if (m_searched) {
        return m_available;
    }
    // Set before the loop, so an unsuccessful search is final for this binding too.
    m_searched = true;
    for (int i = 0; i < directory.Count(); ++i) {
        const Host::DllDesc& module = directory[i];
        const char16_t* name = module.GetFileName();
        void* handle = module.GetHandle();
        if (!name || !handle || !sameNameIgnoringCase(name, SCATTER_PLUGIN_MODULE)) {
            continue;
        }
        const auto calculate = lookUp<Calculate>(handle, "calculateScatterProxy");
        const auto release = lookUp<Release>(handle, "freeScatterProxy");
        const auto count = lookUp<Count>(handle, "getScatterProxyCount");
        const auto records = lookUp<Records>(handle, "getScatterProxy");
        // Pinning is tried last, after all four lookups, so an incomplete module is not held in
        // memory. A failure of either kind moves on to the next entry.
        if (!calculate || !release || !count || !records ||
            !pinModuleOf(reinterpret_cast<void*>(calculate))) {
            continue;
        }
        calculateScatterProxy = calculate;
        freeScatterProxy = release;
        getScatterProxyCount = count;
        getScatterProxy = records;
        m_available = true;
        break;
    }
    return m_available;
}

ScatterPluginBinding& scatterPlugin() {
    static ScatterPluginBinding binding;
    return binding;
}

bool isScatterPluginAvailable() { return scatterPlugin().isAvailable(Host::DllDir::GetInstance()); }

} // namespace Velmix
