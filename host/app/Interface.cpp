/*
 * Holds the process-wide core interface pointer, which is null until SetCOREInterface stores one
 * and is not owned here, and numbers new materials and maps.
 */
#include "host/app/Interface.h"

#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"

#include <atomic>

namespace Velmix::Host {

namespace {
std::atomic<Interface*> g_coreInterface{nullptr};
}

GammaMgr gammaMgr;

// Defining these destructors out of line gives each class's vtable one home, this file.
LogSys::~LogSys() = default;
DisplayFilterCallback::~DisplayFilterCallback() = default;
SelectFilterCallback::~SelectFilterCallback() = default;
TimeChangeCallback::~TimeChangeCallback() = default;
RedrawViewsCallback::~RedrawViewsCallback() = default;
Interface::~Interface() = default;

void Interface::AssignNewName(MtlBase* material) {
    static std::atomic<int> materials{0};
    static std::atomic<int> maps{0};
    if (!material) {
        return;
    }
    const bool map = material->SuperClassID() == TEXMAP_CLASS_ID;
    // Materials and maps count separately from 1, so the first of each become "Material #1" and
    // "Map #1".
    const int n = ++(map ? maps : materials);
    material->SetName(toHost((map ? String("Map #") : String("Material #")) + toString(n)));
}

Interface* GetCOREInterface() { return g_coreInterface; }

void SetCOREInterface(Interface* coreInterface) { g_coreInterface = coreInterface; }

} // namespace Velmix::Host
