#include "core/structs/TracerParameters.h"

#include "core/structs/FrameSettings.h"

namespace Velmix {

TracerParameters TracerParameters::of(Batch batch, const FrameSettings& settings) {
    TracerParameters p;
    switch (batch) {
    case Batch::PATH_TRACER:
        p.maxDepth = settings.depth.shading;
        p.actOnMisses = true;
        p.surfaceOnly = false;
        break;
    case Batch::LIGHT_TRACER:
    case Batch::VCM_LIGHT:
    case Batch::VPL:
        p.maxDepth = settings.depth.tracer;
        p.cameraPaths = false;
        break;
    case Batch::VCM_CAMERA:
        p.maxDepth = settings.depth.tracer;
        p.actOnMisses = true;
        break;
    case Batch::PHOTONS:
    case Batch::PPM_PHOTONS:
        p.maxDepth = batch == Batch::PHOTONS ? settings.depth.photons : settings.depth.tracer;
        p.cameraPaths = false;
        break;
    case Batch::UHD_PRECOMPUTATION:
        p.minDepth = 1;
        p.maxDepth = settings.depth.tracer;
        break;
    case Batch::IC_PRECOMPUTATION:
        p.maxDepth = 0;
        break;
    }
    return p;
}

} // namespace Velmix
