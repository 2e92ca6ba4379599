#pragma once
// Loading plug-in libraries: dlopen, the seven entry points, the version check, LibInitialize,
// and the classes into the class directory; unloading in reverse order.
//
// A library that is missing, not a shared object, without one of the entry points, built for
// another host release, whose LibInitialize fails or throws, or whose classes are null or clash
// with listed ones, is refused with a reason; the host then holds nothing of it.

#include "base/io/FilePath.h"
#include "host/objects/HostTypes.h"

#include <vector>

namespace Velmix::Host {

class ClassDesc;

struct PluginLibrary {
    /// The path as given.
    FilePath path;
    /// The file name, which the class directory records as the classes' module.
    MSTR module;
    MSTR description;
    ULONG version = 0;
    void* handle = nullptr;
    std::vector<ClassDesc*> classes;
};

class PluginManager {
public:
    PluginManager() = default;
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;
    ~PluginManager();

    /// Loads one library; false with the reason in error when it is refused.
    bool Load(const FilePath& path, MSTR& error);
    /// LibShutdown of every library in reverse loading order, its classes off the directory, and
    /// dlclose. The host deletes every object of the libraries first.
    void UnloadAll();
    int Count() const { return int(m_libraries.size()); }
    const PluginLibrary& Get(int i) const { return m_libraries[std::size_t(i)]; }

private:
    std::vector<PluginLibrary> m_libraries;
};

} // namespace Velmix::Host
