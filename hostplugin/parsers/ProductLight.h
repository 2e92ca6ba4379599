#pragma once
// The product's area light (the utilities plug-in's VelmixLight) as the core renders it: the
// light's shape becomes a geometry group whose instance carries an emissive native material
// (colour, radiance from the light's units, directionality, two-sided emission, IES profile,
// include/exclude list and visibility). The emission comes from the routines both plug-ins
// compile (hostutils/contract/LightEmission.h), evaluated for the light's emitting area in the world.
//
// Thread rules: the host's main thread (the light class is evaluated there only).

#include "base/geometry/AffineTm.h"
#include "host/objects/HostTypes.h"
#include "hostutils/contract/LightEmission.h"

namespace Velmix {

namespace Host {
class Object;
}

/// The area of the light's shape mesh at t placed by the transform (square system units); 0 when
/// the object has no shape mesh.
float productLightArea(Host::Object* light, Host::TimeValue t, const AffineTm& tm);

/// The light's emission at t for its shape placed by the transform (the area goes to area).
LightEmission::Emission productLightEmission(Host::Object* light, Host::TimeValue t, const AffineTm& tm,
                                             float& area);

/// The orthonormal (polar) factor of the transform's 3 x 3 part; translation lanes 0.
AffineTm orthonormalise(const AffineTm& tm);

} // namespace Velmix
