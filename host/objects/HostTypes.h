#pragma once
// Basic value types of the host layer: class, superclass and interface identities, time values
// and intervals, and the result and message codes of the reference, notification, save and load
// protocols. The layer stands in for the host application that the two host plug-ins target; it
// declares only what those plug-ins call, under the names their code uses.
//
// Text that crosses the layer is UTF-16 (char16_t); MSTR is the owned form.

#include <climits>
#include <cstdint>
#include <string>

namespace Velmix::Host {

using MCHAR = char16_t;
using MSTR = std::u16string;
using BOOL = int;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using SClass_ID = std::uint32_t;
using ParamID = std::uint16_t;
using BlockID = std::uint16_t;
using FunctionID = std::int16_t;
using PartID = std::uint32_t;
using RefMessage = std::uint32_t;
using TimeValue = int;
/// The module handle of a loaded plug-in (its load address).
using HINSTANCE = void*;
/// A window of the layer's window system (HostWindows.h); null is no window.
class HostWindow;
using HWND = HostWindow*;

/// Time runs in ticks; the scene plays at 30 frames per second.
constexpr TimeValue TICKS_PER_SECOND = 4800;
constexpr int FRAME_RATE = 30;
constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;

inline TimeValue GetTicksPerFrame() { return TICKS_PER_SECOND / FRAME_RATE; }
inline int GetFrameRate() { return FRAME_RATE; }

/// A class identity: two 32-bit parts, ordered by the first part, then the second.
class Class_ID {
public:
    constexpr Class_ID() = default;
    constexpr Class_ID(std::uint32_t a, std::uint32_t b) : m_a(a), m_b(b) {}
    constexpr std::uint32_t PartA() const { return m_a; }
    constexpr std::uint32_t PartB() const { return m_b; }
    constexpr bool operator==(const Class_ID& other) const = default;
    constexpr bool operator<(const Class_ID& other) const {
        return m_a != other.m_a ? m_a < other.m_a : m_b < other.m_b;
    }

private:
    std::uint32_t m_a = 0;
    std::uint32_t m_b = 0;
};

/// An interface identity, compared like a Class_ID.
class Interface_ID {
public:
    constexpr Interface_ID() = default;
    constexpr Interface_ID(std::uint32_t a, std::uint32_t b) : m_a(a), m_b(b) {}
    constexpr std::uint32_t PartA() const { return m_a; }
    constexpr std::uint32_t PartB() const { return m_b; }
    constexpr bool operator==(const Interface_ID& other) const = default;
    constexpr bool operator<(const Interface_ID& other) const {
        return m_a != other.m_a ? m_a < other.m_a : m_b < other.m_b;
    }

private:
    std::uint32_t m_a = 0;
    std::uint32_t m_b = 0;
};

/// A closed range of times. The empty interval has both ends at TIME_NegInfinity.
class Interval {
public:
    constexpr Interval() = default;
    constexpr Interval(TimeValue start, TimeValue end) : m_start(start), m_end(end) {}
    constexpr TimeValue Start() const { return m_start; }
    constexpr TimeValue End() const { return m_end; }
    constexpr void Set(TimeValue start, TimeValue end) {
        m_start = start;
        m_end = end;
    }
    constexpr void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
    constexpr void SetEmpty() { Set(TIME_NegInfinity, TIME_NegInfinity); }
    constexpr void SetInstant(TimeValue t) { Set(t, t); }
    constexpr bool Empty() const { return m_start == TIME_NegInfinity && m_end == TIME_NegInfinity; }
    /// True when t lies in [start, end] of a non-empty interval.
    constexpr bool InInterval(TimeValue t) const { return !Empty() && m_start <= t && t <= m_end; }
    /// Narrows to the overlap; no overlap gives the empty interval.
    constexpr Interval& operator&=(const Interval& other) {
        if (Empty() || other.Empty()) {
            SetEmpty();
            return *this;
        }
        const TimeValue start = m_start > other.m_start ? m_start : other.m_start;
        const TimeValue end = m_end < other.m_end ? m_end : other.m_end;
        if (start > end) {
            SetEmpty();
        } else {
            Set(start, end);
        }
        return *this;
    }
    constexpr bool operator==(const Interval& other) const = default;

private:
    TimeValue m_start = TIME_NegInfinity;
    TimeValue m_end = TIME_NegInfinity;
};

constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
constexpr Interval NEVER(TIME_NegInfinity, TIME_NegInfinity);

// Superclass ids.
constexpr SClass_ID BASENODE_CLASS_ID = 0x1;
constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x82;
constexpr SClass_ID OSM_CLASS_ID = 0x810;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
constexpr SClass_ID RENDERER_CLASS_ID = 0xF00;
constexpr SClass_ID RENDER_ELEMENT_CLASS_ID = 0x1150;
constexpr SClass_ID BAKE_ELEMENT_CLASS_ID = 0x1151;
constexpr SClass_ID CTRL_MATRIX3_CLASS_ID = 0x9008;
/// Controllers of a transform's position (the sub-controllers of a transform controller).
constexpr SClass_ID CTRL_POSITION_CLASS_ID = 0x900b;
constexpr SClass_ID SHADOW_TYPE_CLASS_ID = 0x10D0;
constexpr SClass_ID REF_TARGET_CLASS_ID = 0x300;
constexpr SClass_ID UVGEN_CLASS_ID = 0xC20;
constexpr SClass_ID XYZGEN_CLASS_ID = 0xC30;
constexpr SClass_ID TEXOUTPUT_CLASS_ID = 0xC40;
constexpr SClass_ID ATMOSPHERIC_CLASS_ID = 0x4000;
constexpr SClass_ID TONE_OPERATOR_CLASS_ID = 0x4010;

/// Superclasses of scene objects (what a node's object reference may hold).
constexpr bool IsObjectSuperClass(SClass_ID superClass) {
    return superClass == GEOMOBJECT_CLASS_ID || superClass == CAMERA_CLASS_ID || superClass == LIGHT_CLASS_ID ||
           superClass == GEN_DERIVOB_CLASS_ID;
}

// Class ids of the layer's own classes.
constexpr std::uint32_t TRIOBJ_CLASS_ID = 0x0009;
constexpr Class_ID TRIOBJ_CID(TRIOBJ_CLASS_ID, 0);
constexpr Class_ID DERIVOB_CID(0x0002, 0);
constexpr Class_ID NODE_CID(0x0001, 0);
constexpr Class_ID PBLOCK2_CID(0x0082, 0);
constexpr Class_ID FREE_CAMERA_CID(0x1001, 0);
constexpr Class_ID PRS_CONTROL_CID(0x2005, 0);
constexpr Class_ID LOOKAT_CONTROL_CID(0x2006, 0);
constexpr Class_ID WRAPPER_CONTROL_CID(0x2007, 0);
constexpr Class_ID MULTI_MATERIAL_CID(0x200, 0);
constexpr Class_ID STANDARD_MATERIAL_CID(0x2, 0);
constexpr Class_ID BITMAP_TEXMAP_CID(0x240, 0);
constexpr Class_ID CHECKER_TEXMAP_CID(0x200, 0);
constexpr Class_ID STDUV_CID(0x0000100, 0);
constexpr Class_ID STDXYZ_CID(0x0000101, 0);
constexpr Class_ID STDTEXOUT_CID(0x0000102, 0);
constexpr Class_ID SPHERE_CID(0x11, 0);
constexpr Class_ID TARGET_CID(0x1020, 0);
constexpr Class_ID OMNI_LIGHT_CID(0x1011, 0);
constexpr Class_ID DIR_LIGHT_CID(0x1013, 0);
constexpr Class_ID FSPOT_LIGHT_CID(0x1014, 0);
/// The base class of the host's photometric lights, and the layer's photometric point light.
constexpr Class_ID PHOTOMETRIC_LIGHT_CID(0x30331006, 0x02454bd3);
constexpr Class_ID PHOTOMETRIC_POINT_LIGHT_CID(0x56584c50, 0x48544f31);
constexpr Class_ID SHADOW_MAP_CID(0x7e0a0001, 0x1);
constexpr Class_ID FOG_CID(0x10000, 0);

// Class ids of host materials the plug-in recognises.
constexpr Class_ID BLEND_MATERIAL_CID(0x250, 0);
constexpr Class_ID SHELL_MATERIAL_CID(0x255, 0);
constexpr Class_ID DOUBLE_SIDED_CID(0x210, 0);
constexpr Class_ID TOP_BOTTOM_CID(0x100, 0);
/// The host's renderer that a host without a chosen renderer renders with.
constexpr Class_ID BACKGROUND_RENDERER_CID(0x3001, 0);

// Class ids of the host's procedural maps (host/materials/ProceduralMaps.h).
constexpr Class_ID MIX_TEXMAP_CID(0x230, 0);
constexpr Class_ID NOISE_TEXMAP_CID(0x234, 0);
constexpr Class_ID GRADIENT_TEXMAP_CID(0x270, 0);
constexpr Class_ID RGBMULT_TEXMAP_CID(0x290, 0);
constexpr Class_ID OUTPUT_TEXMAP_CID(0x2b0, 0);
constexpr Class_ID FALLOFF_TEXMAP_CID(0x6ec3730c, 0);
constexpr Class_ID VERTEXCOLOR_TEXMAP_CID(0x934851, 0);
constexpr Class_ID CELLULAR_TEXMAP_CID(0xc90017a5, 0x111940bb);
constexpr Class_ID NORMALBUMP_TEXMAP_CID(0x243e22c6, 0x63f6a014);
constexpr Class_ID PARTICLEAGE_TEXMAP_CID(0x8d618ea4, 0x49bbe8cf);
constexpr Class_ID CURVE_CONTROL_CID(0x14585773, 0x483a7dcf);

// Class ids of the host's particle systems and instancer (host/objects/Particles.h).
constexpr Class_ID PARTICLE_SYSTEM_CID(0x50320c9a, 0);
constexpr Class_ID PARTICLE_GROUP_CID(0x50320c9b, 0);
constexpr Class_ID INSTANCER_CID(0x39712def, 0x10a72959);
constexpr Class_ID MESH_PARTICLES_CID(0x5f1c0d3a, 0x2e44b7c1);

/// Results of saving and loading.
enum IOResult : int {
    IO_OK = 0,
    IO_END = 1,
    IO_ERROR = 2,
};

/// Answers of reference operations and notification handlers.
enum RefResult : int {
    REF_FAIL = 0,
    REF_SUCCEED = 1,
    REF_DONTCARE = 2,
    REF_STOP = 3,
    REF_INVALID = 4,
};

// Reference messages (targets to their dependents).
constexpr RefMessage REFMSG_CHANGE = 0x4;
constexpr RefMessage REFMSG_TARGET_DELETED = 0x20;
constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x23;
constexpr RefMessage REFMSG_NODE_NAMECHANGE = 0x41;
/// A node's children changed (sent by the parent).
constexpr RefMessage REFMSG_NODE_LINK = 246;
/// A node got another material (sent by the node).
constexpr RefMessage REFMSG_NODE_MATERIAL_CHANGED = 258;
constexpr RefMessage REFMSG_MOD_DISPLAY_ON = 242;
constexpr RefMessage REFMSG_MOD_DISPLAY_OFF = 243;
constexpr RefMessage REFMSG_USER = 0x10000;

// Parts of a change: the material (a node passing on its material's change), the object's type,
// the transform (a node passing on its controller's change).
constexpr PartID PART_MTL = 0x8;
constexpr PartID PART_OBJECT_TYPE = 0x1000;
constexpr PartID PART_TM = 0x2000;
constexpr PartID PART_ALL = 0x800037ff;

/// Whether a notification goes on to the dependents of dependents.
constexpr BOOL NOTIFY_ALL = 1;

} // namespace Velmix::Host
