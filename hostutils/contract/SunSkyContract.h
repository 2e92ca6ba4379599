#pragma once
// What the renderer plug-in reads of the utilities plug-in's sun and sky map without linking it:
// the sun's parameter ids, the colour operation the sun answers (reached by a dynamic cross-cast
// from the node's object, as ExportableTexmap is), the sky map's settings record after its
// Update, and the command by which the renderer's shading contexts hand out their core shading
// point (so that the sky learns the scene's sun while it renders). Both plug-ins include this
// header; neither includes the other's code.
//
// Thread rules: the sun's colour and the sky's Update on the host's user-interface thread; the
// settings record is read there too, after Update.

#include "base/geometry/Dir.h"
#include "base/geometry/Rgb.h"
#include "core/api/SkyShader.h"
#include "host/objects/HostMath.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix::Host {
class INode;
class Texmap;
} // namespace Velmix::Host

namespace Velmix::Contract {

constexpr Class_ID SUN_CLASS_ID = utilityClassId(u"VelmixSun");
constexpr Class_ID SKY_CLASS_ID = utilityClassId(u"VelmixSky");

/// Parameter ids of the sun's block (block 0, reference 0).
namespace SunParam {
enum : Host::ParamID {
    ON = 100,
    INTENSITY = 101,
    OLD_AZIMUTH = 102,
    OLD_ZENITH_ANGLE = 103,
    SIZE_MULTIPLIER = 104,
    VISIBLE_DIRECTLY = 105,
    OLD_DISTANCE = 106,
    COLOR_MODE = 107,
    COLOR_DIRECT = 108,
    BLACKBODY_TEMPERATURE = 109,
    OLD_TARGETED = 112,
    SEPARATE_SAMPLING = 113,
    TEXTURED = 114,
    VISIBLE_REFL = 115,
    VISIBLE_REFR = 116,
    EXCLUDE_LIST = 117,
    EXCLUDE_LIST_INCLUDE = 118,
    TARGETED = 119,
    TARGET_DISTANCE = 120,
};
/// Values of COLOR_MODE.
enum ColorMode : int { DIRECT = 0, KELVIN = 1, REALISTIC = 2 };
} // namespace SunParam

/// The factor between the sun's colour for intensity 1 and its display colour.
constexpr float SUN_RADIANCE_SCALE = 2000000.f;

/// The sun's colour operation.
class SunSource {
public:
    /// The sun's radiance colour for intensity 1 at t, towards direction (not normalised), with
    /// the sky map's settings when sky is a sky map (else the defaults); valid is narrowed.
    virtual Rgb evalSunColor(Host::TimeValue t, Host::Texmap* sky, const Dir& direction, Host::Interval& valid,
                             int samples) = 0;

protected:
    ~SunSource() = default;
};

/// The sun's interface for other plug-ins and scripts (GetInterface on the sun).
class IEmbrixSunInterface : public Host::BaseInterface {
public:
    static constexpr Interface_ID ID{0x03982738, 0x28370294};
    Interface_ID GetID() override { return ID; }
    /// At t: the node's object transform, the sun's colour for intensity 1 towards that
    /// transform's z axis (no sky map, 1000 samples) and its size multiplier; false when the size
    /// could not be read.
    virtual Host::BOOL evalSun(Host::TimeValue t, Host::INode* node, Host::Matrix3& tm, Rgb& color,
                               float& sizeMultiplier) = 0;
};

/// The host's natural-light class interface on the sun's class: it acts as a sun, not as a sky.
constexpr Interface_ID NATURAL_LIGHT_CLASS_INTERFACE_ID(0x75985ea5, 0x115c2791);

/// The sky map's settings record.
class SkySource {
public:
    /// The settings as the last Update read them.
    virtual const SkyParams& skyParams() const = 0;

protected:
    ~SkySource() = default;
};

} // namespace Velmix::Contract
