#pragma once
// The host's procedural and compositing maps besides Bitmap and Checker: Mix, Noise, Falloff,
// Gradient, Cellular, RGB Multiply, Vertex Color, Output, Normal Bump and Particle Age. Each keeps
// its values in one parameter block (reference 0) whose ParamIDs other plug-ins read directly;
// maps with coordinates hold their StdUVGen or StdXYZGen as reference 1, the Output map its
// StdTexoutGen as reference 1.
//
// A colour slot is a colour, a map and the map's switch: the map answers when it is set and
// switched on, the colour otherwise. Blends take the second colour by the amount (0 gives the
// first). Results of the compositing maps have alpha 1.
//
// Thread rules: as every map of the layer (see TextureMaps.h): evaluation only reads.

#include "host/materials/TextureMaps.h"

#include <vector>

namespace Velmix::Host {

class ClassDesc;

/// One point of a curve: its place (x, y) and flags (bit 0: a corner with Bezier handles).
struct CurvePoint {
    Point2 p;
    int flags = 0;
};

/// A curve of a curve control: points ascending in x, linear between them, flat outside.
class ICurve {
public:
    virtual ~ICurve() = default;
    virtual int GetNumPts() = 0;
    virtual CurvePoint GetPoint(TimeValue t, int i) = 0;
    virtual float GetValue(TimeValue t, float x) = 0;
};

/// The curves of a curve control.
class ICurveCtl : public ReferenceTarget {
public:
    virtual int GetNumCurves() = 0;
    virtual ICurve* GetControlCurve(int i) = 0;
};

/// A curve control with one curve, its points kept in its parameter block (x, y, flags).
class CurveCtl : public WithParamBlock<ICurveCtl>, public ICurve {
public:
    enum Param : ParamID { POINTS = 0 };
    CurveCtl();
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return CURVE_CONTROL_CID; }
    void GetClassName(MSTR& name) override { name = u"CurveControl"; }
    int GetNumCurves() override { return 1; }
    ICurve* GetControlCurve(int i) override { return i == 0 ? this : nullptr; }
    int GetNumPts() override;
    CurvePoint GetPoint(TimeValue t, int i) override;
    float GetValue(TimeValue t, float x) override;
    /// Replaces the points (x ascending).
    void SetPoints(const std::vector<CurvePoint>& points);
    ReferenceTarget* Clone(RemapDir& remap) override;
    static ClassDesc2& classDesc();
};

/// The colour of a slot: the map when set and on, else the colour (alpha 1).
AColor EvalColorSlot(IParamBlock2* block, ParamID colour, ParamID map, ParamID on, ShadeContext& sc);

/// Fractal-free gradient noise in [0, 1] at p (0.5 on the lattice points).
float GradientNoise01(const Point3& p);
/// Worley noise: -F1 - F2 + 2 F3 of the distances to the nearest feature points of unit cells.
float CellularNoise(const Point3& p);

/// A map of the layer with a parameter block, a class name and optional coordinates (reference
/// 1). Sub-maps are the block's map parameters in the order given.
class ProceduralTexmap : public WithParamBlock<Texmap> {
public:
    int NumSubTexmaps() override { return int(m_maps.size()); }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* map) override;
    int SubTexmapOn(int i) override;
    UVGen* GetTheUVGen() override { return dynamic_cast<UVGen*>(m_coords); }
    XYZGen* GetTheXYZGen() override { return dynamic_cast<XYZGen*>(m_coords); }
    void Update(TimeValue t, Interval& valid) override;
    int NumRefs() override { return m_hasCoords ? 2 : 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

protected:
    struct MapParam {
        ParamID map;
        ParamID on;
    };
    /// coords: the kind of reference 1 made at construction (none, StdUVGen, StdXYZGen or
    /// StdTexoutGen).
    enum class Coords { None, Uv, Xyz, Output };
    ProceduralTexmap(ClassDesc2& desc, std::vector<MapParam> maps, Coords coords);
    /// A new, empty map of the same class for Clone.
    virtual ProceduralTexmap* makeEmpty() = 0;
    /// The 2D coordinates with offset, tiling and rotation, not wrapped into the tile (zero
    /// without a StdUVGen).
    Point2 mappedUV(ShadeContext& sc);
    /// The 3D coordinates (the point in object space without a StdXYZGen).
    Point3 pointXYZ(ShadeContext& sc);

    ReferenceTarget* m_coords = nullptr;

private:
    std::vector<MapParam> m_maps;
    bool m_hasCoords;
};

/// Mix: colour 1 and colour 2 blended by the mask (mono) or, without it, by the amount.
class MixTex : public ProceduralTexmap {
public:
    enum Param : ParamID {
        MIX_AMOUNT = 0, COLOR1 = 4, COLOR2 = 5, MAP1 = 6, MAP2 = 7, MASK = 8, MAP1_ON = 9, MAP2_ON = 10, MASK_ON = 11
    };
    MixTex();
    Class_ID ClassID() override { return MIX_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Mix"; }
    AColor EvalColor(ShadeContext& sc) override;
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new MixTex(); }
};

/// Noise: colour 1 and colour 2 blended by gradient noise of the 3D coordinates / size, the
/// noise remapped from [low, high] to [0, 1] (clamped).
class NoiseTex : public ProceduralTexmap {
public:
    enum Param : ParamID {
        COLOR1 = 0, COLOR2 = 1, MAP1 = 2, MAP2 = 3, MAP1_ON = 4, MAP2_ON = 5, SIZE = 6, THRESHOLD_LOW = 9,
        THRESHOLD_HIGH = 10
    };
    NoiseTex();
    Class_ID ClassID() override { return NOISE_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Noise"; }
    AColor EvalColor(ShadeContext& sc) override;
    /// The blend amount at the point.
    float amount(ShadeContext& sc);
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new NoiseTex(); }
};

// Falloff types and directions.
constexpr int FALLOFF_TOWARDS_AWAY = 0;
constexpr int FALLOFF_PERPENDICULAR_PARALLEL = 1;
constexpr int FALLOFF_FRESNEL = 2;
constexpr int FALLOFF_SHADOW_LIGHT = 3;
constexpr int FALLOFF_DISTANCE_BLEND = 4;
constexpr int FALLOFF_VIEW_Z = 0;
constexpr int FALLOFF_VIEW_X = 1;
constexpr int FALLOFF_VIEW_Y = 2;
constexpr int FALLOFF_OBJECT = 3;
constexpr int FALLOFF_LOCAL_X = 4;
constexpr int FALLOFF_WORLD_X = 7;
constexpr int FALLOFF_WORLD_Z = 9;

/// Falloff: the front colour (1) and the side colour (2) by the angle between the shading
/// normal and the falloff direction (the view, an axis of the object or of the world):
/// towards / away (1 + cos) / 2 takes colour 1, perpendicular / parallel |cos| takes colour 1,
/// Fresnel takes colour 2 by the Fresnel reflectance of the IOR at |cos|.
class FalloffTex : public ProceduralTexmap {
public:
    /// Reference of the mix curve (a CurveCtl made with the map: the straight line 0 to 1).
    static constexpr int CURVE_REF = 6;
    enum Param : ParamID {
        COLOR1 = 0, MAP1 = 2, MAP1_ON = 3, COLOR2 = 4, MAP2 = 6, MAP2_ON = 7, TYPE = 8, DIRECTION = 9, IOR = 12
    };
    FalloffTex();
    Class_ID ClassID() override { return FALLOFF_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Falloff"; }
    AColor EvalColor(ShadeContext& sc) override;
    int NumRefs() override { return CURVE_REF + 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    CurveCtl* GetCurve() { return m_curve; }
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new FalloffTex(); }
    CurveCtl* m_curve = nullptr;
};

/// Gradient: colour 3 at V 0, colour 2 at the middle position, colour 1 at V 1 (linear), or by the
/// distance from the tile's centre (radial); flat beyond the ends (a tiled gradient does not
/// repeat, as in the scene file's gradient).
class GradientTex : public ProceduralTexmap {
public:
    enum Param : ParamID {
        COLOR1 = 0, COLOR2 = 1, COLOR3 = 2, MAP1 = 3, MAP2 = 4, MAP3 = 5, MAP1_ON = 6, MAP2_ON = 7, MAP3_ON = 8,
        COLOR2_POS = 9, TYPE = 10
    };
    GradientTex();
    Class_ID ClassID() override { return GRADIENT_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Gradient"; }
    AColor EvalColor(ShadeContext& sc) override;
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new GradientTex(); }
};

/// Cellular: the cell colour at noise 0, division colour 1 at 0.5 and division colour 2 at 1 of
/// the cellular noise of the 3D coordinates times the size.
class CellularTex : public ProceduralTexmap {
public:
    enum Param : ParamID {
        CELL_COLOR = 0, DIV_COLOR1 = 1, DIV_COLOR2 = 2, CELL_MAP = 3, DIV_MAP1 = 4, DIV_MAP2 = 5, CELL_MAP_ON = 6,
        DIV_MAP1_ON = 7, DIV_MAP2_ON = 8, SIZE = 10
    };
    CellularTex();
    Class_ID ClassID() override { return CELLULAR_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Cellular"; }
    AColor EvalColor(ShadeContext& sc) override;
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new CellularTex(); }
};

/// RGB Multiply: colour 1 times colour 2.
class RgbMultTex : public ProceduralTexmap {
public:
    enum Param : ParamID { COLOR1 = 0, COLOR2 = 1, MAP1 = 2, MAP2 = 3, MAP1_ON = 4, MAP2_ON = 5 };
    RgbMultTex();
    Class_ID ClassID() override { return RGBMULT_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"RGB Multiply"; }
    AColor EvalColor(ShadeContext& sc) override;
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new RgbMultTex(); }
};

/// Vertex Color: the coordinates of a mapping channel (0, the vertex colours, by default) as a
/// colour.
class VertexColorTex : public ProceduralTexmap {
public:
    enum Param : ParamID { MAP_CHANNEL = 0 };
    VertexColorTex();
    Class_ID ClassID() override { return VERTEXCOLOR_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Vertex Color"; }
    AColor EvalColor(ShadeContext& sc) override;
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new VertexColorTex(); }
};

/// Output: its map (transparent black without one) through its StdTexoutGen.
class OutputTex : public ProceduralTexmap {
public:
    enum Param : ParamID { MAP1 = 0, MAP1_ON = 1 };
    OutputTex();
    Class_ID ClassID() override { return OUTPUT_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Output"; }
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    StdTexoutGen* GetTexout() { return static_cast<StdTexoutGen*>(m_coords); }
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new OutputTex(); }
};

/// Normal Bump: a tangent-space normal map (colour 0.5 0.5 1 is the unchanged normal) as a
/// perturbation of the shading normal, scaled, plus an additional bump map's perturbation.
class NormalBumpTex : public ProceduralTexmap {
public:
    enum Param : ParamID {
        MULTIPLIER = 0, BUMP_MULTIPLIER = 1, NORMAL_MAP = 2, BUMP_MAP = 3, NORMAL_ON = 4, BUMP_ON = 5, METHOD = 6,
        FLIP_RED = 7, FLIP_GREEN = 8, SWAP_RED_GREEN = 9
    };
    NormalBumpTex();
    Class_ID ClassID() override { return NORMALBUMP_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Normal Bump"; }
    AColor EvalColor(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new NormalBumpTex(); }
};

/// Particle Age: colours 1, 2 and 3 at ages 1, 2 and 3 (percent of the life span) of the
/// particle being shaded; a point that is not a particle has age 0.
class ParticleAgeTex : public ProceduralTexmap {
public:
    enum Param : ParamID {
        COLOR1 = 0, COLOR2 = 1, COLOR3 = 2, MAP1 = 3, MAP2 = 4, MAP3 = 5, MAP1_ON = 6, MAP2_ON = 7, MAP3_ON = 8,
        AGE1 = 9, AGE2 = 10, AGE3 = 11
    };
    ParticleAgeTex();
    Class_ID ClassID() override { return PARTICLEAGE_TEXMAP_CID; }
    void GetClassName(MSTR& name) override { name = u"Particle Age"; }
    AColor EvalColor(ShadeContext& sc) override;
    /// The colour at a relative age (0 to 1).
    AColor colorAtAge(float age, ShadeContext& sc);
    static ClassDesc2& classDesc();

private:
    ProceduralTexmap* makeEmpty() override { return new ParticleAgeTex(); }
};

/// The class descriptors of this file's maps, for the class directory.
std::vector<ClassDesc*> ProceduralMapClasses();

} // namespace Velmix::Host
