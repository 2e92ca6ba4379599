/*
 * Implements texture coordinates, output adjustment and two textures, bitmap and checker, with
 * their settings in parameter blocks. A coordinate generator turns the shading context into
 * coordinates; the texture looks up a colour there, and the bitmap then passes it through its
 * output generator. Textures hold the block as reference 0, the coordinate generator as 1 and, for
 * the bitmap, the output generator as 2; construction, access and cloning all depend on that
 * numbering. The bitmap's evaluation does not load anything, so Update, LoadMapFiles or GetBitmap
 * has to run before shading. As with the materials, classDesc() sets up each descriptor and block
 * layout on first use.
 */
#include "host/materials/TextureMaps.h"

#include "base/geometry/MathConstants.h"
#include "base/io/FilePath.h"
#include "base/io/FileSystem.h"
#include "host/app/Interface.h"
#include "host/materials/ShadeContext.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/scene/AssetResolution.h"
#include "host/ui/Dialogs.h"
#include "host/ui/ParamMap2.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix::Host {

namespace {

using Math::PI;

// The ids count up from the first one, so inserting a name in the middle renumbers those after it.
enum UVParam : ParamID {
    UV_CHANNEL = 1, UV_U_OFFSET, UV_V_OFFSET, UV_U_TILING, UV_V_TILING, UV_W_ANGLE, UV_BLUR, UV_SLOT_TYPE,
    UV_COORD_MAPPING, UV_TILING_FLAGS, UV_REAL_WORLD
};
enum XYZParam : ParamID { XYZ_SYSTEM = 1, XYZ_CHANNEL, XYZ_OFFSET, XYZ_TILING, XYZ_BLUR };
enum TexoutParam : ParamID {
    OUT_AMOUNT = 1, OUT_RGB_LEVEL, OUT_RGB_OFFSET, OUT_INVERT, OUT_CLAMP, OUT_ALPHA_RGB, OUT_BUMP, OUT_COLOR_MAP
};
enum BitmapParam : ParamID { BM_FILE = 1, BM_ALPHA_SOURCE, BM_MONO_OUTPUT, BM_RGB_OUTPUT, BM_FILTERING };

// Brings a coordinate into 0 to 1 for one axis. Mirror is tested first and so wins when both
// switches are on; with neither, the edge value is held.
float wrapCoordinate(float x, bool wrap, bool mirror) {
    if (mirror) {
        // Reduces x to a period of two tiles, then folds the second one back. For 1.25 the period
        // is 1.25 and the result 0.75; for -0.25 it is 1.75 and the result 0.25.
        const float period = x - 2.f * std::floor(x * 0.5f);
        return period <= 1.f ? period : 2.f - period;
    }
    if (wrap) {
        // floor rounds downwards, so negative values wrap the right way: -0.25 becomes 0.75, where
        // cutting off the fraction would leave it negative.
        return x - std::floor(x);
    }
    return std::clamp(x, 0.f, 1.f);
}

// The plain mean of the three colours, with alpha ignored: (0.9, 0.3, 0) gives 0.4.
float intensity(const AColor& c) { return (c.r + c.g + c.b) / 3.f; }

/// The tile and mirror switches of the coordinates rollout and the flag each stands for.
struct TilingSwitch {
    int control;
    int flag;
};
// Both loops of the dialog procedure run over this table, so a further switch needs a row here and
// a checkbox in the template.
constexpr TilingSwitch TILING_SWITCHES[] = {
    {StdUVGen::IDC_U_TILE, U_WRAP},
    {StdUVGen::IDC_V_TILE, V_WRAP},
    {StdUVGen::IDC_U_MIRROR, U_MIRROR},
    {StdUVGen::IDC_V_MIRROR, V_MIRROR},
};

/// The switches share one parameter (the tiling flags): the procedure shows and writes its bits.
class CoordinatesDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND window, UINT message, WPARAM wParam, LPARAM) override {
        IParamBlock2* block = map->GetParamBlock();
        if (!block) {
            return 0;
        }
        // Read afresh for each message, so a click changes one bit of the current value and keeps
        // the others.
        const int flags = block->GetInt(UV_TILING_FLAGS, t);
        // Returning 0 leaves the message to the normal handling; the boxes are only brought in
        // line with the flags. Doing it on painting too picks up changes made elsewhere.
        if (message == WM_INITDIALOG || message == WM_PAINT) {
            for (const TilingSwitch& s : TILING_SWITCHES) {
                CheckDlgButton(window, s.control, (flags & s.flag) != 0 ? BST_CHECKED : BST_UNCHECKED);
            }
            return 0;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            for (const TilingSwitch& s : TILING_SWITCHES) {
                if (LOWORD(wParam) == s.control) {
                    // The boxes are BS_AUTOCHECKBOX, which Windows has already toggled when
                    // BN_CLICKED arrives, so this is the new state.
                    const bool on = IsDlgButtonChecked(window, s.control) == BST_CHECKED;
                    // Sets or clears just this switch's bit. With U_WRAP and V_WRAP set, unticking
                    // the V tile box leaves U_WRAP.
                    block->SetValue(UV_TILING_FLAGS, 0, on ? flags | s.flag : flags & ~s.flag);
                    return 1;
                }
            }
        }
        return 0;
    }
    // Empty because the only instance is the static object below, which must not be deleted.
    void DeleteThis() override {}
};

// Holds no state, so one object can serve every open coordinates rollout. The rollout stores its
// address.
CoordinatesDlgProc g_coordinatesProc;

// Lays out the rollout that StdUVGen::classDesc() refers to. The numeric fields are bound to
// parameters by id, while the four tile and mirror boxes are served by CoordinatesDlgProc.
void registerCoordinatesTemplate() {
    using C = StdUVGen;
    DialogTemplate t;
    t.id = C::TEMPLATE_COORDS;
    t.width = 220;
    t.height = 72;
    t.title = u"Coordinates";
    auto& c = t.controls;
    // Places an edit field 32 units wide and its spinner one unit to the right of it.
    const auto spinnerAt = [&](int x, int y, int edit, int spin) {
        c.push_back(MakeDialogControl(edit, CUSTEDITWINDOWCLASS, u"", x, y, 32, 10));
        c.push_back(MakeDialogControl(spin, SPINNERWINDOWCLASS, u"", x + 33, y, 8, 10));
    };
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Offset", 40, 2, 40, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Tiling", 84, 2, 40, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Mirror Tile", 128, 2, 50, 10));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"U:", 4, 15, 30, 10));
    spinnerAt(40, 14, C::IDC_U_OFFSET_EDIT, C::IDC_U_OFFSET_SPIN);
    spinnerAt(84, 14, C::IDC_U_TILING_EDIT, C::IDC_U_TILING_SPIN);
    c.push_back(MakeDialogControl(C::IDC_U_MIRROR, WC_BUTTON, u"", 134, 14, 10, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(C::IDC_U_TILE, WC_BUTTON, u"", 158, 14, 10, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"V:", 4, 28, 30, 10));
    spinnerAt(40, 27, C::IDC_V_OFFSET_EDIT, C::IDC_V_OFFSET_SPIN);
    spinnerAt(84, 27, C::IDC_V_TILING_EDIT, C::IDC_V_TILING_SPIN);
    c.push_back(MakeDialogControl(C::IDC_V_MIRROR, WC_BUTTON, u"", 134, 27, 10, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(C::IDC_V_TILE, WC_BUTTON, u"", 158, 27, 10, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(0, WC_STATIC, u"W angle:", 4, 42, 34, 10));
    spinnerAt(40, 41, C::IDC_ANGLE_EDIT, C::IDC_ANGLE_SPIN);
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Blur:", 90, 42, 24, 10));
    spinnerAt(116, 41, C::IDC_BLUR_EDIT, C::IDC_BLUR_SPIN);
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Map channel:", 4, 56, 50, 10));
    spinnerAt(56, 55, C::IDC_CHANNEL_EDIT, C::IDC_CHANNEL_SPIN);
    RegisterDialogTemplate(nullptr, t);
}

// Builds a float parameter with its edit field and spinner. The limits go into the float members
// of the range, so an integer parameter has to be set up by hand, as the map channel is.
ParamDef uvSpinner(ParamID id, const MCHAR* name, int type, float def, float low, float high, int edit, int spin,
                   int flags) {
    ParamDef d = MakeParam(id, name, type, FloatValue(def), flags);
    d.ctrlType = TYPE_SPINNER;
    d.ctrlIds = {edit, spin};
    d.hasRange = true;
    d.range_low.f = low;
    d.range_high.f = high;
    return d;
}

} // namespace

// MapSampler --------------------------------------------------------------------------------

MapSampler::~MapSampler() = default;

// The mono versions evaluate the colour and average it, so a sampler that supplies only the colour
// functions still works in mono evaluation.
float MapSampler::SampleMono(ShadeContext& sc, float u, float v) { return intensity(Sample(sc, u, v)); }

float MapSampler::SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv) {
    return intensity(SampleFilter(sc, u, v, du, dv));
}

// StdUVGen ----------------------------------------------------------------------------------

ClassDesc2& StdUVGen::classDesc() {
    using C = StdUVGen;
    static SimpleClassDesc<StdUVGen> desc(u"StandardUVGen", UVGEN_CLASS_ID, STDUV_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        // Has to come before the rollout that names this template.
        registerCoordinatesTemplate();
        auto b = std::make_unique<ParamBlockDesc2>(0, u"coords", u"Coordinates", &desc,
                                                   P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0);
        b->AddRollout(ParamRollout{0, C::TEMPLATE_COORDS, u"Coordinates", 0, 0, &g_coordinatesProc});
        ParamDef channel = MakeParam(UV_CHANNEL, u"mapChannel", TYPE_INT, IntValue(1));
        channel.ctrlType = TYPE_SPINNER;
        channel.editType = EDITTYPE_INT;
        channel.ctrlIds = {C::IDC_CHANNEL_EDIT, C::IDC_CHANNEL_SPIN};
        channel.hasRange = true;
        // An integer parameter, so its limits go into the integer members, not the float ones that
        // uvSpinner fills.
        channel.range_low.i = 1;
        channel.range_high.i = 99;
        b->AddParam(channel);
        // Practically unlimited. Negative tiling is allowed and flips the image, which is why
        // GetUV takes absolute values for the filter widths.
        constexpr float BIG = 1e6f;
        b->AddParam(uvSpinner(UV_U_OFFSET, u"U_Offset", TYPE_FLOAT, 0.f, -BIG, BIG, C::IDC_U_OFFSET_EDIT,
                              C::IDC_U_OFFSET_SPIN, P_ANIMATABLE));
        b->AddParam(uvSpinner(UV_V_OFFSET, u"V_Offset", TYPE_FLOAT, 0.f, -BIG, BIG, C::IDC_V_OFFSET_EDIT,
                              C::IDC_V_OFFSET_SPIN, P_ANIMATABLE));
        b->AddParam(uvSpinner(UV_U_TILING, u"U_Tiling", TYPE_FLOAT, 1.f, -BIG, BIG, C::IDC_U_TILING_EDIT,
                              C::IDC_U_TILING_SPIN, P_ANIMATABLE));
        b->AddParam(uvSpinner(UV_V_TILING, u"V_Tiling", TYPE_FLOAT, 1.f, -BIG, BIG, C::IDC_V_TILING_EDIT,
                              C::IDC_V_TILING_SPIN, P_ANIMATABLE));
        ParamDef angle = uvSpinner(UV_W_ANGLE, u"W_Angle", TYPE_ANGLE, 0.f, -BIG, BIG, C::IDC_ANGLE_EDIT,
                                   C::IDC_ANGLE_SPIN, P_ANIMATABLE);
        // Only sets how the angle is shown and typed; GetUV hands the stored value to cos and sin,
        // so it is in radians.
        angle.dim = stdAngleDim;
        b->AddParam(angle);
        // The lower limit keeps blur above 0 in the dialog. samplePoint multiplies the filter
        // widths by it.
        b->AddParam(uvSpinner(UV_BLUR, u"blur", TYPE_FLOAT, 1.f, 0.01f, 100.f, C::IDC_BLUR_EDIT, C::IDC_BLUR_SPIN, 0));
        b->AddParam(MakeParam(UV_SLOT_TYPE, u"slotType", TYPE_INT, IntValue(MAPSLOT_TEXTURE)));
        b->AddParam(MakeParam(UV_COORD_MAPPING, u"coordMapping", TYPE_INT, IntValue(UVMAP_EXPLICIT)));
        // Has no control ids: four checkboxes share this one value, and the dialog procedure
        // handles them. By default the image repeats on both axes.
        b->AddParam(MakeParam(UV_TILING_FLAGS, u"tiling", TYPE_INT, IntValue(U_WRAP | V_WRAP)));
        b->AddParam(MakeParam(UV_REAL_WORLD, u"realWorldScale", TYPE_BOOL, IntValue(0)));
        return b;
    }();
    (void)block;
    return desc;
}

StdUVGen::StdUVGen() { classDesc().MakeAutoParamBlocks(this); }

// Falls back to channel 1, the parameter's default, when there is no block. The accessors after it
// expect one.
int StdUVGen::GetMapChannel() { return pblock ? pblock->GetInt(UV_CHANNEL) : 1; }
void StdUVGen::SetMapChannel(int channel) { pblock->SetValue(UV_CHANNEL, 0, channel); }
float StdUVGen::GetUOffs(TimeValue t) { return pblock->GetFloat(UV_U_OFFSET, t); }
float StdUVGen::GetVOffs(TimeValue t) { return pblock->GetFloat(UV_V_OFFSET, t); }
float StdUVGen::GetUScl(TimeValue t) { return pblock->GetFloat(UV_U_TILING, t); }
float StdUVGen::GetVScl(TimeValue t) { return pblock->GetFloat(UV_V_TILING, t); }
float StdUVGen::GetWAng(TimeValue t) { return pblock->GetFloat(UV_W_ANGLE, t); }
float StdUVGen::GetBlur(TimeValue t) { return pblock->GetFloat(UV_BLUR, t); }
int StdUVGen::GetSlotType() { return pblock->GetInt(UV_SLOT_TYPE); }
void StdUVGen::SetSlotType(int type) { pblock->SetValue(UV_SLOT_TYPE, 0, type); }
int StdUVGen::GetCoordMapping(int) { return pblock->GetInt(UV_COORD_MAPPING); }
void StdUVGen::SetCoordMapping(int mapping) { pblock->SetValue(UV_COORD_MAPPING, 0, mapping); }
int StdUVGen::GetTextureTiling() { return pblock->GetInt(UV_TILING_FLAGS); }
void StdUVGen::SetTextureTiling(int flags) { pblock->SetValue(UV_TILING_FLAGS, 0, flags); }
BOOL StdUVGen::GetUseRealWorldScale() { return pblock->GetInt(UV_REAL_WORLD); }
void StdUVGen::SetUseRealWorldScale(BOOL on) { pblock->SetValue(UV_REAL_WORLD, 0, on ? 1 : 0); }
void StdUVGen::SetBlur(float blur, TimeValue t) { pblock->SetValue(UV_BLUR, t, blur); }

// Writes the whole placement at time 0. The angle is in radians.
void StdUVGen::SetUVTransform(float uOffset, float vOffset, float uTiling, float vTiling, float wAngle) {
    pblock->SetValue(UV_U_OFFSET, 0, uOffset);
    pblock->SetValue(UV_V_OFFSET, 0, vOffset);
    pblock->SetValue(UV_U_TILING, 0, uTiling);
    pblock->SetValue(UV_V_TILING, 0, vTiling);
    pblock->SetValue(UV_W_ANGLE, 0, wAngle);
}

// Treats each axis by its own two flags, so U can mirror while V is held at the edge. GetUV does
// not do this itself: callers that want coordinates inside the tile apply it afterwards.
Point2 StdUVGen::ApplyTiling(Point2 uv) {
    const int flags = GetTextureTiling();
    return Point2(wrapCoordinate(uv.x, flags & U_WRAP, flags & U_MIRROR),
                  wrapCoordinate(uv.y, flags & V_WRAP, flags & V_MIRROR));
}

// Gives coordinates that may lie outside 0 to 1, so that callers can still tell which tile they
// fall in, together with the filter widths.
void StdUVGen::GetUV(ShadeContext& sc, Point2& uv, Point2& duv) {
    const TimeValue t = sc.CurTime();
    Point2 raw;
    // The spherical branch sets no widths, so they stay 0 there; the others overwrite them.
    duv = Point2(0.f, 0.f);
    if (GetSlotType() == MAPSLOT_ENVIRON) {
        if (GetCoordMapping() == UVMAP_SCREEN_ENV) {
            sc.ScreenUV(raw, duv);
        } else {
            // Spherical: longitude and latitude of the world direction (z up).
            const Point3 d = Normalize(sc.VectorTo(sc.V(), REF_WORLD));
            // World direction (0, 1, 0) lands at (0.5, 0.5), and (1, 0, 0) at u = 0.75. The clamp
            // matters because rounding can leave d.z slightly above 1, for which asin gives no
            // number.
            raw = Point2(0.5f + std::atan2(d.x, d.y) / (2.f * PI),
                         0.5f + std::asin(std::clamp(d.z, -1.f, 1.f)) / PI);
        }
    } else {
        const Point3 uvw = sc.UVW(GetMapChannel());
        const Point3 d = sc.DUVW(GetMapChannel());
        raw = Point2(uvw.x, uvw.y);
        duv = Point2(d.x, d.y);
    }
    // Offset, rotation and tiling about the tile's centre.
    const float angle = GetWAng(t);
    // Subtracting the offset moves the image towards positive u. Taking off 0.5 as well puts the
    // tile's centre at the origin, so rotation and tiling leave the centre in place.
    float u = raw.x - 0.5f - GetUOffs(t);
    float v = raw.y - 0.5f - GetVOffs(t);
    if (angle != 0.f) {
        const float c = std::cos(angle), s = std::sin(angle);
        // Kept in a temporary because the next line still needs the old u.
        const float ru = c * u - s * v;
        v = s * u + c * v;
        u = ru;
    }
    // Tiling scales about the centre: with tiling 2 and no offset or angle, 0.75 becomes 0.25 * 2
    // + 0.5 = 1, while 0.5 stays 0.5.
    uv = Point2(u * GetUScl(t) + 0.5f, v * GetVScl(t) + 0.5f);
    // Widths are magnitudes, so only the size of the tiling counts: -2 flips the image but doubles
    // the width just as 2 does.
    duv = Point2(duv.x * std::fabs(GetUScl(t)), duv.y * std::fabs(GetVScl(t)));
}

namespace {

/// Where a sample of the generator falls: the tiled coordinates, their filter widths and the
/// tile the unwrapped coordinates lie in.
struct SamplePoint {
    Point2 uv;
    Point2 duv;
    int tileU;
    int tileV;
};

// Shared by the colour and mono evaluation so that both look at the same place.
SamplePoint samplePoint(StdUVGen& gen, ShadeContext& sc) {
    Point2 uv, duv;
    gen.GetUV(sc, uv, duv);
    const float blur = gen.GetBlur(sc.CurTime());
    // Tile numbers of coordinates that are not finite stay 0.
    const auto tile = [](float x) { return std::isfinite(x) ? int(std::clamp(std::floor(x), -1e9f, 1e9f)) : 0; };
    // The tile numbers come from the coordinates before tiling. With wrapping, 2.3 samples at 0.3
    // in tile 2, and -0.2 samples at 0.8 in tile -1.
    return {gen.ApplyTiling(uv), Point2(duv.x * blur, duv.y * blur), tile(uv.x), tile(uv.y)};
}

} // namespace

// Without a sampler the result is transparent black.
AColor StdUVGen::EvalUVMap(ShadeContext& sc, MapSampler* sampler, BOOL filter) {
    if (!sampler) {
        return AColor(0.f, 0.f, 0.f, 0.f);
    }
    const SamplePoint p = samplePoint(*this, sc);
    // The tile numbers go in before the sample call, so a sampler that varies by tile has those of
    // this point.
    sampler->SetTileNumbers(p.tileU, p.tileV);
    return filter ? sampler->SampleFilter(sc, p.uv.x, p.uv.y, p.duv.x, p.duv.y) : sampler->Sample(sc, p.uv.x, p.uv.y);
}

float StdUVGen::EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, BOOL filter) {
    if (!sampler) {
        return 0.f;
    }
    const SamplePoint p = samplePoint(*this, sc);
    sampler->SetTileNumbers(p.tileU, p.tileV);
    return filter ? sampler->SampleMonoFilter(sc, p.uv.x, p.uv.y, p.duv.x, p.duv.y)
                  : sampler->SampleMono(sc, p.uv.x, p.uv.y);
}

ParamDlg* StdUVGen::CreateParamDlg(HWND editor, IMtlParams* params) {
    return classDesc().CreateParamDlgs(editor, params, this);
}

// The constructor has already made a default block; reference 0 is then replaced by a clone of
// this generator's block.
ReferenceTarget* StdUVGen::Clone(RemapDir& remap) {
    auto* copy = new StdUVGen();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// StdXYZGen ---------------------------------------------------------------------------------

ClassDesc2& StdXYZGen::classDesc() {
    static SimpleClassDesc<StdXYZGen> desc(u"StandardXYZGen", XYZGEN_CLASS_ID, STDXYZ_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"coords", u"Coordinates", &desc,
                                                   P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(XYZ_SYSTEM, u"coordType", TYPE_INT, IntValue(XYZ_OBJECT)));
        b->AddParam(MakeParam(XYZ_CHANNEL, u"mapChannel", TYPE_INT, IntValue(1)));
        b->AddParam(MakeParam(XYZ_OFFSET, u"offset", TYPE_POINT3));
        // The point is given as a colour value with three components: a tiling of 1 on each axis.
        b->AddParam(MakeParam(XYZ_TILING, u"tiling", TYPE_POINT3, ColorValue(1.f, 1.f, 1.f)));
        b->AddParam(MakeParam(XYZ_BLUR, u"blur", TYPE_FLOAT, FloatValue(1.f)));
        return b;
    }();
    (void)block;
    return desc;
}

StdXYZGen::StdXYZGen() { classDesc().MakeAutoParamBlocks(this); }

int StdXYZGen::GetCoordSystem() { return pblock->GetInt(XYZ_SYSTEM); }
void StdXYZGen::SetCoordSystem(int system) { pblock->SetValue(XYZ_SYSTEM, 0, system); }
int StdXYZGen::GetMapChannel() { return pblock->GetInt(XYZ_CHANNEL); }
// axis must be 0, 1 or 2; it indexes the point directly.
float StdXYZGen::GetOffs(int axis, TimeValue t) { return pblock->GetPoint3(XYZ_OFFSET, t)[axis]; }
float StdXYZGen::GetScl(int axis, TimeValue t) { return pblock->GetPoint3(XYZ_TILING, t)[axis]; }
float StdXYZGen::GetBlur(TimeValue t) { return pblock->GetFloat(XYZ_BLUR, t); }

// Picks the source of the 3D coordinates and their widths, then applies offset and tiling.
void StdXYZGen::GetXYZ(ShadeContext& sc, Point3& p, Point3& dp) {
    const TimeValue t = sc.CurTime();
    switch (GetCoordSystem()) {
    case XYZ_MAP_CHANNEL:
        p = sc.UVW(GetMapChannel());
        dp = sc.DUVW(GetMapChannel());
        break;
    // Vertex colours are read as map channel 0.
    case XYZ_VERTEX_COLOR:
        p = sc.UVW(0);
        dp = sc.DUVW(0);
        break;
    case XYZ_WORLD:
        p = sc.PointTo(sc.P(), REF_WORLD);
        dp = sc.DP();
        break;
    // Serves XYZ_OBJECT, the default setting, and any value without a case of its own.
    default:
        p = sc.PointTo(sc.P(), REF_OBJECT);
        dp = sc.DPObj();
        break;
    }
    const Point3 offset = pblock->GetPoint3(XYZ_OFFSET, t);
    const Point3 tiling = pblock->GetPoint3(XYZ_TILING, t);
    // Here the offset is added and tiling scales about the origin, unlike StdUVGen, which
    // subtracts and works about 0.5. With offset 0.5 and tiling 3, a coordinate of 2 becomes 7.5.
    p = Point3((p.x + offset.x) * tiling.x, (p.y + offset.y) * tiling.y, (p.z + offset.z) * tiling.z);
    // The offset does not affect widths, and the sign of the tiling is dropped.
    dp = Point3(dp.x * std::fabs(tiling.x), dp.y * std::fabs(tiling.y), dp.z * std::fabs(tiling.z));
}

ReferenceTarget* StdXYZGen::Clone(RemapDir& remap) {
    auto* copy = new StdXYZGen();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// StdTexoutGen ------------------------------------------------------------------------------

ClassDesc2& StdTexoutGen::classDesc() {
    static SimpleClassDesc<StdTexoutGen> desc(u"StandardTextureOutput", TEXOUTPUT_CLASS_ID, STDTEXOUT_CID);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"output", u"Output", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(OUT_AMOUNT, u"output_amount", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE));
        b->AddParam(MakeParam(OUT_RGB_LEVEL, u"rgb_level", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE));
        b->AddParam(MakeParam(OUT_RGB_OFFSET, u"rgb_offset", TYPE_FLOAT, FloatValue(0.f), P_ANIMATABLE));
        b->AddParam(MakeParam(OUT_INVERT, u"invert", TYPE_BOOL, IntValue(0)));
        b->AddParam(MakeParam(OUT_CLAMP, u"clamp", TYPE_BOOL, IntValue(0)));
        b->AddParam(MakeParam(OUT_ALPHA_RGB, u"alphaFromRGB", TYPE_BOOL, IntValue(0)));
        b->AddParam(MakeParam(OUT_BUMP, u"bump_amount", TYPE_FLOAT, FloatValue(1.f), P_ANIMATABLE));
        b->AddParam(MakeParam(OUT_COLOR_MAP, u"useColorMap", TYPE_BOOL, IntValue(0)));
        return b;
    }();
    (void)block;
    return desc;
}

StdTexoutGen::StdTexoutGen() { classDesc().MakeAutoParamBlocks(this); }

float StdTexoutGen::GetOutputLevel(TimeValue t) { return pblock->GetFloat(OUT_AMOUNT, t); }
float StdTexoutGen::GetRGBAmt(TimeValue t) { return pblock->GetFloat(OUT_RGB_LEVEL, t); }
float StdTexoutGen::GetRGBOff(TimeValue t) { return pblock->GetFloat(OUT_RGB_OFFSET, t); }
float StdTexoutGen::GetBumpAmt(TimeValue t) { return pblock->GetFloat(OUT_BUMP, t); }
BOOL StdTexoutGen::GetInvert() { return pblock->GetInt(OUT_INVERT); }
BOOL StdTexoutGen::GetClamp() { return pblock->GetInt(OUT_CLAMP); }
void StdTexoutGen::SetOutputLevel(TimeValue t, float v) { pblock->SetValue(OUT_AMOUNT, t, v); }
void StdTexoutGen::SetRGBAmt(TimeValue t, float v) { pblock->SetValue(OUT_RGB_LEVEL, t, v); }
void StdTexoutGen::SetRGBOff(TimeValue t, float v) { pblock->SetValue(OUT_RGB_OFFSET, t, v); }
void StdTexoutGen::SetBumpAmt(TimeValue t, float v) { pblock->SetValue(OUT_BUMP, t, v); }
void StdTexoutGen::SetInvert(BOOL on) { pblock->SetValue(OUT_INVERT, 0, on ? 1 : 0); }
void StdTexoutGen::SetClamp(BOOL on) { pblock->SetValue(OUT_CLAMP, 0, on ? 1 : 0); }

// Returns 1 when at least one of the flags asked for is set, so query a single flag to learn its
// state. Other bits in the mask are ignored.
BOOL StdTexoutGen::GetFlag(int mask) {
    return ((mask & TEXOUT_ALPHA_RGB) && pblock->GetInt(OUT_ALPHA_RGB)) ||
                   ((mask & TEXOUT_COLOR_MAP) && pblock->GetInt(OUT_COLOR_MAP))
               ? 1
               : 0;
}

// Gives every known flag named in the mask the same state and leaves the rest as they are.
void StdTexoutGen::SetFlag(int mask, BOOL on) {
    if (mask & TEXOUT_ALPHA_RGB) {
        pblock->SetValue(OUT_ALPHA_RGB, 0, on ? 1 : 0);
    }
    if (mask & TEXOUT_COLOR_MAP) {
        pblock->SetValue(OUT_COLOR_MAP, 0, on ? 1 : 0);
    }
}

// Adjusts the three colours alike; alpha passes through unless it is taken from the colour.
AColor StdTexoutGen::Filter(const AColor& c) {
    // Parameters are read at time 0: the filter has no context time.
    const float level = GetRGBAmt(0) * GetOutputLevel(0);
    const float offset = GetRGBOff(0);
    const bool invert = GetInvert() != 0;
    const bool clamp = GetClamp() != 0;
    // The order matters: scale, offset, invert, then clamp. With level 2 and offset 0.1, 0.4
    // becomes 0.9, or 0.1 inverted. An input of 0.8 gives 1.7, inverted -0.7, and only the final
    // clamp brings that to 0.
    auto channel = [&](float x) {
        x = x * level + offset;
        if (invert) {
            x = 1.f - x;
        }
        return clamp ? std::clamp(x, 0.f, 1.f) : x;
    };
    AColor result(channel(c.r), channel(c.g), channel(c.b), c.a);
    if (pblock->GetInt(OUT_ALPHA_RGB)) {
        // Uses the incoming colour, not the adjusted one, so level, offset and invert do not
        // change this alpha. It is clamped even when clamping is off for the colours.
        result.a = std::clamp(intensity(c), 0.f, 1.f);
    }
    return result;
}

// Repeats the per-channel steps of the colour version for a single value; change both together, or
// mono and colour results will differ.
float StdTexoutGen::Filter(float value) {
    float x = value * GetRGBAmt(0) * GetOutputLevel(0) + GetRGBOff(0);
    if (GetInvert()) {
        x = 1.f - x;
    }
    return GetClamp() ? std::clamp(x, 0.f, 1.f) : x;
}

ReferenceTarget* StdTexoutGen::Clone(RemapDir& remap) {
    auto* copy = new StdTexoutGen();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// BitmapTex ---------------------------------------------------------------------------------

ClassDesc2& BitmapTex::classDesc() {
    static SimpleClassDesc<BitmapTex> desc(u"Bitmap", TEXMAP_CLASS_ID, BITMAP_TEXMAP_CID, TEXMAP_CAT_2D);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"bitmap", u"Bitmap", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(BM_FILE, u"fileName", TYPE_FILENAME));
        b->AddParam(MakeParam(BM_ALPHA_SOURCE, u"alphaSource", TYPE_INT, IntValue(ALPHA_FILE)));
        b->AddParam(MakeParam(BM_MONO_OUTPUT, u"monoOutput", TYPE_INT, IntValue(0)));
        b->AddParam(MakeParam(BM_RGB_OUTPUT, u"rgbOutput", TYPE_INT, IntValue(0)));
        b->AddParam(MakeParam(BM_FILTERING, u"filtering", TYPE_INT, IntValue(0)));
        return b;
    }();
    (void)block;
    return desc;
}

BitmapTex::BitmapTex() {
    // The block comes first as reference 0, then the two generators under the numbers that
    // GetReference and SetReference use.
    classDesc().MakeAutoParamBlocks(this);
    ReplaceReference(1, new StdUVGen());
    ReplaceReference(2, new StdTexoutGen());
}

// The loaded image belongs to this texture.
BitmapTex::~BitmapTex() { FreeBitmap(); }

BaseInterface* BitmapTex::GetInterface(Interface_ID id) {
    return id == BITMAPTEX_INTERFACE ? &m_interface : Texmap::GetInterface(id);
}

RefTargetHandle BitmapTex::GetReference(int i) {
    switch (i) {
    case 0:
        return pblock;
    case 1:
        return m_uvGen;
    case 2:
        return m_texout;
    default:
        return nullptr;
    }
}

// Stores a reference by number; other numbers are ignored.
void BitmapTex::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        WithParamBlock<Texmap>::SetReference(0, target);
    } else if (i == 1) {
        // The class id is checked before the cast, since the target arrives as a general pointer.
        // An object of another class leaves the slot empty, and evaluation then returns
        // transparent black.
        m_uvGen = target && target->ClassID() == STDUV_CID ? static_cast<StdUVGen*>(target) : nullptr;
    } else if (i == 2) {
        // An empty slot is allowed here: colours then go out unadjusted and the bump amount counts
        // as 1.
        m_texout = target && target->ClassID() == STDTEXOUT_CID ? static_cast<StdTexoutGen*>(target) : nullptr;
    }
}

void BitmapTex::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
    // When the caller works with marks, an already marked texture is skipped, its block's files
    // included.
    if ((flags & FILE_ENUM_CHECK_AWORK1) && TestAFlag(A_WORK1)) {
        return;
    }
    const AssetUser image(GetMapName(), kBitmapAsset);
    // Reports the image only if render files are asked for, the accessor flag is absent and a name
    // is set. With the missing-only flag, a file that resolves to a path is left out too.
    if ((flags & FILE_ENUM_RENDER) && !(flags & FILE_ENUM_ACCESSOR_INTERFACE) && !image.IsNull() &&
        (!(flags & FILE_ENUM_MISSING_ONLY) || image.GetFullFilePath().empty())) {
        callback.RecordAsset(image);
    }
    WithParamBlock<Texmap>::EnumAuxFiles(callback, flags);
}

// Gives an empty string instead of null for a missing block or an unset name, so callers can use
// the result directly.
const MCHAR* BitmapTex::GetMapName() {
    const MCHAR* name = pblock ? pblock->GetStr(BM_FILE) : nullptr;
    return name ? name : u"";
}

void BitmapTex::SetMapName(const MCHAR* name) {
    pblock->SetValue(BM_FILE, 0, name);
    // The old image no longer fits the name. The new one is loaded by the next GetBitmap.
    FreeBitmap();
}

int BitmapTex::GetAlphaSource() { return pblock->GetInt(BM_ALPHA_SOURCE); }
void BitmapTex::SetAlphaSource(int source) { pblock->SetValue(BM_ALPHA_SOURCE, 0, source); }
int BitmapTex::GetMonoOutput() { return pblock->GetInt(BM_MONO_OUTPUT); }
int BitmapTex::GetRGBOutput() { return pblock->GetInt(BM_RGB_OUTPUT); }

// Looks for the file under the name as given, then under its bare file name in the scene's folder.
// If D:/tex/wood.png is gone and the scene is in E:/job, E:/job/wood.png is tried. On failure path
// is left unchanged.
bool BitmapTex::GetFullFilePath(MSTR& path) {
    const MSTR name = GetMapName();
    if (name.empty()) {
        return false;
    }
    const FilePath given(fromHost(name));
    if (Io::fileExists(given)) {
        path = name;
        return true;
    }
    Interface* host = GetCOREInterface();
    // The scene path can be empty, in which case there is no folder to search.
    if (host && host->GetCurFilePath()[0]) {
        const FilePath scene(fromHost(host->GetCurFilePath()));
        const FilePath beside = FilePath(scene.parentDirectory()) / given.fileName();
        if (Io::fileExists(beside)) {
            path = toHost(beside.genericStr());
            return true;
        }
    }
    return false;
}

void BitmapTex::FreeBitmap() {
    if (m_bitmap) {
        // The members are cleared before the image is deleted, so nothing reached from DeleteThis
        // can find the old pointer here.
        Bitmap* bitmap = m_bitmap;
        m_bitmap = nullptr;
        m_loadedName.clear();
        bitmap->DeleteThis();
    }
}

// Loads on demand and keeps the image until the resolved path changes. The returned pointer stays
// owned by this texture and ends with the next FreeBitmap.
Bitmap* BitmapTex::GetBitmap(TimeValue t) {
    MSTR path;
    if (!GetFullFilePath(path)) {
        // The file can no longer be found, so an image loaded earlier is dropped as well.
        FreeBitmap();
        return nullptr;
    }
    if (m_bitmap && m_loadedName == path) {
        return m_bitmap;
    }
    FreeBitmap();
    BitmapInfo info;
    info.SetName(path);
    m_bitmap = GetBitmapManager()->Load(&info);
    // The name is recorded only on success. After a failed load m_bitmap is null, so the next call
    // tries again.
    if (m_bitmap) {
        m_loadedName = path;
    }
    return m_bitmap;
}

// Loads the image ahead of evaluation and narrows valid to the span in which the block's values
// hold.
void BitmapTex::Update(TimeValue t, Interval& valid) {
    GetBitmap(t);
    if (pblock) {
        valid &= pblock->GetValidity(t);
    }
}

int BitmapTex::LoadMapFiles(TimeValue t) { return GetBitmap(t) ? 1 : 0; }

// Expects a loaded bitmap; callers test m_bitmap first.
AColor BitmapTex::sample(float u, float v) {
    // Bilinear between the four texels around (u, v); row 0 of the bitmap is the image's top,
    // v runs upwards.
    const int w = m_bitmap->Width();
    const int h = m_bitmap->Height();
    if (w <= 0 || h <= 0) {
        return AColor(0.f, 0.f, 0.f, 0.f);
    }
    // Texel centres lie at half positions, hence the -0.5. With 4 columns, u = 0.125 gives x = 0,
    // exactly texel 0, and u = 0.5 gives 1.5, an even mix of texels 1 and 2.
    const float x = u * float(w) - 0.5f;
    const float y = (1.f - v) * float(h) - 0.5f;
    // floor, not a plain cast: at u = 0, x is -0.5 and the left texel must be -1 with a weight of
    // 0.5.
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const float fx = x - float(x0);
    const float fy = y - float(y0);
    auto texel = [&](int xi, int yi) {
        // The remainder of a negative number is negative in C++, so w is added and the remainder
        // taken again: with 4 columns, -1 becomes 3. Columns thus wrap round.
        xi = ((xi % w) + w) % w;
        // Rows do not wrap; beyond the top or bottom the edge row is repeated.
        yi = std::clamp(yi, 0, h - 1);
        BMM_Color_fl c;
        m_bitmap->GetPixels(xi, yi, 1, &c);
        return c;
    };
    const BMM_Color_fl a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
    auto mix = [&](float pa, float pb, float pc, float pd) {
        // Blends along x within each row, then between the rows. a and b are the upper row, c and
        // d the one below, as y grows downwards.
        return (pa * (1.f - fx) + pb * fx) * (1.f - fy) + (pc * (1.f - fx) + pd * fx) * fy;
    };
    return AColor(mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
                  m_bitmap->HasAlpha() ? mix(a.a, b.a, c.a, d.a) : 1.f);
}

// Samples, settles alpha, optionally shows alpha as grey, then applies the output settings.
// Without an image or a generator it returns transparent black; it does not try to load.
AColor BitmapTex::EvalColor(ShadeContext& sc) {
    if (!m_bitmap || !m_uvGen) {
        return AColor(0.f, 0.f, 0.f, 0.f);
    }
    Point2 uv, duv;
    m_uvGen->GetUV(sc, uv, duv);
    const Point2 tiled = m_uvGen->ApplyTiling(uv);
    AColor c = sample(tiled.x, tiled.y);
    switch (GetAlphaSource()) {
    case ALPHA_RGB:
        c.a = std::clamp(intensity(c), 0.f, 1.f);
        break;
    case ALPHA_NONE:
        c.a = 1.f;
        break;
    // Any other setting, ALPHA_FILE included, keeps the alpha from sample, which is 1 for an image
    // without an alpha channel.
    default:
        break;
    }
    // Must follow the alpha choice, because it spreads that alpha over the colour. For (0.2, 0.4,
    // 0.6) with ALPHA_RGB, alpha is 0.4 and the result a grey of 0.4.
    if (GetRGBOutput() == 1) {
        c = AColor(c.a, c.a, c.a, c.a);
    }
    return m_texout ? m_texout->Filter(c) : c;
}

// Reduces the finished colour, output settings included, to its alpha or its mean.
float BitmapTex::EvalMono(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    return GetMonoOutput() == 1 ? c.a : intensity(c);
}

Point3 BitmapTex::EvalNormalPerturb(ShadeContext& sc) {
    if (!m_bitmap || !m_uvGen) {
        return Point3();
    }
    // The gradient of the intensity over one texel, along the surface's U and V directions.
    Point2 uv, duv;
    m_uvGen->GetUV(sc, uv, duv);
    // The distance of one texel. max keeps the division defined for an image without columns or
    // rows.
    const float du = 1.f / float(std::max(m_bitmap->Width(), 1));
    const float dv = 1.f / float(std::max(m_bitmap->Height(), 1));
    const Point2 at = m_uvGen->ApplyTiling(uv);
    // Uses the image's intensity directly, without the alpha choices or the output filter; only
    // the bump amount comes from the output settings.
    const float m0 = intensity(sample(at.x, at.y));
    const float mu = intensity(sample(at.x + du, at.y));
    const float mv = intensity(sample(at.x, at.y + dv));
    Point3 dP[3];
    sc.DPdUVW(dP, m_uvGen->GetMapChannel());
    const float scale = m_texout ? m_texout->GetBumpAmt(sc.CurTime()) : 1.f;
    // Differences are divided by the step to give slopes: 100 columns, m0 = 0.5 and mu = 0.6 give
    // 0.1 / 0.01 = 10 along U. The minus sign makes the vector point towards falling brightness.
    return (dP[0] * ((mu - m0) / du) + dP[1] * ((mv - m0) / dv)) * (-scale * 0.01f);
}

// The copy gets clones of the block and both generators but not the loaded image: that has a
// single owner, so the copy loads its own through GetBitmap.
ReferenceTarget* BitmapTex::Clone(RemapDir& remap) {
    auto* copy = new BitmapTex();
    *static_cast<MtlBase*>(copy) = *this;
    for (int i = 0; i < 3; ++i) {
        copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    }
    BaseClone(this, copy, remap);
    return copy;
}

// CheckerTex --------------------------------------------------------------------------------

ClassDesc2& CheckerTex::classDesc() {
    static SimpleClassDesc<CheckerTex> desc(u"Checker", TEXMAP_CLASS_ID, CHECKER_TEXMAP_CID, TEXMAP_CAT_2D);
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"checker", u"Checker", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(SOFTEN, u"soften", TYPE_FLOAT, FloatValue(0.f)));
        b->AddParam(MakeParam(COLOR1, u"color1", TYPE_RGBA, ColorValue(0.f, 0.f, 0.f), P_ANIMATABLE));
        b->AddParam(MakeParam(COLOR2, u"color2", TYPE_RGBA, ColorValue(1.f, 1.f, 1.f), P_ANIMATABLE));
        b->AddParam(MakeParam(MAP1, u"map1", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(MAP2, u"map2", TYPE_TEXMAP, PB2Value(), P_SUBANIM));
        b->AddParam(MakeParam(MAP1_ON, u"map1Enabled", TYPE_BOOL, IntValue(1)));
        b->AddParam(MakeParam(MAP2_ON, u"map2Enabled", TYPE_BOOL, IntValue(1)));
        return b;
    }();
    (void)block;
    return desc;
}

CheckerTex::CheckerTex() {
    classDesc().MakeAutoParamBlocks(this);
    // The checker has no output generator, so its references end at 1.
    ReplaceReference(1, new StdUVGen());
}

RefTargetHandle CheckerTex::GetReference(int i) {
    // The casts give both branches a common pointer type, which the conditional operator needs.
    return i == 0 ? static_cast<ReferenceTarget*>(pblock) : i == 1 ? static_cast<ReferenceTarget*>(m_uvGen) : nullptr;
}

void CheckerTex::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        WithParamBlock<Texmap>::SetReference(0, target);
    } else if (i == 1) {
        // Same check as in BitmapTex: a target of another class leaves the slot empty.
        m_uvGen = target && target->ClassID() == STDUV_CID ? static_cast<StdUVGen*>(target) : nullptr;
    }
}

// Sub-map 0 belongs to colour 1 and sub-map 1 to colour 2; EvalColor uses its cell number as this
// index.
Texmap* CheckerTex::GetSubTexmap(int i) { return i == 0 || i == 1 ? pblock->GetTexmap(i == 0 ? MAP1 : MAP2) : nullptr; }

void CheckerTex::SetSubTexmap(int i, Texmap* map) {
    if (i == 0 || i == 1) {
        pblock->SetValue(i == 0 ? MAP1 : MAP2, 0, map);
    }
}

int CheckerTex::SubTexmapOn(int i) { return i == 0 || i == 1 ? pblock->GetInt(i == 0 ? MAP1_ON : MAP2_ON) : 0; }

// Finds the square the point falls in and returns that square's map or, failing that, its colour.
// Without a generator the result is opaque black.
AColor CheckerTex::EvalColor(ShadeContext& sc) {
    if (!m_uvGen) {
        return AColor(0.f, 0.f, 0.f, 1.f);
    }
    Point2 uv, duv;
    m_uvGen->GetUV(sc, uv, duv);
    // Colour 2 in the tile's bottom-left and top-right quarters, colour 1 in the other two.
    const int cell = 1 - ((int(std::floor(uv.x * 2.f)) + int(std::floor(uv.y * 2.f))) & 1);
    Texmap* map = GetSubTexmap(cell);
    // A map replaces the colour only when it is both set and switched on.
    if (map && SubTexmapOn(cell)) {
        return map->EvalColor(sc);
    }
    const Color c = pblock->GetColor(cell == 0 ? COLOR1 : COLOR2, sc.CurTime());
    return AColor(c.r, c.g, c.b, 1.f);
}

ReferenceTarget* CheckerTex::Clone(RemapDir& remap) {
    auto* copy = new CheckerTex();
    *static_cast<MtlBase*>(copy) = *this;
    // Two references here, the block and the coordinate generator; the sub-maps are parameters of
    // the block, not references of the texture itself.
    for (int i = 0; i < 2; ++i) {
        copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
    }
    BaseClone(this, copy, remap);
    return copy;
}

} // namespace Velmix::Host
