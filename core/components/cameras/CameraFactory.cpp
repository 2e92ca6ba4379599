#include "core/components/cameras/CameraFactory.h"

#include "base/common/Exception.h"
#include "core/api/CameraData.h"
#include "core/components/cameras/PerspectiveCamera.h"

namespace Velmix {

namespace {

[[noreturn]] void notInThisBuild(const char* model) {
    throw Exception(String("The ") + String(model) +
                    String(" camera is not available in this build of the core"));
}

} // namespace

Abstract::Camera* createCamera(const Pixel& resolution, const Pixel (&region)[2], const CameraData& data,
                               bool noDepthOfField, const Pos* sceneBounds) {
    switch (data.type) {
    case CameraData::ORTHOGRAPHIC:
        notInThisBuild("orthographic");
    case CameraData::PERSPECTIVE:
        if (noDepthOfField || !data.dofEnabled) {
            return new PerspectiveCamera<NoDof>(resolution, region, data);
        }
        if (!data.bokehPolygonal) {
            return new PerspectiveCamera<CircleDof>(resolution, region, data);
        }
        if (data.bokehImage.getElementsCount() != 0) {
            return new PerspectiveCamera<ImgBokehDof>(resolution, region, data);
        }
        if (data.blades < 3) {
            return new PerspectiveCamera<CircleDof>(resolution, region, data);
        }
        return new PerspectiveCamera<BokehDof>(resolution, region, data);
    case CameraData::SPHERICAL:
        notInThisBuild(data.vrEnabled ? "VR panorama" : "spherical");
    case CameraData::CYLINDRICAL:
        notInThisBuild("cylindrical");
    case CameraData::BAKE_TEXTURE:
        notInThisBuild("bake-texture");
    default:
        VELMIX_STOP();
    }
}

} // namespace Velmix
