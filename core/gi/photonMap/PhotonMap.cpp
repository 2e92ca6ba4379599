#include "core/gi/photonMap/PhotonMap.h"

#include <algorithm>

namespace Velmix {

void PhotonMap::clear() {
    m_photons.clear();
    m_store.resetDropped();
    m_tree.build(nullptr, sizeof(Photon), 0, LEAF_SIZE);
}

bool PhotonMap::append(const Photon* photons, std::int64_t count) {
    return m_store.append(count, [this] { return m_photons.size(); }, [&](std::int64_t n) {
        const std::int64_t at = m_photons.size();
        if (at + n > m_photons.capacity()) {
            m_photons.reserve(std::max(at + n, 2 * m_photons.capacity()));
        }
        m_photons.resize(at + n);
        std::copy(photons, photons + n, m_photons.data() + at);
    });
}

void PhotonMap::build() {
    const Photon* first = m_photons.isEmpty() ? nullptr : m_photons.data();
    m_tree.build(first != nullptr ? &first->position : nullptr, sizeof(Photon), m_photons.size(), LEAF_SIZE);
}

std::uint64_t PhotonMap::memoryUsage() const {
    return std::uint64_t(m_photons.capacity()) * sizeof(Photon) + m_tree.memoryUsage();
}

} // namespace Velmix
