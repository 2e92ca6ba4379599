#pragma once
// The binding of the outside scatter plug-in's module: its objects are not read by the renderer;
// the module hands out the finished list of their instances through four exported functions,
// which are looked up once per process among the host's loaded plug-in modules.
//
// The module found is pinned in the process (it stays mapped even when the host unloads it), so
// that the stored function pointers never point into unloaded code.
//
// Host user-interface thread only; no lock.

#include "host/objects/HostMath.h"
#include "host/objects/HostTypes.h"

#include <cstddef>
#include <cstdint>

namespace Velmix {

namespace Host {
class DllDir;
class INode;
} // namespace Host

/// The file name of the module, compared ignoring letter case.
inline constexpr const char16_t* SCATTER_PLUGIN_MODULE = u"MultiScatter.dlo";

/// One instance as the module lists it: 104 bytes, consecutive.
struct ScatterProxyRecord {
    /// The world transform: four rows of three floats (axes, then translation) and a flags word.
    float rows[4][3];
    std::uint32_t flags;
    std::uint32_t unused0;
    /// The node whose object the instance repeats; null: skip the record.
    Host::INode* node;
    std::uint64_t unused1;
    std::int32_t index;
    std::uint32_t unused2;
    float colour[3];
    std::uint8_t unused3[12];

    Host::Matrix3 transform() const {
        return Host::Matrix3({rows[0][0], rows[0][1], rows[0][2]}, {rows[1][0], rows[1][1], rows[1][2]},
                             {rows[2][0], rows[2][1], rows[2][2]}, {rows[3][0], rows[3][1], rows[3][2]});
    }
};
static_assert(sizeof(ScatterProxyRecord) == 104);
static_assert(offsetof(ScatterProxyRecord, node) == 56);
static_assert(offsetof(ScatterProxyRecord, index) == 72);
static_assert(offsetof(ScatterProxyRecord, colour) == 80);

class ScatterPluginBinding {
public:
    using Calculate = void (*)(int time);
    using Count = int (*)();
    using Records = void* (*)();
    using Release = void (*)();

    /// Binds on the first call from the directory: the first module of the plug-in's name that
    /// exports all four functions. Later calls answer the first result without searching again.
    bool isAvailable(const Host::DllDir& directory);
    bool searched() const { return m_searched; }

    Calculate calculateScatterProxy = nullptr;
    Release freeScatterProxy = nullptr;
    Count getScatterProxyCount = nullptr;
    Records getScatterProxy = nullptr;

private:
    bool m_searched = false;
    bool m_available = false;
};

/// The process's binding.
ScatterPluginBinding& scatterPlugin();
/// The process's binding against the host's module directory.
bool isScatterPluginAvailable();

} // namespace Velmix
