#pragma once
// The 8-bit display path's lookup table: the tone curve (highlight compression, contrast, gamma)
// sampled at 32,000 points, and the colour matrix scaled so that the square root of a
// transformed value is directly a table index. Index i stands for the mapped value (i / 4000)^2,
// covering 0 up to 64; larger values show the last entry.

#include "base/common/Array.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/Float4.h"

#include <cstdint>

namespace Velmix {

class ColorMapping;

class FrameBufferDisplayLut {
public:
    static constexpr int ENTRIES = 32000;

    FrameBufferDisplayLut() = default;
    FrameBufferDisplayLut(const FrameBufferDisplayLut&) = delete;
    FrameBufferDisplayLut& operator=(const FrameBufferDisplayLut&) = delete;

    /// Rebuilds the table and the scaled matrix from the mapping.
    void rebuild(const ColorMapping& mapping);
    bool isEmpty() const { return m_table == nullptr; }

    /// The display value (0 to about 1 per channel; fourth lane 0) of a pre-mapping colour.
    Float4 lookup(const Float4& value) const;

    /// Entry i (0 <= i < ENTRIES).
    float entry(int i) const { return m_table[i]; }
    const AffineTm& matrix() const { return m_matrix; }

private:
    /// The mapping's colour matrix times 16,000,000.
    AffineTm m_matrix;
    Array<float> m_storage;
    /// The first 4096-byte boundary strictly above the start of m_storage.
    float* m_table = nullptr;
    std::int32_t m_maxIndex[4] = {ENTRIES - 1, ENTRIES - 1, ENTRIES - 1, ENTRIES - 1};
};

} // namespace Velmix
