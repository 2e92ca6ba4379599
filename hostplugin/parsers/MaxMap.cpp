/*
 * Lets the core evaluate a host texture map. Construction walks the map tree, logs what the
 * renderer cannot handle, hangs a watcher on each loaded bitmap and then, where allowed, replaces
 * the tree by a private clone with substitutions applied. After that the evaluators only read:
 * they wrap the core's shade context in a host one, call the map and scale the result, replacing
 * values that are not finite. Watchers and map point at each other, so detaching a watcher and
 * destroying the map must each cut their side of the link.
 */
#include "hostplugin/parsers/MaxMap.h"

#include "base/common/Utils.h"
#include "base/thread/ThreadUtils.h"
#include "core/api/ICore.h"
#include "core/api/IShadeContext.h"
#include "host/materials/MtlBase.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/mapSubstitutions/MapSubstitution.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/MaxShadeContext.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/NormalMapGamma.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/ImageGamma.h"

#include <cmath>
#include <mutex>
#include <set>

namespace Velmix {

namespace {


/// Guards the registration of watchers with host bitmaps (one for the process).
std::mutex& bitmapOutputLock() {
    // A local static is created on first use, which C++ guards against concurrent callers, so no
    // static initialisation order matters.
    static std::mutex lock;
    return lock;
}

// A map without a parameter block yields 0, which matches neither of the modes tested below (2 and
// 3), so it counts as not being in them.
int firstBlockInt(Host::Texmap* map, Host::ParamID id, Host::TimeValue t) {
    Host::IParamBlock2* block = map->GetParamBlock(0);
    return block ? block->GetInt(id, t) : 0;
}

String nameOf(Host::Texmap* map) { return Host::fromHost(map->GetName()); }

/// A host Bitmap map without its image: a warning once per file of the job, naming the map.
void reportMissingBitmap(RenderParams& params, Host::INode* node, Host::Texmap* map, Host::BitmapTex& bitmapTex) {
    const String file = Host::fromHost(bitmapTex.GetMapName());
    // The empty name is tested first, so a map with no file chosen registers no report. Ten maps
    // sharing one file give one warning, which names the map met first.
    if (file.isEmpty() || !params.firstReportOf("bitmap file " + file)) {
        return;
    }
    Host::MSTR path;
    const String text = missingBitmapText(map, file, bitmapTex.GetFullFilePath(path)) +
                        "; the map is rendered without its image.";
    logObjectWarning(node, 50, text, "Select object");
}

} // namespace

// With a map named Wood and a file a.png that was not found, the text is "Cannot find the bitmap
// file of map Wood: a.png"; without a name it is "Cannot find the bitmap file a.png".
String missingBitmapText(Host::Texmap* map, const String& file, bool found) {
    const String name = map ? nameOf(map) : String();
    return String(found ? "Cannot read the bitmap file " : "Cannot find the bitmap file ") +
           (name.isEmpty() ? String() : "of map " + name + ": ") + file;
}

// The texmap must not be null, since the evaluators use it untested, and params must outlive this
// object, which keeps its address. Until a clone takes its place, the texmap is borrowed and not
// released here.
MaxMap::MaxMap(RenderParams& params, Host::Animatable* owner, Host::Texmap* texmap, std::uint32_t flags,
               float colorMultiplier, float alphaMultiplier)
    : m_texmap(texmap), m_params(&params), m_colorMultiplier(colorMultiplier), m_alphaMultiplier(alphaMultiplier),
      m_ignoreAlpha((flags & IGNORE_ALPHA) != 0), m_flags(flags) {
    const Host::TimeValue t = params.time;
    const bool interactive = params.interactive;
    const bool inMtlEditor = params.inMtlEdit != 0;
    // The owner may be any host object. The superclass test makes the cast valid; for other owners
    // the messages go out with a null node.
    Host::INode* node = owner && owner->SuperClassID() == Host::BASENODE_CLASS_ID ? static_cast<Host::INode*>(owner)
                                                                                 : nullptr;
    // A set, so a map plugged into several slots is reported once and its bitmap gets one watcher
    // from it.
    std::set<Host::Texmap*> tree;
    collectSubTexmaps(texmap, tree);
    bool substance = false;
    bool tileMultiTexture = false;
    for (Host::Texmap* map : tree) {
        const Host::Class_ID id = map->ClassID();
        if (id == HostClassIds::SUBSTANCE_MAP) {
            // Set in every mode, not just when the warning is due, because it also rules out
            // cloning below.
            substance = true;
            if (interactive && !inMtlEditor) {
                logObjectWarning(node, 23,
                                 "'Substance' map is known to cause crashes when used with interactive rendering.\n"
                                 "Offending map: " + nameOf(map),
                                 "Select object");
            }
        } else if (id == HostClassIds::HDRI_MAP && interactive) {
            logWarning(41,
                       "VRayHDRI map is known to cause crashes when used with interactive rendering. We recommend "
                       "using VelmixBitmap instead.\nOffending map: " + nameOf(map),
                       LogAttachment(), 0);
        } else if (id == HostClassIds::MULTI_TEXTURE_MAP && firstBlockInt(map, 10, t) == 2) {
            tileMultiTexture = true;
            if (interactive && !inMtlEditor) {
                logObjectWarning(node, 24,
                                 "'MultiTexture' map in 'BerconTile' mode is not working with interactive "
                                 "rendering.\nOffending map: " + nameOf(map),
                                 "Select object");
            }
        } else if (id == HostClassIds::PARTICLE_MBLUR_MAP && !inMtlEditor) {
            logObjectError(node, 28,
                           "'Particle MBlur' map is not supported by Velmix. Use true motion blur instead as it does "
                           "not usually incur a speed penalty.\nOffending map: " + nameOf(map),
                           "Select object");
        } else if (id == HostClassIds::FALLOFF_MAP && firstBlockInt(map, 8, t) == 3 && !inMtlEditor) {
            logObjectError(node, 31, "'Shadow / Light' mode of Falloff map is not supported by Velmix.\nOffending map: " +
                                         nameOf(map),
                           "Select object");
        }
        if ((id == Contract::NORMAL_MAP_CLASS_ID || id == HostClassIds::NORMAL_BUMP_MAP) && !inMtlEditor &&
            hasWrongNormalMapGamma(map, t)) {
            logObjectWarning(node, 22,
                             "A normal map appears to be using input image with incorrect gamma. This can cause "
                             "shading artifacts.\nOffending map: " + nameOf(map),
                             "Select object");
        }
        Host::BaseInterface* found = map->GetInterface(Host::BITMAPTEX_INTERFACE);
        // The id is compared before the cast because static_cast checks nothing. Going through the
        // interface also reaches maps that merely contain a bitmap texture.
        if (found && found->GetID() == Host::BITMAPTEX_INTERFACE) {
            Host::BitmapTex* bitmapTex = static_cast<Host::BitmapTexInterface*>(found)->GetBitmapTex();
            if (Host::Bitmap* bitmap = bitmapTex ? bitmapTex->GetBitmap(t) : nullptr) {
                auto* watcher = new HackBitmapIo<MaxMap>(this);
                // Listed before the bitmap learns of it, so a watcher that can be called can also
                // be found by detachBitmapIo.
                m_watchers.push(watcher);
                std::lock_guard<std::mutex> guard(bitmapOutputLock());
                bitmap->AddOutput(watcher);
            } else if (bitmapTex && !inMtlEditor) {
                reportMissingBitmap(params, node, map, *bitmapTex);
            }
        }
    }
    // The tile mode blocks cloning in non-interactive renders only; Substance, or cloning switched
    // off, blocks it in both.
    const bool keep = (tileMultiTexture && !interactive) || substance || !params.cloneMaps;
    if (!keep) {
        // A tree of which any part fails to clone is evaluated as it is, not as a partial copy.
        auto* clone = static_cast<Host::Texmap*>(Host::CloneRefHierarchyComplete(texmap));
        SubstitutionCache cache;
        // One cache serves the whole tree. A null root, from a failed clone or a failed
        // substitution, leaves m_texmap on the original.
        Host::Texmap* root = clone ? substituteMaps(clone, cache) : nullptr;
        if (root) {
            m_texmap = root;
            m_ownsTexmap = true;
            Host::Interval valid = Host::NEVER;
            root->Update(t, valid);
            std::set<Host::Texmap*> cloned;
            // Collected again after substitution, so that files are loaded for the replacement
            // maps and not for those they replaced.
            collectSubTexmaps(root, cloned);
            for (Host::Texmap* map : cloned) {
                map->LoadMapFiles(t);
            }
        } else if (clone) {
            clone->MaybeAutoDelete();
        }
    }
}

// Watchers are not deleted here but lose their pointer to this object first, so a later bitmap
// notification cannot reach a destroyed map. Only a private clone is released.
MaxMap::~MaxMap() {
    for (HackBitmapIo<MaxMap>* watcher : m_watchers) {
        watcher->forgetOwner();
    }
    if (m_ownsTexmap && m_texmap) {
        m_texmap->MaybeAutoDelete();
    }
}

// Render workers may be evaluating this map, so a running frame is stopped before the list
// changes. stopRender alone is not taken as proof: the loop yields until the core has left the
// frame.
void MaxMap::detachBitmapIo(HackBitmapIo<MaxMap>* watcher) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (ICore* core = environment ? environment->mainCore() : nullptr) {
        if (core->isInRenderFrame()) {
            core->stopRender();
            while (core->isInRenderFrame()) {
                Utils::yield();
            }
        }
    }
    const int at = m_watchers.find(watcher);
    // A watcher that is not listed fails the range test, so detaching it twice does no harm.
    if (at >= 0 && at < m_watchers.size()) {
        m_watchers.removeAt(at);
    }
}

Rgb MaxMap::evalColor(const IShadeContext& ctx, void* cache, float& alpha) const {
    // A mono slot gives a grey from evalMono, which also sets alpha.
    if (m_flags & MONO) {
        const float m = evalMono(ctx, cache, alpha);
        return Rgb(m, m, m);
    }
    Host::AColor c;
    auto* record = static_cast<MapCacheRecord*>(cache);
    if (ctx.getHitKind() == IShadeContext::HIT_KIND_SURFACE) {
        MaxShadeContext sc(ctx, record, *m_params);
        sc.filterMaps = m_params->texmapFiltering != 0 && !(m_flags & UNFILTERED) ? 1 : 0;
        c = m_texmap->EvalColor(sc);
    } else {
        MaxBgShadeContext sc(ctx, record, *m_params);
        c = m_texmap->EvalColor(sc);
    }
    // One NaN or infinite channel would spread through the shading, so the whole colour becomes a
    // red scaled by the multiplier, with the map's alpha left out.
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) {
        alpha = m_alphaMultiplier;
        return Rgb(m_colorMultiplier, 0.f, 0.f);
    }
    const float a = std::isfinite(c.a) ? c.a : 1.f;
    // The map's alpha is limited to 0..1 before scaling: 1.5 with a multiplier of 0.8 gives 0.8,
    // and 0.5 gives 0.4. The colour is not multiplied by it.
    const float e = m_ignoreAlpha ? 1.f : std::clamp(a, 0.f, 1.f);
    alpha = e * m_alphaMultiplier;
    return Rgb(c.r * m_colorMultiplier, c.g * m_colorMultiplier, c.b * m_colorMultiplier);
}

float MaxMap::evalMono(const IShadeContext& ctx, void* cache, float& alpha) const {
    // The map's own alpha plays no part in a mono slot.
    alpha = m_alphaMultiplier;
    float m;
    auto* record = static_cast<MapCacheRecord*>(cache);
    if (ctx.getHitKind() == IShadeContext::HIT_KIND_NONE) {
        MaxBgShadeContext sc(ctx, record, *m_params);
        m = m_texmap->EvalMono(sc);
    } else {
        MaxShadeContext sc(ctx, record, *m_params);
        sc.filterMaps = m_params->texmapFiltering != 0 && !(m_flags & UNFILTERED) ? 1 : 0;
        m = m_texmap->EvalMono(sc);
    }
    return std::isfinite(m) ? m * m_colorMultiplier : 1.f;
}

Dir MaxMap::evalBump(const IShadeContext& ctx, void* cache) const {
    Host::Point3 p;
    auto* record = static_cast<MapCacheRecord*>(cache);
    if (ctx.getHitKind() == IShadeContext::HIT_KIND_NONE) {
        MaxBgShadeContext sc(ctx, record, *m_params);
        p = m_texmap->EvalNormalPerturb(sc);
    } else {
        MaxShadeContext sc(ctx, record, *m_params);
        p = m_texmap->EvalNormalPerturb(sc);
    }
    // One test covers three components, as a NaN or infinity in any of them carries into the sum.
    // Finite components near 1e20 overflow it as well and also end as the zero vector, which means
    // no perturbation.
    const float squared = p.x * p.x + p.y * p.y + p.z * p.z;
    if (!std::isfinite(squared)) {
        return Dir(0.f, 0.f, 0.f);
    }
    return Dir(p.x * m_colorMultiplier, p.y * m_colorMultiplier, p.z * m_colorMultiplier);
}

// Names the map that is really evaluated, which is the substituted root once a clone is in use.
String MaxMap::getName() const { return Host::fromHost(m_texmap->GetName()); }

} // namespace Velmix
