#pragma once
// The host's directory of loaded plug-in modules: one entry per library the plug-in loader holds,
// in loading order, with its file name and the loader's handle (for dlsym). Plug-ins look up
// exports of other plug-ins' modules through it. Host user-interface thread only.

#include "host/objects/HostTypes.h"

#include <vector>

namespace Velmix::Host {

class DllDesc {
public:
    DllDesc(MSTR fileName, HINSTANCE handle) : m_fileName(std::move(fileName)), m_handle(handle) {}
    /// The module's file name without its folder.
    const MCHAR* GetFileName() const { return m_fileName.c_str(); }
    /// The loader's handle of the module: dlsym looks exports up with it.
    HINSTANCE GetHandle() const { return m_handle; }

private:
    MSTR m_fileName;
    HINSTANCE m_handle;
};

class DllDir {
public:
    /// The process's directory, which the plug-in loader fills.
    static DllDir& GetInstance();

    int Count() const { return int(m_modules.size()); }
    /// Entry i, 0 <= i < Count().
    const DllDesc& operator[](int i) const { return m_modules[std::size_t(i)]; }

    void Add(const MSTR& fileName, HINSTANCE handle) { m_modules.emplace_back(fileName, handle); }
    /// Takes the module of the handle off the directory (before it is unloaded).
    void Remove(HINSTANCE handle);

private:
    std::vector<DllDesc> m_modules;
};

} // namespace Velmix::Host
