#pragma once
// The emission of the product's light (VelmixLight) as both plug-ins compute it: its parameter
// ids, the conversion of its four intensity units to radiance, the colour of its three colour
// modes and the loading of its IES profile. Everything here is inline, so the utilities plug-in
// (which owns the light) and the renderer plug-in (which reads it in place) compile the same
// code and cannot give different numbers.
//
// Thread rules: the host's main thread (the routines read the light's parameter block and the
// host's file lookup).

#include "base/common/Exception.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/geometry/ColorSpaces.h"
#include "base/image/ies/IesParser.h"
#include "base/io/FilePath.h"
#include "base/io/FileSystem.h"
#include "base/io/TextInputStream.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Velmix::LightEmission {

/// Parameter ids of the light's block (block 0); stored in scenes, never renumbered.
enum Param : Host::ParamID {
    VISIBLE_REFR = 119,
    ON = 120,
    SHAPE = 121,
    VISIBLE_DIRECTLY = 122,
    IES_ON = 124,
    IES_FILE = 125,
    GIZMO_SIZE = 126,
    IES_SHARPNESS = 127,
    VISIBLE_REFL = 128,
    OCCLUDE_OTHER_LIGHTS = 129,
    COLOR = 130,
    INTENSITY = 131,
    COLOR_MODE = 132,
    BLACKBODY_TEMP = 133,
    EXCLUDE_LIST = 134,
    EXCLUDE_INCLUDE = 135,
    INTENSITY_UNITS = 136,
    TARGETED = 137,
    TARGET_DISTANCE = 138,
    TEXMAP = 139,
    SHADOWCATCHER_ILLUMINATOR = 140,
    TWOSIDED = 141,
    VIEWPORT_WIREFRAME = 142,
    WIDTH = 160,
    HEIGHT = 161,
    DIRECTIONALITY = 162,
    SEGMENTS = 163,
};

enum Shape : int { SPHERE = 0, RECTANGLE = 1, DISK = 2, CYLINDER = 3 };
enum Units : int { RADIANCE = 0, LUMEN = 1, CANDELA = 2, LUX = 3 };
enum ColorMode : int { DIRECT = 0, KELVIN = 1, TEXMAP_MODE = 2 };

/// 1 / (683 pi) and 1 / 683 (683 lumens per watt), as 32-bit floats.
constexpr float PER_LUMEN = 0.00046604668f;
constexpr float PER_CANDELA = 0.0014641288f;

/// Below this, a size counts as none: such a light is neither drawn nor rendered.
constexpr float MIN_SIZE = 1e-6f;

/// Metres per system unit (the host's master scale in millimetres / 1000).
inline double metresPerUnit() {
    Host::Interface* host = Host::GetCOREInterface();
    const double mm = host ? host->GetMasterScale(3) : 1.0;
    return std::isfinite(mm) && mm > 0.0 ? mm * 0.001 : 0.001;
}

/// The area that luminous intensity (candela) is spread over: the outline the emitter shows a
/// viewer across its axis (a quarter of a sphere's surface, 1 / pi of a cylinder's side), the
/// whole area of the flat shapes.
inline double outlineArea(int shape, double area) {
    switch (shape) {
    case SPHERE:
        return 0.25 * area;
    case CYLINDER:
        return area / std::numbers::pi;
    default:
        return area;
    }
}

/// Radiance of an intensity in the units for an emitter of the shape and area (square system
/// units). A negative or non-finite intensity, and a photometric intensity on an emitter without
/// area, give 0 (no light rather than a negative or infinite one). Units outside 0..3 stop.
inline float toRadiance(int units, float area, float value, int shape = RECTANGLE) {
    if (!std::isfinite(value) || value <= 0.f) {
        return 0.f;
    }
    const double m = metresPerUnit();
    const double a = double(area) * m * m;
    switch (units) {
    case RADIANCE:
        return value;
    case LUMEN:
    case CANDELA: {
        const double spread = units == LUMEN ? a : outlineArea(shape, a);
        if (!(spread > 0.0) || !std::isfinite(spread)) {
            return 0.f;
        }
        const double radiance = double(value) * double(units == LUMEN ? PER_LUMEN : PER_CANDELA) / spread;
        return std::isfinite(radiance) ? float(std::min(radiance, double(std::numeric_limits<float>::max()))) : 0.f;
    }
    case LUX:
        return value * PER_LUMEN;
    default:
        VELMIX_STOP();
    }
}

/// The intensity that keeps the radiance when a light of area switches from one unit to another
/// (the value itself when the area or either factor is unknown).
inline float convertUnits(int from, int to, float area, float value, int shape = RECTANGLE) {
    const float oldFactor = toRadiance(from, area, 1.f, shape);
    const float newFactor = toRadiance(to, area, 1.f, shape);
    if (!(area > 0.f) || !(oldFactor > 0.f) || !(newFactor > 0.f)) {
        return value;
    }
    const double converted = double(value) * double(oldFactor) / double(newFactor);
    return std::isfinite(converted) ? float(converted) : value;
}

/// The linear colour of a black body at the temperature (kelvin), negative channels raised to 0,
/// divided by its largest channel. White for a temperature without colour.
inline Host::Color kelvinToRgb(float kelvin) {
    if (!std::isfinite(kelvin) || kelvin < 500.f) {
        kelvin = std::isfinite(kelvin) && kelvin > 0.f ? 500.f : 6500.f;
    }
    const Rgb c = blackbodyLinRgbNormalised(kelvin, Rgb(1.f, 1.f, 1.f));
    return Host::Color(c.r(), c.g(), c.b());
}

/// The light's emission at a time: colour (alpha 1), radiance and the colour map.
struct Emission {
    Host::Texmap* map = nullptr;
    float colour[4] = {0.f, 0.f, 0.f, 0.f};
    float intensity = 0.f;
};

/// The emission at t for an emitter of area (square system units); black and 0 while the light
/// is off. The validity narrows with every parameter read.
inline Emission evaluateEmission(Host::IParamBlock2* block, Host::TimeValue t, float area, Host::Interval& valid) {
    Emission e;
    if (!block) {
        return e;
    }
    int on = 0, units = 0, mode = 0, shape = 0;
    float value = 0.f;
    block->GetValue(ON, t, on, valid);
    if (!on) {
        return e;
    }
    block->GetValue(INTENSITY_UNITS, t, units, valid);
    block->GetValue(INTENSITY, t, value, valid);
    block->GetValue(SHAPE, t, shape, valid);
    e.intensity = toRadiance(units, area, value, shape);
    block->GetValue(COLOR_MODE, t, mode, valid);
    Host::Color c;
    switch (mode) {
    case KELVIN: {
        float kelvin = 6500.f;
        block->GetValue(BLACKBODY_TEMP, t, kelvin, valid);
        c = kelvinToRgb(kelvin);
        break;
    }
    case TEXMAP_MODE:
        block->GetValue(TEXMAP, t, e.map, valid);
        [[fallthrough]];
    case DIRECT:
        block->GetValue(COLOR, t, c, valid);
        break;
    default:
        VELMIX_STOP();
    }
    e.colour[0] = c.r;
    e.colour[1] = c.g;
    e.colour[2] = c.b;
    e.colour[3] = 1.f;
    return e;
}

// Load status of an IES profile.
enum IesStatus : int { IES_NONE = 0, IES_MISSING = 1, IES_INVALID = 2, IES_LOADED = 3 };

struct IesProfile {
    SharedPtr<Abstract::DirectionDistribution> profile;
    int status = IES_NONE;
    /// The file name (loaded), else empty.
    String label;
    /// The file read (loaded), else empty.
    FilePath path;
    /// The file's description (loaded) or the reader's message (invalid).
    String info;
};

/// The file named by the parameter as a path that exists: the name itself, or the same file name
/// beside the open scene. Empty when neither exists.
inline FilePath resolveLightFile(const String& name) {
    if (name.isEmpty()) {
        return FilePath();
    }
    const FilePath given(name);
    if (Io::fileExists(given)) {
        return given;
    }
    Host::Interface* host = Host::GetCOREInterface();
    if (host && host->GetCurFilePath() && host->GetCurFilePath()[0]) {
        const FilePath scene(Host::fromHost(host->GetCurFilePath()));
        const FilePath beside = FilePath(scene.parentDirectory()) / given.fileName();
        if (Io::fileExists(beside)) {
            return beside;
        }
    }
    return FilePath();
}

/// Reads the light's IES profile. Without force, a light whose IES is off gets none. A file that
/// cannot be found or read gives no profile and a status saying why; it never throws.
inline IesProfile loadIes(Host::IParamBlock2* block, bool force) {
    IesProfile result;
    if (!block) {
        return result;
    }
    const Host::MCHAR* name = block->GetStr(IES_FILE, 0);
    if (!name || !name[0] || (!force && !block->GetInt(IES_ON, 0))) {
        return result;
    }
    const String text = Host::fromHost(name);
    const FilePath path = resolveLightFile(text);
    if (path.isEmpty()) {
        result.status = IES_MISSING;
        return result;
    }
    try {
        Io::TextInputStream stream(path, 1);
        IesLight light = IesParser().parseIesLight(stream);
        if (!light.distribution) {
            throw Exception("Error in IES file: the file holds no profile");
        }
        result.profile = light.distribution;
        result.info = light.header;
        result.label = path.fileName();
        result.path = path;
        result.status = IES_LOADED;
    } catch (const Exception& error) {
        result = IesProfile();
        result.status = Io::fileExists(path) ? IES_INVALID : IES_MISSING;
        result.info = error.getMessage();
    } catch (const std::exception& error) {
        result = IesProfile();
        result.status = Io::fileExists(path) ? IES_INVALID : IES_MISSING;
        result.info = String("Error in IES file: ") + String(error.what());
    }
    return result;
}

} // namespace Velmix::LightEmission
