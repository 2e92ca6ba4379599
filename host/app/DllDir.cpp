/*
 * Holds the process-wide module list, created on first use; removal drops every entry with the
 * given handle and keeps the others in order.
 */
#include "host/app/DllDir.h"

#include <algorithm>

namespace Velmix::Host {

DllDir& DllDir::GetInstance() {
    static DllDir directory;
    return directory;
}

void DllDir::Remove(HINSTANCE handle) {
    m_modules.erase(std::remove_if(m_modules.begin(), m_modules.end(),
                                   [handle](const DllDesc& module) { return module.GetHandle() == handle; }),
                    m_modules.end());
}

} // namespace Velmix::Host
