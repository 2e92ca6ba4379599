#pragma once
// The host's shading point: what a texture map, a light or an atmospheric asks about the point it
// is evaluated at (ShadeContext), and what a material's shading writes (ShadeOutput). Renderers
// derive their own contexts from ShadeContext; the defaults below are the host's. Points and
// vectors are in camera space unless an operation says otherwise.
//
// Thread rules: a context belongs to the thread that made it; many contexts are used at once.

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"

#include <cstdint>
#include <cstdio>

namespace Velmix::Host {

class INode;
class IRenderElement;
class LightDesc;
class Object;
class RenderGlobalContext;
class Texmap;

/// Reference frames of PointTo and its like.
enum RefFrame : int {
    REF_CAMERA = 0,
    REF_WORLD = 1,
    REF_OBJECT = 2,
};

/// What shading writes: colour, transparency, index of refraction and G-buffer id.
class ShadeOutput {
public:
    void Reset() { *this = ShadeOutput(); }

    ULONG flags = 0;
    Color c;
    Color t;
    float ior = 1.f;
    int gbufId = 0;
};

class ShadeContext {
public:
    ShadeContext() = default;
    ShadeContext(const ShadeContext&) = delete;
    ShadeContext& operator=(const ShadeContext&) = delete;
    virtual ~ShadeContext();

    virtual BaseInterface* GetInterface(Interface_ID id);
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual BOOL InMtlEditor() = 0;
    virtual int Antialias() { return 0; }
    /// PROJ_PERSPECTIVE or PROJ_PARALLEL.
    virtual int ProjType() { return 0; }
    virtual LightDesc* Light(int n) = 0;
    virtual TimeValue CurTime() = 0;
    virtual int NodeID() { return -1; }
    virtual INode* Node() { return nullptr; }
    virtual Object* GetEvalObject() { return nullptr; }
    virtual Point3 BarycentricCoords() { return Point3(0.f, 0.f, 0.f); }
    virtual int FaceNumber() = 0;
    virtual Point3 Normal() = 0;
    virtual void SetNormal(Point3 p) {}
    virtual Point3 OrigNormal() { return Normal(); }
    virtual Point3 GNormal() = 0;
    virtual float Curve() { return 0.f; }
    /// The view direction (towards the point).
    virtual Point3 V() = 0;
    virtual void SetView(Point3 p) = 0;
    virtual Point3 OrigView() { return V(); }
    virtual Point3 ReflectVector() = 0;
    virtual Point3 RefractVector(float ior) = 0;
    virtual void SetIOR(float ior) {}
    virtual float GetIOR() { return 1.f; }
    virtual Point3 CamPos() = 0;
    virtual Point3 P() = 0;
    virtual void DP(Point3& dpdx, Point3& dpdy) {}
    virtual Point3 DP() = 0;
    virtual Point3 PObj() = 0;
    virtual Point3 DPObj() = 0;
    virtual Box3 ObjectBox() = 0;
    virtual Point3 PObjRelBox() = 0;
    virtual Point3 DPObjRelBox() = 0;
    virtual void ScreenUV(Point2& uv, Point2& duv) = 0;
    /// The pixel of the point, rows counted from the top.
    virtual Point2 ScreenCoord() = 0;
    virtual Point2 SurfacePtScreen() { return Point2(0.f, 0.f); }
    virtual Point3 UVW(int channel = 1) = 0;
    virtual Point3 DUVW(int channel = 1) = 0;
    virtual void DPdUVW(Point3 dP[3], int channel = 1) = 0;
    virtual int BumpBasisVectors(Point3 dP[2], int axis, int channel = 1) { return 0; }
    virtual BOOL IsSuperSampleOn() { return 0; }
    virtual BOOL IsTextureSuperSampleOn() { return 0; }
    virtual int GetNSuperSample() { return 0; }
    virtual float GetSampleSizeScale() { return 1.f; }
    virtual Point3 UVWNormal(int channel = 1) { return Point3(0.f, 0.f, 1.f); }
    virtual float RayDiam() { return DP().Length(); }
    virtual float RayConeAngle() { return 0.f; }
    /// The map evaluated at this point for the view direction view.
    virtual AColor EvalEnvironMap(Texmap* map, Point3 view);
    virtual void GetBGColor(Color& background, Color& transparency, BOOL fogBackground = 1) = 0;
    virtual float CamNearRange() { return 0.f; }
    virtual float CamFarRange() { return 0.f; }
    virtual Point3 PointTo(const Point3& p, RefFrame frame) = 0;
    virtual Point3 PointFrom(const Point3& p, RefFrame frame) = 0;
    virtual Point3 VectorTo(const Point3& p, RefFrame frame) = 0;
    virtual Point3 VectorFrom(const Point3& p, RefFrame frame) = 0;
    /// VectorTo and VectorFrom of a direction, normalised.
    virtual Point3 VectorToNoScale(const Point3& p, RefFrame frame);
    virtual Point3 VectorFromNoScale(const Point3& p, RefFrame frame);
    virtual void SetGBufferID(int gbid) { out.gbufId = gbid; }
    virtual std::FILE* DebugFile() { return nullptr; }
    virtual AColor EvalGlobalEnvironMap(Point3 dir) { return AColor(0.f, 0.f, 0.f, 0.f); }
    virtual BOOL GetCache(Texmap* map, Point3& value) { return 0; }
    virtual BOOL GetCache(Texmap* map, float& value) { return 0; }
    virtual BOOL GetCache(Texmap* map, AColor& value) { return 0; }
    virtual void PutCache(Texmap* map, const Point3& value) {}
    virtual void PutCache(Texmap* map, float value) {}
    virtual void PutCache(Texmap* map, const AColor& value) {}
    virtual void TossCache(Texmap* map) {}
    virtual std::intptr_t Execute(int command, std::uintptr_t arg1 = 0, std::uintptr_t arg2 = 0,
                                  std::uintptr_t arg3 = 0) {
        return 0;
    }
    /// The render's elements through the render context; none without one.
    virtual int NRenderElements();
    virtual IRenderElement* GetRenderElement(int n);
    /// The diffuse light of the context's lights (the layer's contexts report none).
    virtual Color DiffuseIllum();

    /// A colour from float or byte lights and maps is wanted (mode 0: normal shading).
    int mode = 0;
    BOOL doMaps = 1;
    BOOL filterMaps = 1;
    BOOL shadow = 1;
    BOOL backFace = 0;
    int mtlNum = 0;
    Color ambientLight;
    int nLights = 0;
    int rayLevel = 0;
    int xshadeID = 0;
    LightDesc* atmosSkipLight = nullptr;
    RenderGlobalContext* globContext = nullptr;
    ShadeOutput out;
};

/// Reflection of the incoming direction d about the unit normal n.
inline Point3 ReflectOf(const Point3& d, const Point3& n) { return d - n * (2.f * DotProd(d, n)); }

} // namespace Velmix::Host
