/*
 * Derives the camera's field of view from focal length and film width, and puts it in place of the
 * base camera's value whenever the camera state is evaluated. The other settings sit in one struct
 * that cloning copies whole, while Save writes it value by value into a chunk of its own after the
 * base camera's. Load depends on that exact order. The bokeh texture is not part of that chunk; it
 * is held as reference 0.
 */
#include "base/geometry/MathConstants.h"
#include "host/objects/PhysicalCamera.h"

#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/scene/SaveLoad.h"

#include <cmath>

namespace Velmix::Host {

namespace {

// The free camera's state, then the physical settings.
constexpr std::uint16_t CHUNK_BASE = 0x0310;
// Both identifiers end up in saved files and Load matches on them, so a changed value would make
// it pass over the data of existing files.
constexpr std::uint16_t CHUNK_SETTINGS = 0x0311;

} // namespace

PhysicalCamera::~PhysicalCamera() = default;

ClassDesc2& PhysicalCamera::classDesc() {
    static SimpleClassDesc<PhysicalCamera> desc(u"Physical", CAMERA_CLASS_ID, PHYSICAL_CAMERA_CID);
    return desc;
}

void PhysicalCamera::setBokehTexture(Texmap* texture) { ReplaceReference(0, texture); }

float PhysicalCamera::GetFOV(TimeValue, Interval&) {
    // Keeps the division below defined: a focal length of zero or less gives an angle just under
    // pi. The default lens, 36 over 2 x 40, gives 2 atan(0.45), about 0.846 radians.
    const float f = m_settings.focalLength > 0.f ? m_settings.focalLength : 1e-6f;
    return 2.f * std::atan(m_settings.filmWidth / (2.f * f));
}

void PhysicalCamera::SetFOV(TimeValue, float fov) {
    // At 0 the tangent is zero and at pi it has no finite value, so angles outside the open range
    // leave the lens as it was.
    if (fov > 0.f && fov < Math::PI) {
        m_settings.focalLength = m_settings.filmWidth / (2.f * std::tan(fov / 2.f));
    }
}

RefResult PhysicalCamera::EvalCameraState(TimeValue t, Interval& valid, CameraState* state) {
    // The base call has to come first, since the field of view it fills in is overwritten
    // afterwards. A null state is allowed and skips that step.
    const RefResult result = GenCamera::EvalCameraState(t, valid, state);
    if (state) {
        state->fov = GetFOV(t, valid);
    }
    return result;
}

RefTargetHandle PhysicalCamera::GetReference(int i) { return i == 0 ? m_bokehTexture : nullptr; }

void PhysicalCamera::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        m_bokehTexture = static_cast<Texmap*>(TargetOfKind(target, TEXMAP_CLASS_ID));
    }
}

ReferenceTarget* PhysicalCamera::Clone(RemapDir& remap) {
    auto* copy = new PhysicalCamera();
    copy->m_state = m_state;
    copy->m_multiPass = m_multiPass;
    copy->m_coneShown = m_coneShown;
    copy->m_settings = m_settings;
    if (m_bokehTexture) {
        // The copy gets the remapped texture through ReplaceReference, as setBokehTexture does,
        // instead of a bare pointer assignment.
        copy->ReplaceReference(0, remap.CloneRef(m_bokehTexture));
    }
    BaseClone(this, copy, remap);
    return copy;
}

IOResult PhysicalCamera::Save(ISave* isave) {
    isave->BeginChunk(CHUNK_BASE);
    const IOResult base = GenCamera::Save(isave);
    if (base != IO_OK) {
        return base;
    }
    isave->EndChunk();
    const Settings& s = m_settings;
    isave->BeginChunk(CHUNK_SETTINGS);
    // This order is the file format: the float list in Load must match it entry by entry, and so
    // must the four integers.
    for (float v : {s.filmOffset.x, s.filmOffset.y, s.focusDistance, s.focalLength, s.filmWidth, s.fNumber,
                    s.shutterFrames, s.shutterOffsetFrames, s.ev, s.iso, s.whiteBalance.r, s.whiteBalance.g,
                    s.whiteBalance.b, s.bladesRotationDegrees}) {
        WriteValue(isave, v);
    }
    for (std::int32_t v : {std::int32_t(s.motionBlur), std::int32_t(s.dof), std::int32_t(s.bokehShape),
                           std::int32_t(s.blades)}) {
        WriteValue(isave, v);
    }
    isave->EndChunk();
    return IO_OK;
}

IOResult PhysicalCamera::Load(ILoad* iload) {
    IOResult result;
    // Chunks with other identifiers are closed unread, so they do no harm.
    while ((result = iload->OpenChunk()) == IO_OK) {
        IOResult read = IO_OK;
        if (iload->CurChunkID() == CHUNK_BASE) {
            read = GenCamera::Load(iload);
        } else if (iload->CurChunkID() == CHUNK_SETTINGS) {
            Settings& s = m_settings;
            float* floats[] = {&s.filmOffset.x, &s.filmOffset.y, &s.focusDistance, &s.focalLength, &s.filmWidth,
                               &s.fNumber, &s.shutterFrames, &s.shutterOffsetFrames, &s.ev, &s.iso,
                               &s.whiteBalance.r, &s.whiteBalance.g, &s.whiteBalance.b, &s.bladesRotationDegrees};
            for (float* v : floats) {
                // After the first failure the remaining reads are skipped and the error is kept.
                read = read == IO_OK ? ReadValue(iload, *v) : read;
            }
            std::int32_t ints[4] = {};
            for (std::int32_t& v : ints) {
                read = read == IO_OK ? ReadValue(iload, v) : read;
            }
            s.motionBlur = ints[0];
            s.dof = ints[1];
            s.bokehShape = ints[2];
            s.blades = ints[3];
            if (read != IO_OK) {
                iload->SetLoadError(u"damaged physical camera data");
            }
        }
        // The chunk is closed before a failure is returned.
        iload->CloseChunk();
        if (read != IO_OK) {
            return IO_ERROR;
        }
    }
    return result == IO_ERROR ? IO_ERROR : IO_OK;
}

} // namespace Velmix::Host
