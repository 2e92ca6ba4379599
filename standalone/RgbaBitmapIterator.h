#pragma once
// Hands a frame buffer's float RGBA bitmap to the image writer: colour from the first three
// lanes, alpha from the fourth; the colour is premultiplied (the mean of every sample of the
// pixel, background included), or the picture is taken as opaque. Refers to the bitmap, which
// must outlive the iterator.

#include "base/geometry/Bitmap.h"
#include "base/geometry/Float4.h"
#include "base/image/BitmapIterator.h"

namespace Velmix {

class RgbaBitmapIterator : public Abstract::BitmapIterator {
public:
    explicit RgbaBitmapIterator(const Bitmap<Float4, 1>& bitmap, Alpha kind = Alpha::PREMULTIPLIED)
        : m_bitmap(bitmap), m_kind(kind) {}

    Pixel getSize() const override { return m_bitmap.getSize(); }
    Rgb getPixel(const Pixel& position, float& alpha) override {
        const Float4& value = m_bitmap(position.x, position.y);
        alpha = value[3];
        return Rgb(value);
    }
    Alpha alphaKind() const override { return m_kind; }

private:
    const Bitmap<Float4, 1>& m_bitmap;
    Alpha m_kind;
};

} // namespace Velmix
