#pragma once
// The host's texture coordinates, texture output and built-in maps: StdUVGen (2D coordinates
// from a mapping channel or the environment, offset, tiling, rotation and wrapping), StdXYZGen
// (3D coordinates from object, world or a mapping channel), StdTexoutGen (output amount, level,
// offset, invert, clamp), the Bitmap map over an image file and the Checker map.
//
// Thread rules: parameters change and files load on the user-interface thread (Update,
// LoadMapFiles); evaluation (EvalColor, EvalMono, EvalNormalPerturb, GetUV, GetXYZ, Filter) only
// reads and may run on many threads at once.

#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"
#include "host/objects/BlockClass.h"

namespace Velmix::Host {

class ShadeContext;

// Tiling flags of StdUVGen.
constexpr int U_WRAP = 0x1;
constexpr int V_WRAP = 0x2;
constexpr int U_MIRROR = 0x4;
constexpr int V_MIRROR = 0x8;

// Slot types of a map's coordinates.
constexpr int MAPSLOT_TEXTURE = 0;
constexpr int MAPSLOT_ENVIRON = 1;

// Coordinate mappings of StdUVGen: explicit mapping channels (texture slots) and the
// projections of environment slots.
constexpr int UVMAP_EXPLICIT = 0;
constexpr int UVMAP_SPHERE_ENV = 1;
constexpr int UVMAP_CYL_ENV = 2;
constexpr int UVMAP_SHRINK_ENV = 3;
constexpr int UVMAP_SCREEN_ENV = 4;

/// What a 2D map evaluates at coordinates its UV generator chose (UVGen::EvalUVMap): the map's
/// colour or mono value at (u, v) in [0, 1], with the coordinates' change per pixel for the
/// filtered forms. Called on render threads, many at once.
class MapSampler {
public:
    virtual ~MapSampler();
    virtual AColor Sample(ShadeContext& sc, float u, float v) = 0;
    virtual AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) = 0;
    /// Which tile (u, v) lies in, told before the sample; most samplers ignore it.
    virtual void SetTileNumbers(int iu, int iv) {}
    /// The colour's intensity unless the sampler has its own mono value.
    virtual float SampleMono(ShadeContext& sc, float u, float v);
    virtual float SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv);
};

class UVGen : public MtlBase {
public:
    SClass_ID SuperClassID() override { return UVGEN_CLASS_ID; }
    /// The coordinates of the point (tiling applied) and their change per pixel.
    virtual void GetUV(ShadeContext& sc, Point2& uv, Point2& duv) = 0;
    virtual int GetMapChannel() { return 1; }
    /// The sampler's value at the point's coordinates brought into [0, 1] by the tiling (filtered
    /// with the coordinates' change per pixel, widened by the blur, when filter is set). Null
    /// samplers give black and 0.
    virtual AColor EvalUVMap(ShadeContext& sc, MapSampler* sampler, BOOL filter = 1) = 0;
    virtual float EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, BOOL filter = 1) = 0;
};

class StdUVGen : public WithParamBlock<UVGen> {
public:
    StdUVGen();
    Class_ID ClassID() override { return STDUV_CID; }
    void GetClassName(MSTR& name) override { name = u"StandardUVGen"; }
    void GetUV(ShadeContext& sc, Point2& uv, Point2& duv) override;
    AColor EvalUVMap(ShadeContext& sc, MapSampler* sampler, BOOL filter = 1) override;
    float EvalUVMapMono(ShadeContext& sc, MapSampler* sampler, BOOL filter = 1) override;
    int GetMapChannel() override;
    void SetMapChannel(int channel);
    float GetUOffs(TimeValue t);
    float GetVOffs(TimeValue t);
    float GetUScl(TimeValue t);
    float GetVScl(TimeValue t);
    /// Radians.
    float GetWAng(TimeValue t);
    float GetBlur(TimeValue t);
    int GetSlotType();
    void SetSlotType(int type);
    /// UVMAP_EXPLICIT (the default) for texture slots; for the environment slot type UVMAP_SCREEN_ENV
    /// projects the screen position and any other mapping the ray direction's longitude and latitude.
    int GetCoordMapping(int unused = 0);
    void SetCoordMapping(int mapping);
    /// U_WRAP, V_WRAP, U_MIRROR, V_MIRROR.
    int GetTextureTiling();
    void SetTextureTiling(int flags);
    BOOL GetUseRealWorldScale();
    void SetUseRealWorldScale(BOOL on);
    void SetBlur(float blur, TimeValue t = 0);
    void SetUVTransform(float uOffset, float vOffset, float uTiling, float vTiling, float wAngle);
    /// Brings a coordinate into [0, 1) by the tiling flags (clamped without wrap or mirror).
    Point2 ApplyTiling(Point2 uv);
    ReferenceTarget* Clone(RemapDir& remap) override;
    /// The "Coordinates" rollout: offsets, tiling, angle (degrees), blur, mapping channel and the
    /// tile and mirror switches of each direction. Maps that own a generator add it to their
    /// own dialog (IAutoMParamDlg::AddDlg).
    ParamDlg* CreateParamDlg(HWND editor, IMtlParams* params) override;

    static constexpr int TEMPLATE_COORDS = 3;
    enum Control : int {
        IDC_U_OFFSET_EDIT = 401, IDC_U_OFFSET_SPIN, IDC_V_OFFSET_EDIT, IDC_V_OFFSET_SPIN, IDC_U_TILING_EDIT,
        IDC_U_TILING_SPIN, IDC_V_TILING_EDIT, IDC_V_TILING_SPIN, IDC_ANGLE_EDIT, IDC_ANGLE_SPIN, IDC_BLUR_EDIT,
        IDC_BLUR_SPIN, IDC_CHANNEL_EDIT, IDC_CHANNEL_SPIN, IDC_U_TILE, IDC_V_TILE, IDC_U_MIRROR, IDC_V_MIRROR,
    };

    static ClassDesc2& classDesc();
};

class XYZGen : public MtlBase {
public:
    SClass_ID SuperClassID() override { return XYZGEN_CLASS_ID; }
    virtual void GetXYZ(ShadeContext& sc, Point3& p, Point3& dp) = 0;
};

// Coordinate systems of StdXYZGen.
constexpr int XYZ_OBJECT = 0;
constexpr int XYZ_MAP_CHANNEL = 1;
constexpr int XYZ_VERTEX_COLOR = 2;
constexpr int XYZ_WORLD = 3;

class StdXYZGen : public WithParamBlock<XYZGen> {
public:
    StdXYZGen();
    Class_ID ClassID() override { return STDXYZ_CID; }
    void GetClassName(MSTR& name) override { name = u"StandardXYZGen"; }
    void GetXYZ(ShadeContext& sc, Point3& p, Point3& dp) override;
    int GetCoordSystem();
    void SetCoordSystem(int system);
    int GetMapChannel();
    float GetOffs(int axis, TimeValue t);
    float GetScl(int axis, TimeValue t);
    float GetBlur(TimeValue t);
    ReferenceTarget* Clone(RemapDir& remap) override;

    static ClassDesc2& classDesc();
};

// StdTexoutGen flags.
constexpr int TEXOUT_ALPHA_RGB = 0x8;
constexpr int TEXOUT_COLOR_MAP = 0x10;

class TextureOutput : public MtlBase {
public:
    SClass_ID SuperClassID() override { return TEXOUTPUT_CLASS_ID; }
    virtual AColor Filter(const AColor& c) = 0;
    virtual float Filter(float value) = 0;
};

class StdTexoutGen : public WithParamBlock<TextureOutput> {
public:
    StdTexoutGen();
    Class_ID ClassID() override { return STDTEXOUT_CID; }
    void GetClassName(MSTR& name) override { name = u"StandardTextureOutput"; }
    /// colour x level x amount + offset, inverted and clamped when asked; alpha from the RGB
    /// intensity with TEXOUT_ALPHA_RGB.
    AColor Filter(const AColor& c) override;
    float Filter(float value) override;
    float GetOutputLevel(TimeValue t);
    float GetRGBAmt(TimeValue t);
    float GetRGBOff(TimeValue t);
    float GetBumpAmt(TimeValue t);
    BOOL GetInvert();
    BOOL GetClamp();
    BOOL GetFlag(int mask);
    void SetFlag(int mask, BOOL on);
    void SetOutputLevel(TimeValue t, float v);
    void SetRGBAmt(TimeValue t, float v);
    void SetRGBOff(TimeValue t, float v);
    void SetBumpAmt(TimeValue t, float v);
    void SetInvert(BOOL on);
    void SetClamp(BOOL on);
    ReferenceTarget* Clone(RemapDir& remap) override;

    static ClassDesc2& classDesc();
};

class BitmapTex;

/// The interface by which a map says that it is the host's Bitmap map.
constexpr Interface_ID BITMAPTEX_INTERFACE(0x55b4400e, 0x29ff7cc9);

class BitmapTexInterface : public BaseInterface {
public:
    explicit BitmapTexInterface(BitmapTex* owner) : m_owner(owner) {}
    Interface_ID GetID() override { return BITMAPTEX_INTERFACE; }
    BitmapTex* GetBitmapTex() { return m_owner; }

private:
    BitmapTex* m_owner;
};

// Alpha sources of the Bitmap map.
constexpr int ALPHA_FILE = 0;
constexpr int ALPHA_RGB = 2;
constexpr int ALPHA_NONE = 3;

/// The Bitmap map: an image file read through the bitmap manager, sampled bilinearly at the
/// coordinates of its StdUVGen and passed through its StdTexoutGen. References: 0 the block, 1
/// the coordinates, 2 the output.
class BitmapTex : public WithParamBlock<Texmap> {
public:
    BitmapTex();
    ~BitmapTex() override;
    Class_ID ClassID() override { return BITMAP_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Bitmap"; }
    BaseInterface* GetInterface(Interface_ID id) override;
    using Animatable::GetInterface;

    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;
    UVGen* GetTheUVGen() override { return m_uvGen; }
    /// Loads the file when it changed.
    void Update(TimeValue t, Interval& valid) override;
    int LoadMapFiles(TimeValue t) override;
    /// Records its image file (kBitmapAsset) for a render enumeration.
    void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) override;

    const MCHAR* GetMapName();
    void SetMapName(const MCHAR* name);
    /// The image; loads it first when needed. Null when the file cannot be read.
    Bitmap* GetBitmap(TimeValue t);
    /// The file as a full path that exists: the name itself, or the name beside the scene file.
    /// False when neither exists.
    bool GetFullFilePath(MSTR& path);
    int GetAlphaSource();
    void SetAlphaSource(int source);
    /// 0 the RGB intensity, 1 the alpha.
    int GetMonoOutput();
    /// 0 RGB, 1 the alpha as grey.
    int GetRGBOutput();
    TextureOutput* GetTexout() { return m_texout; }
    /// Frees the image (its outputs are told); the next use loads it again.
    void FreeBitmap();

    int NumRefs() override { return 3; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    static ClassDesc2& classDesc();

private:
    AColor sample(float u, float v);

    StdUVGen* m_uvGen = nullptr;
    StdTexoutGen* m_texout = nullptr;
    Bitmap* m_bitmap = nullptr;
    MSTR m_loadedName;
    BitmapTexInterface m_interface{this};
};

/// The Checker map: two colours (or maps) in a 2 x 2 pattern per coordinate tile (colour 2 in the
/// bottom-left and top-right quarters). References: 0
/// the block, 1 the coordinates.
class CheckerTex : public WithParamBlock<Texmap> {
public:
    enum Param : ParamID { SOFTEN = 0, COLOR1 = 1, COLOR2 = 2, MAP1 = 3, MAP2 = 4, MAP1_ON = 5, MAP2_ON = 6 };
    CheckerTex();
    Class_ID ClassID() override { return CHECKER_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Checker"; }
    AColor EvalColor(ShadeContext& sc) override;
    UVGen* GetTheUVGen() override { return m_uvGen; }
    int NumSubTexmaps() override { return 2; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* map) override;
    int SubTexmapOn(int i) override;

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    static ClassDesc2& classDesc();

private:
    StdUVGen* m_uvGen = nullptr;
};

} // namespace Velmix::Host
