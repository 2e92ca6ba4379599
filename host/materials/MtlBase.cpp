/*
 * Copies, saves and loads the name and G-buffer channel shared by materials and maps. Save writes
 * each value as a chunk of its own, and Load walks the chunks in whatever order they come, passing
 * over ids it does not know.
 */
#include "host/materials/MtlBase.h"

#include "host/scene/SaveLoad.h"

namespace Velmix::Host {

namespace {
constexpr std::uint16_t CHUNK_MTLBASE_NAME = 0x4100;
/// Written only for a channel other than 0 (files without it read as channel 0).
constexpr std::uint16_t CHUNK_MTLBASE_GBUFFER = 0x4101;
}

TexHandle::~TexHandle() = default;
TexHandleMaker::~TexHandleMaker() = default;
ISubMap::~ISubMap() = default;

MtlBase::MtlBase() = default;

// Copies the name and channel only; no base-class assignment runs, so the references of the target
// stay as they are. ProceduralTexmap::Clone relies on this.
MtlBase& MtlBase::operator=(const MtlBase& other) {
    if (this != &other) {
        m_name = other.m_name;
        m_gbufId = other.m_gbufId;
    }
    return *this;
}

IOResult MtlBase::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_MTLBASE_NAME);
    const IOResult result = isave->WriteWString(m_name.c_str());
    isave->EndChunk();
    if (result != IO_OK || m_gbufId == 0) {
        return result;
    }
    isave->BeginChunk(CHUNK_MTLBASE_GBUFFER);
    // Stored as 32 bits, so the chunk size does not follow the width of ULONG.
    const std::uint32_t id = m_gbufId;
    ULONG written = 0;
    const IOResult idResult = isave->Write(&id, sizeof(id), &written);
    isave->EndChunk();
    return idResult;
}

IOResult MtlBase::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == CHUNK_MTLBASE_NAME && iload->ReadWString(m_name) != IO_OK) {
            iload->SetLoadError(u"damaged material name");
            return IO_ERROR;
        }
        if (iload->CurChunkID() == CHUNK_MTLBASE_GBUFFER) {
            std::uint32_t id = 0;
            ULONG read = 0;
            if (iload->Read(&id, sizeof(id), &read) != IO_OK) {
                iload->SetLoadError(u"damaged material G-buffer channel");
                return IO_ERROR;
            }
            m_gbufId = id;
        }
        iload->CloseChunk();
    }
    // An end of the loop other than IO_ERROR counts as success.
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

} // namespace Velmix::Host
