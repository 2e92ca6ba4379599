#pragma once
// How an image map tells either plug-in the file and the gamma of the image it loaded, for the
// normal-map gamma check both compile in (PluginTemplate/NormalMapGamma.h): the product's bitmap
// map answers ImageGammaInterface through GetInterface; so may any image map.

#include "host/objects/Animatable.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix::Contract {

/// What an image map tells about the image it loaded.
constexpr Interface_ID IMAGE_GAMMA_INTERFACE(0x5f1c2a71, 0x3e6b9d04);

class ImageGammaInterface : public Host::BaseInterface {
public:
    Interface_ID GetID() override { return IMAGE_GAMMA_INTERFACE; }
    /// The file the map's image came from, resolved; empty when none is loaded.
    virtual Host::MSTR getResolvedFileName(Host::TimeValue t) = 0;
    /// The gamma the image was loaded with.
    virtual float getEffectiveGamma() = 0;
};

} // namespace Velmix::Contract
