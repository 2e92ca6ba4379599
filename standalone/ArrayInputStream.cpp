#include "standalone/ArrayInputStream.h"

namespace Velmix::Io {

namespace {
// An empty array has no address; the stream still needs a block to count as set.
const std::uint8_t EMPTY_BLOCK[1] = {0};
} // namespace

ArrayInputStream::ArrayInputStream(ByteArray&& bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.size() > 0) {
        set(m_bytes.data(), m_bytes.size());
    } else {
        set(EMPTY_BLOCK, 0);
    }
}

} // namespace Velmix::Io
