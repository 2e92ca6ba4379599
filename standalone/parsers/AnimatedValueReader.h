#pragma once
// Values of the scene file that may change over the shutter interval: a matrix ("transform",
// camera "tm") or a point or vector (camera "origin", "target", "roll", "xVect", "yVect").
//
//   static:   <transform>1 0 0 0 0 1 0 0 0 0 1 0</transform>
//   animated: <transform><animatedTm samples="2"><sample>...</sample><sample>...</sample>
//             </animatedTm></transform>      (animatedXyz for points and vectors)
//
// n samples are spread evenly over the shutter; one sample is a static value. Matrices are twelve
// numbers, the three rows of a 3 x 4 affine matrix; points and vectors three numbers.

#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

namespace Velmix {

class XmlReaderNode;

/// False when the element does not hold one of the two forms or a value does not read; value is
/// then unchanged (static form) or may hold the samples read before the bad one.
bool readAnimatedTm(const XmlReaderNode& element, AnimatedType<AffineTm>& value);
bool readAnimatedXyz(const XmlReaderNode& element, AnimatedType<Pos>& value);
bool readAnimatedXyz(const XmlReaderNode& element, AnimatedType<Dir>& value);

} // namespace Velmix
