#pragma once
// A host shading point that describes no surface hit: one or more mapping coordinates (one per
// mapping channel, channel 0 first), a position, a normal, a time and, when known, a camera
// position. Code outside a render evaluates any host map through it: viewport previews, density
// maps, aperture shapes. Both plug-ins compile it in; the bitmap map recognises it by its type's
// name, so either plug-in's copy counts.
//
// The coordinates live in a stack with room for four entries inside the object; the builder sets
// its size to 0, pushes the coordinates of one point, sets position and normal and evaluates.
// Every space (camera, world, object) is the same. Without a camera the view direction comes
// from the current (last) coordinate as a direction on the sphere: v = 1 looks along +z, v = 0
// along -z, u turns once about z.
//
// Thread rules: one context per thread; per point nothing is allocated while at most four
// coordinates are pushed.

#include "base/geometry/Float4.h"
#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"
#include "host/materials/ShadeContext.h"

#include <cstring>
#include <typeinfo>

namespace Velmix {

class UvwContext : public Host::ShadeContext {
public:
    /// camera null (or with a non-finite x, y or z): no camera.
    explicit UvwContext(Host::TimeValue t, bool filter = true, const Host::Point3* camera = nullptr);
    ~UvwContext() override;

    /// Forgets the coordinates (their storage stays).
    void clearUvws() { m_size = 0; }
    void pushUvw(const Host::Point3& uvw);
    /// The stack's storage for n entries (the inside storage up to 4), keeping min(capacity, n)
    /// entries when keep; 0 frees heap storage. The size is not changed.
    void reallocateUvwStack(int n, bool keep);
    /// clearUvws and one coordinate: the usual preview point.
    void SetUVW(const Host::Point3& uvw) {
        clearUvws();
        pushUvw(uvw);
    }
    int uvwCount() const { return m_size; }
    int uvwCapacity() const { return m_capacity; }
    bool uvwOnHeap() const { return m_data != m_inside; }
    bool hasCamera() const { return m_hasCamera; }

    Host::Class_ID ClassID() override { return Host::Class_ID(0, 0); }
    Host::BOOL InMtlEditor() override { return 0; }
    int Antialias() override { return 1; }
    int ProjType() override { return 0; }
    Host::LightDesc* Light(int) override { return nullptr; }
    Host::TimeValue CurTime() override { return m_time; }
    int NodeID() override { return -1; }
    Host::INode* Node() override { return nullptr; }
    Host::Object* GetEvalObject() override { return nullptr; }
    Host::Point3 BarycentricCoords() override { return UVW(0); }
    int FaceNumber() override { return 0; }
    Host::Point3 Normal() override { return normal; }
    void SetNormal(Host::Point3) override {}
    Host::Point3 OrigNormal() override { return Normal(); }
    Host::Point3 GNormal() override { return Normal(); }
    float Curve() override { return 0.f; }
    Host::Point3 V() override;
    void SetView(Host::Point3) override {}
    Host::Point3 OrigView() override { return V(); }
    Host::Point3 ReflectVector() override {
        const Host::Point3 v = V();
        return Host::Point3(-v.x, -v.y, -v.z);
    }
    Host::Point3 RefractVector(float) override { return V(); }
    void SetIOR(float) override {}
    float GetIOR() override { return 1.f; }
    Host::Point3 CamPos() override;
    Host::Point3 P() override { return position; }
    void DP(Host::Point3&, Host::Point3&) override {}
    Host::Point3 DP() override { return Host::Point3(0.f, 0.f, 0.f); }
    Host::Point3 PObj() override { return P(); }
    Host::Point3 DPObj() override { return DP(); }
    Host::Box3 ObjectBox() override;
    Host::Point3 PObjRelBox() override { return P(); }
    Host::Point3 DPObjRelBox() override { return DP(); }
    void ScreenUV(Host::Point2& uv, Host::Point2& duv) override;
    Host::Point2 ScreenCoord() override;
    Host::Point2 SurfacePtScreen() override { return Host::Point2(0.f, 0.f); }
    /// The entry at channel modulo the count; a negative channel gives the current coordinate.
    Host::Point3 UVW(int channel = 1) override;
    Host::Point3 DUVW(int = 1) override { return Host::Point3(0.f, 0.f, 0.f); }
    void DPdUVW(Host::Point3 dP[3], int = 1) override;
    int BumpBasisVectors(Host::Point3[2], int, int = 1) override { return 0; }
    Host::BOOL IsSuperSampleOn() override { return 0; }
    Host::BOOL IsTextureSuperSampleOn() override { return 0; }
    int GetNSuperSample() override { return 0; }
    float GetSampleSizeScale() override { return 1.f; }
    Host::Point3 UVWNormal(int = 1) override { return Host::Point3(0.f, 0.f, 1.f); }
    float RayDiam() override { return DP().Length(); }
    float RayConeAngle() override { return 0.f; }
    void GetBGColor(Host::Color&, Host::Color&, Host::BOOL) override {}
    float CamNearRange() override { return 0.f; }
    float CamFarRange() override { return 0.f; }
    Host::Point3 PointTo(const Host::Point3& p, Host::RefFrame) override { return p; }
    Host::Point3 PointFrom(const Host::Point3& p, Host::RefFrame) override { return p; }
    Host::Point3 VectorTo(const Host::Point3& p, Host::RefFrame) override { return p; }
    Host::Point3 VectorFrom(const Host::Point3& p, Host::RefFrame) override { return p; }
    std::FILE* DebugFile() override { return nullptr; }
    Host::AColor EvalGlobalEnvironMap(Host::Point3) override { return Host::AColor(0.f, 0.f, 0.f, 0.f); }
    std::intptr_t Execute(int, std::uintptr_t = 0, std::uintptr_t = 0, std::uintptr_t = 0) override { return 0; }

    /// The shading point P.
    Host::Point3 position;
    /// The shading normal N.
    Host::Point3 normal{0.f, 0.f, 1.f};

private:
    const Float4& current() const { return m_data[m_size > 0 ? m_size - 1 : 0]; }

    Float4* m_data = m_inside;
    std::int32_t m_capacity = 4;
    std::int32_t m_size = 0;
    Float4 m_inside[4];
    Host::TimeValue m_time;
    Host::Point3 m_cameraPosition;
    bool m_hasCamera = false;
};

/// Whether context is a UvwContext of either plug-in (compared by the type's name).
inline bool isUvwContext(Host::ShadeContext& context) {
    return std::strcmp(typeid(context).name(), typeid(UvwContext).name()) == 0;
}

/// The viewport image of a map sampled over its unit UV square through a UvwContext: at least
/// 1024 x 1024 pixels (more when the maker asks for more), rows centred on their pixels, columns
/// starting at u = 0, colours clamped to [0, 1] and quantised to 16 bits. Null when the host
/// makes no bitmap (bitmapName names the temporary bitmap). valid becomes FOREVER narrowed by the
/// map's Update.
Host::ViewportImage* uvwPreviewImage(Host::Texmap& map, Host::TimeValue t, Host::Interval& valid,
                                     const Host::MCHAR* bitmapName, int makerSize = 0);

/// The pixels of a host bitmap (rows counted from the top) as a viewport image (rows bottom up).
Host::ViewportImage* viewportImageOf(const Host::Bitmap& bitmap);

} // namespace Velmix
