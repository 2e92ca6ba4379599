/*
 * Fades a ray segment towards the fog colour by exponential extinction, and stores colour and
 * density as one chunk. Load accepts the chunk only when both values can be read and the density
 * is finite and not negative.
 */
#include "host/materials/Atmospherics.h"

#include "host/scene/SaveLoad.h"

#include <cmath>

namespace Velmix::Host {

void FogAtmospheric::Shade(ShadeContext&, const Point3& p0, const Point3& p1, Color& colour, Color& trans,
                           BOOL isBG) {
    // A huge finite length, not infinity: with density 0 the product stays 0 and the background is
    // kept, where infinity would give NaN.
    const float distance = isBG ? 1e30f : (p1 - p0).Length();
    // Density 0.01 over 100 units keeps exp(-1), about 0.37, and the fog supplies the other 0.63.
    const float kept = std::exp(-m_density * distance);
    colour = colour * kept + m_colour * (1.f - kept);
    trans = trans * kept;
}

namespace {
constexpr std::uint16_t CHUNK_FOG = 0x0500;
} // namespace

IOResult FogAtmospheric::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_FOG);
    WriteValue(isave, m_colour);
    WriteValue(isave, m_density);
    isave->EndChunk();
    return IO_OK;
}

IOResult FogAtmospheric::Load(ILoad* iload) {
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        if (iload->CurChunkID() == CHUNK_FOG) {
            Color colour;
            float density = 0.f;
            if (ReadValue(iload, colour) != IO_OK || ReadValue(iload, density) != IO_OK || !std::isfinite(density) ||
                density < 0.f) {
                iload->SetLoadError(u"damaged fog");
                return IO_ERROR;
            }
            // Assigned only after both reads pass, so a damaged chunk leaves the fog unchanged.
            m_colour = colour;
            m_density = density;
        }
        iload->CloseChunk();
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

ClassDesc2& FogAtmospheric::classDesc() {
    static SimpleClassDesc<FogAtmospheric> desc(u"Fog", ATMOSPHERIC_CLASS_ID, FOG_CID);
    return desc;
}

} // namespace Velmix::Host
