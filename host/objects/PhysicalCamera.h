#pragma once
// The host's physical camera: a camera whose field of view follows its lens (focal length over
// film width) and which carries the film offset, focus distance, aperture, shutter, exposure,
// white balance, depth of field and bokeh settings that renderers read. Values are held as set
// (not animated); the bokeh texture is the camera's one reference.
//
// Thread rules: the user-interface thread; renderers read it while nothing changes it.

#include "host/objects/Object.h"

namespace Velmix::Host {

constexpr Class_ID PHYSICAL_CAMERA_CID(0x1002, 0x50485943);

class ClassDesc2;

class PhysicalCamera : public IPhysicalCamera {
public:
    using GenCamera::GetFOV;

    /// Everything a physical camera holds besides the free camera's state. Lengths in scene units.
    struct Settings {
        Point2 filmOffset{0.f, 0.f};
        float focusDistance = 100.f;
        float focalLength = 40.f;
        float filmWidth = 36.f;
        float fNumber = 8.f;
        float shutterFrames = 0.5f;
        float shutterOffsetFrames = 0.f;
        BOOL motionBlur = 0;
        float ev = 6.f;
        float iso = 100.f;
        Color whiteBalance{1.f, 1.f, 1.f};
        BOOL dof = 0;
        /// 0 circular, 1 bladed, 2 from the texture.
        int bokehShape = 0;
        int blades = 6;
        float bladesRotationDegrees = 0.f;
    };

    PhysicalCamera() = default;
    ~PhysicalCamera() override;

    Class_ID ClassID() override { return PHYSICAL_CAMERA_CID; }
    void GetClassName(MSTR& name) override { name = u"Physical"; }
    static ClassDesc2& classDesc();

    Settings& settings() { return m_settings; }
    void setBokehTexture(Texmap* texture);

    /// The horizontal field of view of the lens: 2 atan(film width / (2 focal length)).
    float GetFOV(TimeValue t, Interval& valid) override;
    /// Sets the focal length that gives the field of view.
    void SetFOV(TimeValue t, float fov) override;
    RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* state) override;

    Point2 GetFilmPlaneOffset(TimeValue, Interval&) override { return m_settings.filmOffset; }
    float GetFocusDistance(TimeValue, Interval&) override { return m_settings.focusDistance; }
    float GetEffectiveLensFocalLength(TimeValue, Interval&) override { return m_settings.focalLength; }
    float GetFilmWidth(TimeValue, Interval&) override { return m_settings.filmWidth; }
    float GetLensApertureFNumber(TimeValue, Interval&) override { return m_settings.fNumber; }
    float GetShutterDurationInFrames(TimeValue, Interval&) override { return m_settings.shutterFrames; }
    float GetShutterOffsetInFrames(TimeValue, Interval&) override { return m_settings.shutterOffsetFrames; }
    BOOL GetMotionBlurEnabled(TimeValue, Interval&) override { return m_settings.motionBlur; }
    float GetEffectiveEV(TimeValue, Interval&) override { return m_settings.ev; }
    float GetEffectiveISO(TimeValue, Interval&) override { return m_settings.iso; }
    Color GetWhiteBalanceColor(TimeValue, Interval&) override { return m_settings.whiteBalance; }
    BOOL GetDOFEnabled(TimeValue, Interval&) override { return m_settings.dof; }
    int GetBokehShape(TimeValue, Interval&) override { return m_settings.bokehShape; }
    int GetBokehNumberOfBlades(TimeValue, Interval&) override { return m_settings.blades; }
    float GetBokehBladesRotationDegrees(TimeValue, Interval&) override { return m_settings.bladesRotationDegrees; }
    Texmap* GetBokehTexture(TimeValue, Interval&) override { return m_bokehTexture; }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Settings m_settings;
    Texmap* m_bokehTexture = nullptr;
};

constexpr Class_ID PHYSICAL_EXPOSURE_CONTROL_CID(0x1003, 0x50485943);

/// The exposure control that takes each frame's exposure from its physical camera (its EV, ISO
/// and white balance). Active unless switched off.
class PhysicalCameraExposureControl : public IPhysicalCameraToneOperator {
public:
    Class_ID ClassID() override { return PHYSICAL_EXPOSURE_CONTROL_CID; }
    void GetClassName(MSTR& name) override { name = u"Physical Camera Exposure Control"; }
    BOOL Active(TimeValue t) override { return m_active ? 1 : 0; }
    void SetActive(bool active) { m_active = active; }

private:
    bool m_active = true;
};

} // namespace Velmix::Host
