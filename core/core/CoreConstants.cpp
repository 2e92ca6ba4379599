/*
 * Defines the constants the rest of the core links against, plus the one lock shared by
 * distributed rendering. The strings, denoiser parameters and computed tables are namespace-scope
 * objects initialised in the order written, before any of them can be used by ordinary code.
 * Start-up code in another source file must not read them, because the order of initialisation
 * between files is unspecified. The preview tables depend on each other by row number and by
 * value, so a change to the positions has to be carried into the light centres, normals and
 * texture coordinates.
 */
#include "core/core/CoreConstants.h"

#include "base/geometry/ColorSpaces.h"

#include <cmath>

namespace Velmix {

// A const at namespace scope is private to its file unless it was first declared extern. Including
// the header above provides that declaration, so a constant added here without one there would
// fail to link elsewhere.
const String DR_MESSAGE_ELEMENT = u"VelmixDrMessage";
const String DR_COMMAND_ELEMENT = u"VelmixDrCommand";
const String DR_COMMAND_CHILD = u"Command";
const String DR_END_RENDER = u"EndRender";
const String DR_DUMP_EXR = u"DumpExr";
const String DR_DISCOVERY_ELEMENT = u"VelmixDrDiscovery";
const String DR_LOCAL_ELEMENT = u"VelmixDrLocal";
const String DR_REMOTE_ELEMENT = u"VelmixDrRemote";

// invSigma2 is 1 / sigma^2 for sigma 0.6, 0.1 and 0.3.
const NlmFeatureParams NLM_FEATURE_VISIBLE_NORMALS{Float4(2.7777777f), Float4(0.002f), Float4(1.f), u"visibleNormals",
                                                   true};
const NlmFeatureParams NLM_FEATURE_VISIBLE_DIFFUSE{Float4(100.f), Float4(0.0001f), Float4(1.f), u"visibleDiffuse",
                                                   true};
const NlmFeatureParams NLM_FEATURE_HYBRID{Float4(11.111111f), Float4(0.002f), Float4(1.f), u"hybrid", true};

// Lane 3 is zero, so multiplying by this vector clears that lane.
const Float4 NLM_LANE_FACTORS(0.4f, 0.7f, 1.5f, 0.f);
const Float4 NLM_ONES(1.f, 1.f, 1.f, 1.f);
// Indexed by level minus one: level 1 takes 100, level 2 takes 1.
const float NLM_LEVEL_VALUES[2] = {100.f, 1.f};
const float NLM_PROGRESS_A[4] = {0.01f, 0.05f, 0.01f, 0.05f};
const float NLM_PROGRESS_B[4] = {0.01f, 0.06f, 0.09f, 0.66f};

// The lambda runs once, during initialisation, which lets the finished table be const although a
// loop fills it.
const StaticArray<float, 256> GAMMA22_TABLE = [] {
    StaticArray<float, 256> table;
    for (int i = 0; i < 256; ++i) {
        // The power is taken in double and rounded once to float. Both ends are exact, 0 for entry
        // 0 and 1 for entry 255; entry 128 is (128 / 255)^2.2, about 0.2195.
        table[i] = float(std::pow(double(i) / 255.0, 2.2));
    }
    return table;
}();

// 16.118095 is |ln 10^-7|: the curve POWER_CURVE_SCALE * |ln x|^3.2 reaches 10^7 at x = 10^-7.
const float POWER_CURVE_SCALE = 1e7f / std::pow(16.118095f, 3.2f);

// The header states the row count itself, so that users of the table need not include
// ColorSpaces.h. This check ties the two counts together: 360 nm to 830 nm in steps of 5 nm is 470
// / 5 + 1 = 95 rows.
static_assert(CIE_CMF_ROWS == Detail::CIE_1931_ROWS);
// Binds to the existing table without copying it. Row i stands for 360 + 5i nm, so 555 nm is row
// 39.
const Float4 (&CIE_CMF_TABLE)[CIE_CMF_ROWS] = Detail::CIE_1931_2DEG;

// 3 axis, 6 edge and 4 corner directions. The first non-zero component of each is +1, so no entry
// is the negation of another. Lengths are 1, sqrt(2) and sqrt(3).
const Float4 NEIGHBOUR_DIRECTIONS[13] = {
    Float4(1, 0, 0, 0),  Float4(0, 1, 0, 0),  Float4(0, 0, 1, 0),   Float4(0, 1, 1, 0),  Float4(1, 0, 1, 0),
    Float4(1, 0, -1, 0), Float4(0, 1, -1, 0), Float4(1, 1, 0, 0),   Float4(1, -1, 0, 0), Float4(1, 1, 1, 0),
    Float4(1, 1, -1, 0), Float4(1, -1, 1, 0), Float4(1, -1, -1, 0),
};

// Each centre is the mean of its quad's four corners in PREVIEW_POSITIONS: A of rows 19-22, B of
// rows 23-26. For B, y is (0 + 1000 + 0 + 1000) / 4 = 500. Moving a quad means changing its centre
// too.
const Float4 PREVIEW_LIGHT_CENTER_A(-1000.f, -1000.f, 1500.f, 0.f);
const Float4 PREVIEW_LIGHT_CENTER_B(1500.f, 500.f, 500.f, 0.f);

// clang-format off
// A floor that bends up into a back wall (rows 0-18 at x = -2000, rows 27-45 at x = 2000); rows
// 2-17 are the curve y = 1000 + 1000 (2t - t^2), z = 1000 t^2, t = k / 16, rounded to six digits.
// Rows 19-22 and 23-26 are the two light quads.
const Float4 PREVIEW_POSITIONS[46] = {
    {-2000.f, -2000.f, 0.f, 0.f}, {-2000.f, 1000.f, 0.f, 0.f}, {-2000.f, 1121.09f, 3.90625f, 0.f},
    {-2000.f, 1234.38f, 15.625f, 0.f}, {-2000.f, 1339.84f, 35.1563f, 0.f}, {-2000.f, 1437.5f, 62.5f, 0.f},
    {-2000.f, 1527.34f, 97.6563f, 0.f}, {-2000.f, 1609.38f, 140.625f, 0.f}, {-2000.f, 1683.59f, 191.406f, 0.f},
    {-2000.f, 1750.f, 250.f, 0.f}, {-2000.f, 1808.59f, 316.406f, 0.f}, {-2000.f, 1859.38f, 390.625f, 0.f},
    {-2000.f, 1902.34f, 472.656f, 0.f}, {-2000.f, 1937.5f, 562.5f, 0.f}, {-2000.f, 1964.84f, 660.156f, 0.f},
    {-2000.f, 1984.38f, 765.625f, 0.f}, {-2000.f, 1996.09f, 878.906f, 0.f}, {-2000.f, 2000.f, 1000.f, 0.f},
    {-2000.f, 2000.f, 2121.35f, 0.f},
    {-1905.33f, -844.67f, 969.67f, 0.f}, {-1155.33f, -94.67f, 2030.33f, 0.f}, {-844.67f, -1905.33f, 969.67f, 0.f},
    {-94.6698f, -1155.33f, 2030.33f, 0.f},
    {1500.f, 0.f, 0.f, 0.f}, {1500.f, 1000.f, 0.f, 0.f}, {1500.f, 0.f, 1000.f, 0.f}, {1500.f, 1000.f, 1000.f, 0.f},
    {2000.f, -2000.f, 0.f, 0.f}, {2000.f, 1000.f, 0.f, 0.f}, {2000.f, 1121.09f, 3.90625f, 0.f},
    {2000.f, 1234.38f, 15.625f, 0.f}, {2000.f, 1339.84f, 35.1563f, 0.f}, {2000.f, 1437.5f, 62.5f, 0.f},
    {2000.f, 1527.34f, 97.6563f, 0.f}, {2000.f, 1609.38f, 140.625f, 0.f}, {2000.f, 1683.59f, 191.406f, 0.f},
    {2000.f, 1750.f, 250.f, 0.f}, {2000.f, 1808.59f, 316.406f, 0.f}, {2000.f, 1859.38f, 390.625f, 0.f},
    {2000.f, 1902.34f, 472.656f, 0.f}, {2000.f, 1937.5f, 562.5f, 0.f}, {2000.f, 1964.84f, 660.156f, 0.f},
    {2000.f, 1984.38f, 765.625f, 0.f}, {2000.f, 1996.09f, 878.906f, 0.f}, {2000.f, 2000.f, 1000.f, 0.f},
    {2000.f, 2000.f, 2121.35f, 0.f},
};

// Row 0 is perpendicular to the light quad at x = 1500, and row 34 to the tilted one. Row 1 is the
// back wall's normal and row 33 the floor's. Rows 2-32 follow the bend from wall to floor, the
// reverse of the order of the positions. Many rows repeat; removing a repeat would shift every
// later row number.
const Float4 PREVIEW_NORMALS[35] = {
    {-1.f, 0.f, 0.000000194707f, 0.f}, {0.f, -1.f, 0.f, 0.f},
    {0.f, -0.99987f, 0.0161227f, 0.f}, {0.f, -0.99987f, 0.0161227f, 0.f},
    {0.f, -0.997712f, 0.0676126f, 0.f}, {0.f, -0.997712f, 0.0676126f, 0.f},
    {0.f, -0.989779f, 0.142608f, 0.f}, {0.f, -0.989779f, 0.142608f, 0.f},
    {0.f, -0.974107f, 0.226088f, 0.f}, {0.f, -0.974107f, 0.226088f, 0.f},
    {0.f, -0.948288f, 0.317411f, 0.f}, {0.f, -0.948288f, 0.317411f, 0.f},
    {0.f, -0.909901f, 0.414825f, 0.f}, {0.f, -0.909901f, 0.414825f, 0.f},
    {0.f, -0.857049f, 0.515235f, 0.f}, {0.f, -0.857049f, 0.515235f, 0.f},
    {0.f, -0.789063f, 0.614313f, 0.f},
    {0.f, -0.707107f, 0.707107f, 0.f}, {0.f, -0.707107f, 0.707107f, 0.f},
    {0.f, -0.614313f, 0.789063f, 0.f}, {0.f, -0.614313f, 0.789063f, 0.f},
    {0.f, -0.515235f, 0.857049f, 0.f}, {0.f, -0.515235f, 0.857049f, 0.f},
    {0.f, -0.414825f, 0.909901f, 0.f}, {0.f, -0.414825f, 0.909901f, 0.f},
    {0.f, -0.317411f, 0.948288f, 0.f},
    {0.f, -0.226088f, 0.974107f, 0.f}, {0.f, -0.226088f, 0.974107f, 0.f},
    {0.f, -0.142608f, 0.989779f, 0.f}, {0.f, -0.142608f, 0.989779f, 0.f},
    {0.f, -0.0676126f, 0.997712f, 0.f}, {0.f, -0.0676126f, 0.997712f, 0.f},
    {0.f, -0.0161227f, 0.99987f, 0.f},
    {0.f, 0.f, 1.f, 0.f}, {0.5f, 0.5f, -0.707107f, 0.f},
};

// Rows 0-8 and 19 are (x / 500 + 0.5, y / 500 + 0.5, z / 500 - 1.62135) of positions 0-9. Rows
// 9-18 hold positions 9-18 with the last two coordinates swapped, so the steep part is mapped by
// height. Position 9 (y 1750, z 250) is the seam and appears both ways: row 19 has 4 and -1.12135,
// row 9 has -1.12135 and 4. Rows 24-43 repeat this for x = 2000 in another row order, and rows
// 20-23 are a unit square.
const Float4 PREVIEW_UVWS[44] = {
    {-3.5f, -3.5f, -1.62135f, 0.f}, {-3.5f, 2.5f, -1.62135f, 0.f}, {-3.5f, 2.74219f, -1.61354f, 0.f},
    {-3.5f, 2.96875f, -1.5901f, 0.f}, {-3.5f, 3.17969f, -1.55104f, 0.f}, {-3.5f, 3.375f, -1.49635f, 0.f},
    {-3.5f, 3.55469f, -1.42604f, 0.f}, {-3.5f, 3.71875f, -1.3401f, 0.f}, {-3.5f, 3.86719f, -1.23854f, 0.f},
    {-3.5f, -1.12135f, 4.f, 0.f}, {-3.5f, -0.988537f, 4.11719f, 0.f}, {-3.5f, -0.840099f, 4.21875f, 0.f},
    {-3.5f, -0.676037f, 4.30469f, 0.f}, {-3.5f, -0.496349f, 4.375f, 0.f}, {-3.5f, -0.301037f, 4.42969f, 0.f},
    {-3.5f, -0.0900993f, 4.46875f, 0.f}, {-3.5f, 0.136463f, 4.49219f, 0.f}, {-3.5f, 0.378651f, 4.5f, 0.f},
    {-3.5f, 2.62135f, 4.5f, 0.f}, {-3.5f, 4.f, -1.12135f, 0.f},
    {0.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {1.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 0.f},
    {4.5f, -3.5f, -1.62135f, 0.f}, {4.5f, 2.5f, -1.62135f, 0.f}, {4.5f, 2.74219f, -1.61354f, 0.f},
    {4.5f, 2.96875f, -1.5901f, 0.f}, {4.5f, 3.17969f, -1.55104f, 0.f}, {4.5f, 3.375f, -1.49635f, 0.f},
    {4.5f, -1.12135f, 4.f, 0.f}, {4.5f, -0.988537f, 4.11719f, 0.f}, {4.5f, -0.840099f, 4.21875f, 0.f},
    {4.5f, -0.676037f, 4.30469f, 0.f}, {4.5f, -0.496349f, 4.375f, 0.f}, {4.5f, -0.301037f, 4.42969f, 0.f},
    {4.5f, -0.0900993f, 4.46875f, 0.f}, {4.5f, 0.136463f, 4.49219f, 0.f}, {4.5f, 0.378651f, 4.5f, 0.f},
    {4.5f, 2.62135f, 4.5f, 0.f}, {4.5f, 3.55469f, -1.42604f, 0.f}, {4.5f, 3.71875f, -1.3401f, 0.f},
    {4.5f, 3.86719f, -1.23854f, 0.f}, {4.5f, 4.f, -1.12135f, 0.f},
};
// clang-format on

const FilePath ASSETS_FOLDER(u"assets/");
const FilePath GEOMETRY_FOLDER(u"geometry/");

// The function-local static is built on the first call, which the language makes thread-safe, and
// each later call returns the same mutex. Being recursive, it can be locked again by the thread
// that already holds it; each lock needs its own unlock before another thread can enter.
std::recursive_mutex& drLock() {
    static std::recursive_mutex lock;
    return lock;
}

} // namespace Velmix
