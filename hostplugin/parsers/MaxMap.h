#pragma once
// The core map over one host texture map: the core asks for a colour, a value or a normal
// perturbation at one of its shading points, and the map bridge answers by calling the host map
// with a host shading point built over it (MaxShadeContext). When made, it warns about maps in
// its tree that the renderer does not support, watches the tree's bitmaps (a bitmap the host
// releases during a frame stops the frame first), and, with the cloneTexmaps setting, evaluates a
// private clone of the tree instead of the scene's maps. Results are scaled by a colour and an
// alpha multiplier; invalid host results never reach the core.
//
// Thread rules: made on the user-interface thread or a translation worker; evaluated by all
// render workers at once without a lock (each call builds its context on its own stack).

#include "base/common/Stack.h"
#include "base/common/String.h"
#include "core/api/Map.h"
#include "host/objects/HostTypes.h"
#include "hostplugin/velmixApi/HackBitmapIo.h"

#include <cstdint>

namespace Velmix {

namespace Host {
class Animatable;
class Texmap;
} // namespace Host

class RenderParams;

/// Flags a map slot passes with its map.
enum MapSlotFlags : std::uint32_t {
    /// The map's alpha is taken as 1.
    IGNORE_ALPHA = 0x02,
    /// No texture filtering on surfaces.
    UNFILTERED = 0x08,
    /// The colour is the float evaluation in all three components.
    MONO = 0x20,
};

/// "Cannot find the bitmap file of map NAME: FILE" (with found, "Cannot read ..." for a file
/// that exists); without "of map NAME" for a map that has no name.
String missingBitmapText(Host::Texmap* map, const String& file, bool found);

class MaxMap : public Abstract::Map {
public:
    MaxMap(RenderParams& params, Host::Animatable* owner, Host::Texmap* texmap, std::uint32_t flags,
           float colorMultiplier = 1.f, float alphaMultiplier = 1.f);
    ~MaxMap() override;

    Rgb evalColor(const IShadeContext& ctx, void* cache, float& alpha) const override;
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override;
    Dir evalBump(const IShadeContext& ctx, void* cache) const override;
    /// The host map tree as the core's map classes (see MaxMapExport.cpp); always true.
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override;
    String getName() const override;

    /// A watched bitmap is being deleted: stops a running frame and waits for its end, then
    /// forgets the watcher.
    void detachBitmapIo(HackBitmapIo<MaxMap>* watcher);

    Host::Texmap* texmap() const { return m_texmap; }
    bool ownsTexmap() const { return m_ownsTexmap; }
    std::uint32_t flags() const { return m_flags; }
    float colorMultiplier() const { return m_colorMultiplier; }
    float alphaMultiplier() const { return m_alphaMultiplier; }
    RenderParams& renderParams() const { return *m_params; }
    int watcherCount() const { return m_watchers.size(); }

private:
    Host::Texmap* m_texmap;
    RenderParams* m_params;
    float m_colorMultiplier;
    float m_alphaMultiplier;
    bool m_ignoreAlpha;
    bool m_ownsTexmap = false;
    std::uint32_t m_flags;
    Stack<HackBitmapIo<MaxMap>*> m_watchers;
};

} // namespace Velmix
