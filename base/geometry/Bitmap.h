#pragma once
// A two-dimensional grid of T stored column after column: element (x, y) is element
// x * height + y, so the elements of one column are contiguous. Where a bitmap holds a picture,
// y = 0 is the top row. No bounds checks. N is 1 in every use.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/geometry/Pixel.h"

#include <cstdint>

namespace Velmix {

template <typename T, int N = 1>
class Bitmap {
public:
    Bitmap() = default;
    /// width x height elements (plain element types uninitialised). A negative width or height
    /// counts as 0, so the bitmap is empty whenever either is not positive.
    Bitmap(int width, int height) { resize(width, height); }

    /// Reallocates, without keeping the contents, only when the element count changes; the same
    /// count keeps storage and contents. Negative sizes count as 0.
    void resize(int width, int height) {
        width = width < 0 ? 0 : width;
        height = height < 0 ? 0 : height;
        const std::int64_t count = std::int64_t(width) * std::int64_t(height);
        if (count != m_elements.size()) {
            m_elements.reallocate(count, false);
        }
        m_width = width;
        m_height = height;
    }

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    Pixel getSize() const { return Pixel(m_width, m_height); }
    std::int64_t getElementsCount() const { return m_elements.size(); }
    bool isEmpty() const { return m_elements.size() == 0; }

    T& operator()(int x, int y) { return m_elements[std::int64_t(x) * m_height + y]; }
    const T& operator()(int x, int y) const { return m_elements[std::int64_t(x) * m_height + y]; }
    T& operator[](const Pixel& p) { return (*this)(p.x, p.y); }
    const T& operator[](const Pixel& p) const { return (*this)(p.x, p.y); }

    T* data() { return m_elements.data(); }
    const T* data() const { return m_elements.data(); }

    void fill(const T& value) { m_elements.fill(value); }

private:
    Array<T, HeapAllocator, std::int64_t> m_elements;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

} // namespace Velmix
