#pragma once
// Values between the host's types and the core's: points and directions, colours, and host
// transforms (row vectors, a 4 x 3 matrix) as the core's AffineTm (column vectors: its three rows
// are the host matrix's columns 0, 1 and 2).

#include "base/geometry/AffineTm.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Rgb.h"
#include "host/objects/HostMath.h"

namespace Velmix {

inline Host::Point3 toPoint3(const Pos& p) { return Host::Point3(p.x(), p.y(), p.z()); }
inline Host::Point3 toPoint3(const Dir& d) { return Host::Point3(d.x(), d.y(), d.z()); }
inline Pos toPos(const Host::Point3& p) { return Pos(p.x, p.y, p.z); }
inline Dir toDir(const Host::Point3& p) { return Dir(p.x, p.y, p.z); }
inline Rgb toRgb(const Host::Color& c) { return Rgb(c.r, c.g, c.b); }

inline AffineTm toAffineTm(const Host::Matrix3& m) {
    const Host::Point4 c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2);
    return AffineTm(c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w);
}

inline Host::Matrix3 toMatrix3(const AffineTm& tm) {
    return Host::Matrix3(Host::Point3(tm[0][0], tm[1][0], tm[2][0]), Host::Point3(tm[0][1], tm[1][1], tm[2][1]),
                         Host::Point3(tm[0][2], tm[1][2], tm[2][2]), Host::Point3(tm[0][3], tm[1][3], tm[2][3]));
}

} // namespace Velmix
