/*
 * Keeps the coordinate stack of a shading context, derives view, camera and screen answers from
 * it, and renders maps into viewport images. The stack is one pointer, a capacity and a size; the
 * pointer refers either to the four entries inside the object or to heap memory, and only the
 * latter may be freed. Queries read the coordinates pushed last, so a caller sets the point before
 * evaluating a map. uvwPreviewImage does this for each pixel with a single context, fills a
 * temporary host bitmap row by row and passes it to viewportImageOf, which copies it upside down.
 */
#include "hostutils/PluginTemplate/UvwContext.h"

#include "base/common/Exception.h"
#include "base/common/Memory.h"
#include "base/geometry/FourLaneMath.h"
#include "base/geometry/MathConstants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace Velmix {

namespace {

/// Quiet NaN with payload 1: the camera position of a context without a camera.
float noCameraLane() { return std::bit_cast<float>(std::uint32_t(0x7FC00001u)); }

// Clamps first so that the product fits the integer, then cuts off the fraction rather than
// rounding: 0.5 gives 32767.5, stored as 32767 / 65535, while 0 and 1 stay exact.
float toUnit16(float value) {
    const float c = std::clamp(value, 0.f, 1.f);
    return float(std::uint32_t(c * 65535.f)) / 65535.f;
}

} // namespace

UvwContext::UvwContext(Host::TimeValue t, bool filter, const Host::Point3* camera) : m_time(t) {
    mode = 0;
    doMaps = 1;
    filterMaps = filter ? 1 : 0;
    shadow = 1;
    backFace = 0;
    mtlNum = 0;
    nLights = 0;
    rayLevel = 0;
    atmosSkipLight = nullptr;
    globContext = nullptr;
    out.flags = 0;
    out.gbufId = 0;
    if (camera) {
        m_cameraPosition = *camera;
    } else {
        m_cameraPosition = Host::Point3(noCameraLane(), noCameraLane(), noCameraLane());
    }
    // Tested on the stored position, so a missing camera, stored as NaN, and a caller's camera
    // with a non-finite component take the same path.
    m_hasCamera = std::isfinite(m_cameraPosition.x) && std::isfinite(m_cameraPosition.y) &&
                  std::isfinite(m_cameraPosition.z);
}

UvwContext::~UvwContext() {
    if (m_data && m_data != m_inside) {
        velmixFree(m_data);
    }
    m_data = nullptr;
    m_capacity = 0;
}

void UvwContext::pushUvw(const Host::Point3& uvw) {
    // Doubling keeps repeated pushes cheap: the fifth coordinate takes the capacity from 4 to 8.
    // The m_size + 1 covers a capacity of 0, which doubling would leave at 0.
    if (m_capacity < m_size + 1) {
        reallocateUvwStack(std::max(2 * m_capacity, m_size + 1), true);
    }
    m_data[m_size++] = Float4(uvw.x, uvw.y, uvw.z, 0.f);
}

void UvwContext::reallocateUvwStack(int n, bool keep) {
    if (n == m_capacity) {
        return;
    }
    if (n <= 0) {
        if (m_data && m_data != m_inside) {
            velmixFree(m_data);
        }
        m_data = nullptr;
        m_capacity = 0;
        m_size = 0;
        return;
    }
    Float4* storage = n <= 4 ? m_inside : static_cast<Float4*>(velmixMallocAligned(sizeof(Float4) * n, alignof(Float4)));
    if (storage != m_data) {
        if (keep && m_data) {
            // Has to happen before the old block is freed below.
            std::copy_n(m_data, std::min(m_capacity, n), storage);
        }
        if (m_data && m_data != m_inside) {
            velmixFree(m_data);
        }
        m_data = storage;
        m_capacity = n;
    }
    // Shrinking drops the last coordinates: six entries on the heap, reallocated to 4, move inside
    // and leave a size of 4.
    m_size = std::min(m_size, m_capacity);
}

Host::Point3 UvwContext::V() {
    if (m_hasCamera) {
        const Host::Point3 d = position - m_cameraPosition;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A point exactly at the camera has no direction, so it looks along -z instead of dividing
        // by zero.
        return length > 0.f ? Host::Point3(d.x / length, d.y / length, d.z / length) : Host::Point3(0.f, 0.f, -1.f);
    }
    if (m_size == 0) {
        return Host::Point3(0.f, 0.f, -1.f);
    }
    const Float4& uvw = current();
    const float theta = (1.f - uvw[1]) * Math::PI;
    const float phi = uvw[0] * (2.f * Math::PI);
    // One call handles both angles: lane 0 holds theta, measured from +z, and lane 1 holds phi.
    // For u = 0, v = 0.5 theta is a quarter turn and phi is 0, which gives +x.
    const auto [s, c] = sincos(Float4(theta, phi, 0.f, 0.f));
    return Host::Point3(s[0] * c[1], s[0] * s[1], c[0]);
}

Host::Point3 UvwContext::CamPos() {
    if (m_hasCamera) {
        return m_cameraPosition;
    }
    // Without a camera, one is placed a unit above the point. V does not use it; it tests
    // m_hasCamera itself.
    return position + Host::Point3(0.f, 0.f, 1.f);
}

Host::Box3 UvwContext::ObjectBox() {
    Host::Box3 box;
    // The unit square, flat in z, which matches the positions (u, v, 0) that uvwPreviewImage sets.
    box.pmin = Host::Point3(0.f, 0.f, 0.f);
    box.pmax = Host::Point3(1.f, 1.f, 0.f);
    return box;
}

void UvwContext::ScreenUV(Host::Point2& uv, Host::Point2& duv) {
    const Host::Point3 p = m_size > 0 ? Host::Point3(current()[0], current()[1], current()[2]) : Host::Point3();
    uv = Host::Point2(p.x, p.y);
    const Host::Point3 d = DUVW(0);
    duv = Host::Point2(d.x, d.y);
}

Host::Point2 UvwContext::ScreenCoord() {
    if (m_size == 0) {
        return Host::Point2(0.f, 0.f);
    }
    // Treats the unit square as a 640 by 480 screen and cuts to whole pixels: (0.5, 0.5) becomes
    // (320, 240).
    return Host::Point2(float(int(current()[0] * 640.f)), float(int(current()[1] * 480.f)));
}

Host::Point3 UvwContext::UVW(int channel) {
    if (m_size == 0) {
        return Host::Point3(0.f, 0.f, 0.f);
    }
    // Wraps around, so a channel that was never pushed still gets an answer: with two entries
    // channel 3 reads entry 1. The empty check above also prevents a modulo by zero.
    const Float4& entry = channel >= 0 ? m_data[channel % m_size] : current();
    return Host::Point3(entry[0], entry[1], entry[2]);
}

void UvwContext::DPdUVW(Host::Point3 dP[3], int) {
    dP[0] = dP[1] = dP[2] = Host::Point3(0.f, 0.f, 0.f);
}

Host::ViewportImage* uvwPreviewImage(Host::Texmap& map, Host::TimeValue t, Host::Interval& valid,
                                     const Host::MCHAR* bitmapName, int makerSize) {
    valid = Host::FOREVER;
    // Must come before the evaluation loop, so that the map is current at t; it also narrows valid
    // from FOREVER.
    map.Update(t, valid);
    const int size = std::max(makerSize, 1024);
    Host::BitmapInfo info;
    info.SetName(bitmapName);
    info.SetWidth(size);
    info.SetHeight(size);
    info.SetAspect(1.f);
    info.SetType(Host::BMM_FLOAT_RGBA_32);
    info.SetFlags(Host::MAP_HAS_ALPHA);
    Host::Bitmap* bitmap = Host::TheManager->Create(&info);
    if (!bitmap) {
        return nullptr;
    }
    // Releases the bitmap on every way out, including an exception thrown while the map is
    // evaluated.
    std::unique_ptr<Host::Bitmap, void (*)(Host::Bitmap*)> owner(bitmap, [](Host::Bitmap* b) { b->DeleteThis(); });
    UvwContext context(t);
    std::vector<Host::BMM_Color_fl> row(static_cast<std::size_t>(size));
    const float step = 1.f / float(size);
    for (int j = 0; j < size; ++j) {
        // Rows run from the top down: for size 1024, v goes from 1 - 1/2048 to 1/2048.
        const float v = 1.f - step * 0.5f - float(j) * step;
        for (int k = 0; k < size; ++k) {
            const float u = float(k) * step;
            // Replaces the previous coordinate, so the stack stays at one entry and the loop
            // allocates nothing for it.
            context.SetUVW(Host::Point3(u, v, 0.f));
            context.position = Host::Point3(u, v, 0.f);
            context.normal = Host::Point3(0.f, 0.f, 1.f);
            const Host::AColor c = map.EvalColor(context);
            row[std::size_t(k)] = Host::BMM_Color_fl{toUnit16(c.r), toUnit16(c.g), toUnit16(c.b), toUnit16(c.a)};
        }
        bitmap->PutPixels(0, j, size, row.data());
    }
    // The pixels are copied out before owner releases the bitmap.
    return viewportImageOf(*bitmap);
}

Host::ViewportImage* viewportImageOf(const Host::Bitmap& bitmap) {
    auto image = std::make_unique<Host::ViewportImage>();
    image->width = bitmap.Width();
    image->height = bitmap.Height();
    image->pixels.resize(std::size_t(image->width) * std::size_t(image->height));
    std::vector<Host::BMM_Color_fl> row(static_cast<std::size_t>(image->width));
    for (int y = 0; y < image->height; ++y) {
        bitmap.GetPixels(0, y, image->width, row.data());
        // Row 0 of the bitmap, its top, lands in the last row of the image. The casts to size_t
        // keep the product from overflowing int.
        Host::AColor* target = image->pixels.data() + std::size_t(image->height - 1 - y) * std::size_t(image->width);
        for (int x = 0; x < image->width; ++x) {
            target[x] = Host::AColor(row[std::size_t(x)].r, row[std::size_t(x)].g, row[std::size_t(x)].b,
                                     row[std::size_t(x)].a);
        }
    }
    // Ownership passes to the caller; until here the unique_ptr frees the image if something
    // throws.
    return image.release();
}

} // namespace Velmix
