#pragma once
// The parameter blocks of the utilities plug-in's maps as the renderer plug-in reads and sets them:
// the ParamIDs and the values of their list parameters. Each map class derives from its record
// here, so that the ids are named once and both plug-ins use the same names.

#include "host/objects/HostTypes.h"

namespace Velmix::Contract {

/// The bitmap map (VelmixBitmap).
struct BitmapTexParams {
    enum Param : Host::ParamID {
        OUTPUT = 100,
        FILENAME = 101,
        ENVIRO_MAPPING = 102,
        UVW_CHANNEL = 103,
        UVW_SCALE = 105,
        UVW_OFFSET = 106,
        FILTERING_BLUR = 107,
        TILING_U = 108,
        TILING_V = 109,
        INTERPOLATION = 110,
        UVW_ANGLE = 111,
        REAL_WORLD_SCALE = 114,
        ALPHA_SOURCE = 115,
        MONO_CHANNEL_OUTPUT = 117,
        RGB_CHANNEL_OUTPUT = 118,
        CLIPPING_ON = 119,
        CLIPPING_MODE = 120,
        CLIPPING_U = 121,
        CLIPPING_V = 122,
        CLIPPING_WIDTH = 123,
        CLIPPING_HEIGHT = 124,
        GAMMA = 125,
    };
    /// Values of ENVIRO_MAPPING.
    enum EnviroMapping : int { SPHERICAL = 0, SCREEN = 1 };
};

/// The solid colour map (VelmixColor).
struct ColorTexParams {
    enum Param : Host::ParamID {
        METHOD = 50,
        TEMPERATURE = 51,
        COLOR = 52,
        ALPHA = 56,
        MULTIPLIER = 57,
        COLOR_HDR = 58,
        HEX_COLOR = 59,
        INPUT_IS_LINEAR = 60,
    };
    /// Values of METHOD.
    enum Method : int { SOLID = 0, HDR = 1, KELVIN = 2, HEX = 3 };
};

/// The data map (VelmixData).
struct DataTexParams {
    enum Param : Host::ParamID { MODE = 100 };
    enum Mode : int {
        PRIMITIVE_TYPE = 0,
        MATERIAL_TYPE = 1,
        BSDF_TYPE = 2,
        MATERIAL_ID = 3,
        PRIMITIVE_ID = 4,
        INSTANCE_ID = 5,
        DUVW = 6,
        ABS_DUVW = 7,
        PIXEL_WORLD_RATIO = 8,
        WIRE_COLOR = 9,
        WORLD_POSITION = 10,
        SHADING_NORMAL = 11,
        GEOMETRY_NORMAL = 12,
        DOT_PRODUCT = 13,
        Z_DEPTH = 14,
        BACKSIDE_HIT = 15,
        TANGENT = 16,
    };
};

/// The front/back map (VelmixFrontBack).
struct FrontBackTexParams {
    enum Param : Host::ParamID {
        FRONT_TEXMAP_ON = 100,
        BACK_TEXMAP_ON = 101,
        FRONT_TEXMAP = 102,
        BACK_TEXMAP = 103,
        FRONT_COLOR = 104,
        BACK_COLOR = 105,
    };
};

/// The mix map (VelmixMix).
struct MixTexParams {
    enum Param : Host::ParamID {
        OPERATION = 200,
        AMOUNT = 201,
        MULTIPLIER_TOP = 202,
        MULTIPLIER_BOTTOM = 203,
        OFFSET_TOP = 204,
        OFFSET_BOTTOM = 205,
        TEXMAP_TOP = 206,
        TEXMAP_BOTTOM = 207,
        COLOR_TOP = 208,
        COLOR_BOTTOM = 209,
        TEXMAP_MIX = 210,
        TEXMAP_MIX_ON = 211,
        TEXMAP_TOP_ON = 212,
        TEXMAP_BOTTOM_ON = 213,
    };
    enum Operation : int {
        ADD = 0,
        SUBTRACT,
        MULTIPLY,
        DIVIDE,
        MINIMUM,
        MAXIMUM,
        MIX,
        GAMMA,
        DIFFERENCE,
        SCREEN,
        OVERLAY,
        COLOR_DODGE,
        COLOR_BURN,
        LINEAR_BURN,
        OPERATION_COUNT,
    };
};

/// The multi-map (VelmixMultiMap).
struct MultiMapTexParams {
    enum Param : Host::ParamID {
        MODE = 700,
        ITEMS = 701,
        TEXMAPS = 702,
        COLORS = 703,
        MIX_AMOUNT = 704,
        SEED = 705,
        HUE_RANDOM = 706,
    };
    enum Mode : int {
        PRIMITIVE = 0,
        MATERIAL = 1,
        INSTANCE = 2,
        MATERIAL_ID = 3,
        MATERIAL_GBUFFER_ID = 4,
        OBJECT_GBUFFER_ID = 5,
    };
};

/// The normal map (VelmixNormal).
struct NormalTexParams {
    enum Param : Host::ParamID {
        NORMAL_MAP = 500,
        MULTIPLIER = 501,
        ADD_GAMMA = 502,
        FLIP_RED = 503,
        FLIP_GREEN = 504,
        SWAP_RED_GREEN = 505,
        GAMMA_WARNING = 506,
        ADDITIONAL_BUMP = 507,
        ADDITIONAL_BUMP_STRENGTH = 508,
        ADDITIONAL_BUMP_ON = 509,
    };
};

/// The output map (VelmixOutput).
struct OutputTexParams {
    enum Param : Host::ParamID { INPUT_TEXMAP = 100, AFFECTED_BY_COLOR_MAPPING = 101 };
};

/// The ray-switch map (VelmixRaySwitch).
struct RaySwitchTexParams {
    /// Ray kinds, as the core numbers its ray types.
    enum RayKind : int { GI = 0, REFLECT = 1, REFRACT = 2, DIRECT = 3, KIND_COUNT = 4 };
    /// Ray kind i's colour is COLOR + i, its map TEXMAP + i.
    enum Param : Host::ParamID { COLOR = 100, TEXMAP = 110 };
    static constexpr Host::ParamID colorParam(int kind) { return Host::ParamID(COLOR + kind); }
    static constexpr Host::ParamID mapParam(int kind) { return Host::ParamID(TEXMAP + kind); }
};

/// The round-edges map (VelmixRoundEdges).
struct RoundEdgesTexParams {
    enum Param : Host::ParamID {
        RADIUS = 600,
        SAMPLES = 601,
        MAP_RADIUS = 602,
        MAP_ON_RADIUS = 603,
        MAP_ADDITIONAL_BUMP = 604,
        MAP_ON_ADDITIONAL = 605,
        MAP_STRENGTH_ADDITIONAL = 606,
        EXCLUDE_MODE = 607,
        EXCLUDE_LIST = 608,
        INCLUDE_MOD = 609,
    };
    /// Values of EXCLUDE_MODE.
    enum ExcludeMode : int { NO_EXCLUDES = 0, SAME_OBJECT_ONLY = 1, USE_LIST = 2 };
};

/// The wire map (VelmixWire).
struct WireTexParams {
    enum Param : Host::ParamID {
        BASE_COLOR = 1,
        EDGE_COLOR = 2,
        VERTEX_COLOR = 3,
        WIDTH_MODE = 4,
        ALL_EDGES = 5,
        VERTICES_ON = 6,
        EDGE_WIDTH_PIXELS = 7,
        EDGE_WIDTH_WORLD = 8,
        VERTEX_WIDTH_PIXELS = 9,
        VERTEX_WIDTH_WORLD = 10,
        EDGES_ON = 11,
        BASE_MAP = 12,
        BASE_MAP_ON = 13,
    };
};

} // namespace Velmix::Contract
