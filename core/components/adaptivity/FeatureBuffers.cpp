#include "core/components/adaptivity/FeatureBuffers.h"

#include "core/components/frameBuffer/FrameBuffer.h"

namespace Velmix {

namespace {

float mono(const Float4& v) {
    return (v[0] + v[1] + v[2]) / 3.f;
}

Bitmap<float, 1> monoOf(const Bitmap<Float4, 1>& image) {
    Bitmap<float, 1> out(image.getWidth(), image.getHeight());
    for (std::int64_t i = 0; i < image.getElementsCount(); ++i) {
        out.data()[i] = mono(image.data()[i]);
    }
    return out;
}

} // namespace

FeatureBuffers::FeatureBuffers(const PixelRect& r, std::int32_t f)
    : region(r), flags(f), sampleCount(r.width(), r.height()) {}

bool FeatureBuffers::load(FrameBuffer& frameBuffer, std::int32_t wanted) {
    // getBitmap reads a rectangle of zero area as the whole frame; an empty region reads nothing.
    if (region.width() <= 0 || region.height() <= 0) {
        beauty = Bitmap<Float4, 1>();
        sqrBeauty = Bitmap<Float4, 1>();
        sampleCount = Bitmap<float, 1>();
        return true;
    }
    const auto read = [&](int element) {
        return (wanted & OWN_SAMPLES) != 0 ? frameBuffer.getSampleBitmap(element, IFrameBuffer::READ_PARALLEL, region)
                                           : frameBuffer.getBitmap(element, IFrameBuffer::READ_PARALLEL, region);
    };
    const auto readNamed = [&](const char16_t* name) { return read(findRenderElementIndex(frameBuffer, name)); };

    const Bitmap<float, 1> alpha = monoOf(read(IFrameBuffer::ELEMENT_ALPHA));
    beauty = read(IFrameBuffer::ELEMENT_BEAUTY);
    sqrBeauty = readNamed(u"SqrBeauty");
    sampleCount = monoOf(readNamed(u"SamplingFocus"));
    if (wanted & VISIBLE_DIFFUSE) {
        visibleDiffuse = readNamed(u"VisibleDiffuse");
        sqrVisibleDiffuse = readNamed(u"SqrVisibleDiffuse");
    }
    if (wanted & VISIBLE_NORMALS) {
        visibleNormals = readNamed(u"VisibleNormals");
        sqrVisibleNormals = readNamed(u"SqrVisibleNormals");
    }
    if (wanted & HYBRID) {
        hybrid = readNamed(u"Hybrid");
        sqrHybrid = readNamed(u"SqrHybrid");
    }
    for (std::int64_t i = 0; i < beauty.getElementsCount(); ++i) {
        beauty.data()[i].set(3, alpha.data()[i]);
    }
    return true;
}

} // namespace Velmix
