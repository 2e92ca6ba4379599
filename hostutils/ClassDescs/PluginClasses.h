#pragma once
// The utilities plug-in's 30 classes on their templates, with their traits: the host base, the
// template between (maps and simple materials on TexmapTemplate, the two materials with
// sub-materials on MtlContainer) and the map-slot tables. Each class's own parameters,
// evaluation and dialogs come with its own folder; until then a class is its template over an
// empty parameter block.

#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "host/Object.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"

namespace Velmix {

// Descriptor accessors, one per class (the plug-in template and LibClassDesc reach them).
#define VELMIX_UTILITY_CLASSES(X)                                                                                   \

#define VELMIX_DECLARE_UTILITY_CLASS(Name, HostBase, Template)                                                      \
    class Name;                                                                                                     \
    ClassDescCommon* get##Name##Cd();                                                                               \
    struct Name##Traits {                                                                                           \
        using Base = HostBase;                                                                                      \
        using Final = Name;                                                                                         \
        static ClassDescCommon* classDesc() { return get##Name##Cd(); }                                             \
        static Array<TexmapSlot> texmapSlots();                                                                     \
    };                                                                                                              \
    class Name : public Template<Name##Traits> {};

VELMIX_UTILITY_CLASSES(VELMIX_DECLARE_UTILITY_CLASS)
#undef VELMIX_DECLARE_UTILITY_CLASS

// Classes with a folder of their own: the class and the descriptor accessor each defines there.
#define VELMIX_OWN_UTILITY_CLASSES(X)                                                                               \
    X(Mtl)                                                                                                          \
    X(Light)                                                                                                        \
    X(Shadows)                                                                                                      \
    X(VolumeMtl)                                                                                                    \
    X(LightMtl)                                                                                                     \
    X(CameraMod)                                                                                                    \
    X(PortalMtl)                                                                                                    \
    X(RaySwitchMtl)                                                                                                 \
    X(ShadowCatcherMtl)                                                                                             \
    X(Proxy)                                                                                                        \
    X(Scatter)                                                                                                      \
    X(DisplacementMod)                                                                                              \
    X(LayeredMtl)                                                                                                   \
    X(ColorTex)                                                                                                     \
    X(FrontBackTex)                                                                                                 \
    X(RaySwitchTex)                                                                                                 \
    X(RoundEdgesTex)                                                                                                \
    X(WireTex)                                                                                                      \
    X(MultiMapTex)                                                                                                  \
    X(AoTex)                                                                                                        \
    X(DataTex)                                                                                                      \
    X(MixTex)                                                                                                       \
    X(OutputTex)                                                                                                    \
    X(NormalTex)                                                                                                    \
    X(ColorMapperTex)                                                                                               \
    X(SkyTex)                                                                                                       \
    X(SunObject)                                                                                                    \
    X(FractalObject)                                                                                                \
    X(FractalTex)                                                                                                   \
    X(BitmapTex)

#define VELMIX_DECLARE_OWN_DESC(Name)                                                                               \
    class Name;                                                                                                     \
    ClassDescCommon* get##Name##Cd();
VELMIX_OWN_UTILITY_CLASSES(VELMIX_DECLARE_OWN_DESC)
#undef VELMIX_DECLARE_OWN_DESC

/// The descriptor of class index (the order of LibClassDesc), null outside 0..29.
ClassDescCommon* utilityClassDesc(int index);

} // namespace Velmix
