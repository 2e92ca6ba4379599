#include "host/RenderElements.h"

#include "host/SaveLoad.h"

#include <algorithm>

namespace Velmix::Host {

namespace {
constexpr std::uint16_t FX_NAME_CHUNK = 0x0100;
}

IOResult MaxRenderElement::Save(ISave* isave) {
    isave->BeginChunk(FX_NAME_CHUNK);
    const IOResult result = isave->WriteWString(m_fxName.c_str());
    isave->EndChunk();
    return result;
}

IOResult MaxRenderElement::Load(ILoad* iload) {
    IOResult result = IO_OK;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == FX_NAME_CHUNK && iload->ReadWString(m_fxName) != IO_OK) {
            iload->CloseChunk();
            return IO_ERROR;
        }
        if (iload->CloseChunk() != IO_OK) {
            return IO_ERROR;
        }
    }
    return result == IO_END ? IO_OK : result;
}

BOOL IRenderElementMgr::AddRenderElement(ReferenceTarget* element) {
    if (!element || std::find(m_elements.begin(), m_elements.end(), element) != m_elements.end()) {
        return 0;
    }
    m_elements.push_back(nullptr);
    ReplaceReference(int(m_elements.size()) - 1, element);
    return 1;
}

BOOL IRenderElementMgr::RemoveRenderElement(ReferenceTarget* element) {
    auto found = std::find(m_elements.begin(), m_elements.end(), element);
    if (!element || found == m_elements.end()) {
        return 0;
    }
    const int index = int(found - m_elements.begin());
    DeleteReference(index);
    m_elements.erase(m_elements.begin() + index);
    return 1;
}

void IRenderElementMgr::RemoveAllRenderElements() {
    while (!m_elements.empty()) {
        DeleteReference(int(m_elements.size()) - 1);
        m_elements.pop_back();
    }
}

int IRenderElementMgr::NumRenderElements() { return int(m_elements.size()); }

ReferenceTarget* IRenderElementMgr::GetRenderElement(int index) {
    return index >= 0 && index < int(m_elements.size()) ? m_elements[std::size_t(index)] : nullptr;
}

RefTargetHandle IRenderElementMgr::GetReference(int i) { return GetRenderElement(i); }

void IRenderElementMgr::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < int(m_elements.size())) {
        m_elements[std::size_t(i)] = target;
    }
}

NodeBakeProperties::~NodeBakeProperties() {
    for (MaxBakeElement* element : m_elements) {
        element->DeleteThis();
    }
}

MaxBakeElement* NodeBakeProperties::GetBakeElement(int index) {
    return index >= 0 && index < int(m_elements.size()) ? m_elements[std::size_t(index)] : nullptr;
}

BOOL NodeBakeProperties::AddBakeElement(MaxBakeElement* element) {
    if (!element) {
        return 0;
    }
    m_elements.push_back(element);
    return 1;
}

} // namespace Velmix::Host
