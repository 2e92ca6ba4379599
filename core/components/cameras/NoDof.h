#pragma once
// The pinhole aperture: every ray leaves the camera origin, untinted; the lens sample is
// ignored.

#include "base/geometry/AnimatedType.h"
#include "core/api/CameraData.h"
#include "core/components/cameras/CameraKeys.h"
#include "core/components/cameras/LensSample.h"

namespace Velmix {

class NoDof {
public:
    explicit NoDof(const CameraData& data) {
        const int n = CameraKeys::keyCount(data.origin);
        CameraKeys::sizeKeys(m_origin, n);
        for (int k = 0; k < n; ++k) {
            m_origin.getSample(k) = CameraKeys::key(data.origin, k);
        }
    }

    LensSample sampleLens(float time, const Vector2&) const { return LensSample{m_origin.getValue(time)}; }

private:
    AnimatedType<Pos> m_origin;
};

} // namespace Velmix
