#include "core/components/frameBuffer/FrameBufferDisplayLut.h"

#include "core/components/frameBuffer/ToneCurve.h"

#include <cstdint>

namespace Velmix {

namespace {

/// Storage floats: the table plus room to move its start to a 4096-byte boundary.
constexpr int STORAGE_FLOATS = 33024;

} // namespace

void FrameBufferDisplayLut::rebuild(const ColorMapping& mapping) {
    if (m_storage.size() != STORAGE_FLOATS) {
        m_storage.reallocate(STORAGE_FLOATS, false);
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(m_storage.data());
    const std::uintptr_t aligned = (start / 4096 + 1) * 4096;
    m_table = reinterpret_cast<float*>(aligned);
    for (int i = 0; i < ENTRIES; ++i) {
        const float v = float(i) * 0.00025f;
        m_table[i] = ToneCurve::apply(mapping, v * v);
    }
    for (int r = 0; r < 3; ++r) {
        m_matrix[r] = mapping.matrix[r] * 16000000.f;
    }
}

Float4 FrameBufferDisplayLut::lookup(const Float4& value) const {
    // s = M' v; negative and NaN lanes become 0 before the root (max with 0 second).
    const Float4 s = max((m_matrix * Rgb(value)).asFloat4(), Float4());
    // sqrt(s) as the reciprocal of the reciprocal-square-root estimate; s = 0 gives 0.
    const Float4 root = min(rcpApprox(rsqrtApprox(s)), Float4(float(ENTRIES - 1)));
    alignas(16) std::int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvtps_epi32(root.simd()));
    return Float4(m_table[index[0]], m_table[index[1]], m_table[index[2]], 0.f);
}

} // namespace Velmix
