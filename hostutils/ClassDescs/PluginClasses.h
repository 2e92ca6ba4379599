/*
 * Keeps one list of the plug-in's classes as a macro that applies another macro to each name, so
 * that declarations and tables built from it cannot drift apart. Here it yields the forward
 * declarations and accessors; ClassDescs.cpp expands it again into an array of accessor calls. The
 * order of the list is free, because utilityClassDesc matches descriptors to table rows by class
 * id: ColorMapperTex is the 25th name here but has table index 29. That matching calls ClassID on
 * first use, so descriptors that are globals must be constructed before utilityClassDesc is first
 * called.
 */
#pragma once
// The utilities plug-in's 30 classes: each is defined in a folder of its own on its template
// (hostutils/PluginTemplate/: maps and simple materials on TexmapTemplate, the two materials with
// sub-materials on MtlContainer), with its parameters, evaluation and dialogs.

#include "host/objects/Object.h"
#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"

namespace Velmix {

// The classes: the class and the descriptor accessor each defines in its folder.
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

// For MixTex this gives "class MixTex; ClassDescCommon* getMixTexCd();". The class stays
// incomplete, so code that uses its members or casts to it must include the class's own header, as
// the tests do for MultiMapTex and AoTex. The declarations land in namespace Velmix, where Mtl is
// a different type from Host::Mtl, so the host's type needs its qualifier. The macro brings its
// own semicolons, since the list puts nothing between its entries.
#define VELMIX_DECLARE_OWN_DESC(Name)                                                                               \
    class Name;                                                                                                     \
    ClassDescCommon* get##Name##Cd();
// A name added to the list needs a definition of its accessor, or the call in ClassDescs.cpp fails
// to link, and it changes the number checked there by static_assert. A descriptor whose class id
// is in no table row is left out of the index without a message.
VELMIX_OWN_UTILITY_CLASSES(VELMIX_DECLARE_OWN_DESC)
#undef VELMIX_DECLARE_OWN_DESC

/// The descriptor of class index (the order of LibClassDesc), null outside 0..29.
ClassDescCommon* utilityClassDesc(int index);

} // namespace Velmix
