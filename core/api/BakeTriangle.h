#pragma once
// One triangle of the surface a texture-bake camera renders: world corner 0 and the edges to the
// other corners, the corners in texture space, and the corner shading normals.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Vector.h"

namespace Velmix {

struct BakeTriangle {
    Pos p0;
    Dir edge1;
    Dir edge2;
    Vector2 uv0;
    Vector2 uv1;
    Vector2 uv2;
    Dir normal0;
    Dir normal1;
    Dir normal2;
};

} // namespace Velmix
