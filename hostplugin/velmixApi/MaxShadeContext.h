#pragma once
// The host's shading point over one core shading point, so that host maps, lights and
// atmospherics run unchanged inside a core render: MaxShadeContext for a point on a surface,
// MaxBgShadeContext for a ray that left the scene. Both present the core's world space as the
// host's camera space and world space at once; object space is the hit instance's.
//
// Thread rules: a context lives on the stack of the thread that evaluates, for one host call; it
// allocates nothing and takes no lock. The map cache record belongs to that one evaluation.

#include "core/api/IShadeContext.h"
#include "host/materials/ShadeContext.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/RenderShadePoint.h"

#include <cstdint>

namespace Velmix {

class MaxInstanceData;
class RenderParams;

/// Results of host maps already evaluated at one shading point: a colour entry's key is the
/// map's address, a float entry's the address + 1. Entries are only appended, at most seven.
struct MapCacheRecord {
    static constexpr int CAPACITY = 7;
    std::uint64_t keys[CAPACITY] = {};
    float values[CAPACITY][4] = {};
    std::int32_t count = 0;
};

class MaxShadeContextBase : public Host::ShadeContext {
public:
    MaxShadeContextBase(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params);

    Host::BOOL InMtlEditor() override;
    int Antialias() override { return 1; }
    /// 0 or 1 by the render's projection; any other value is a failed check.
    int ProjType() override;
    Host::LightDesc* Light(int) override { return nullptr; }
    Host::TimeValue CurTime() override;
    int NodeID() override { return -1; }
    void SetNormal(Host::Point3) override {}
    void SetView(Host::Point3) override {}
    Host::Point2 SurfacePtScreen() override { return Host::Point2(0.f, 0.f); }
    Host::BOOL IsSuperSampleOn() override { return 0; }
    Host::BOOL IsTextureSuperSampleOn() override { return 0; }
    int GetNSuperSample() override { return 0; }
    float GetSampleSizeScale() override { return 1.f; }
    Host::Point3 UVWNormal(int) override { return Host::Point3(0.f, 0.f, 1.f); }
    float RayConeAngle() override { return 0.f; }
    void GetBGColor(Host::Color&, Host::Color&, Host::BOOL) override {}
    float CamNearRange() override;
    float CamFarRange() override;
    std::FILE* DebugFile() override { return nullptr; }
    Host::AColor EvalGlobalEnvironMap(Host::Point3) override { return Host::AColor(0.f, 0.f, 0.f, 0.f); }
    Host::BOOL GetCache(Host::Texmap*, Host::Point3&) override { return 0; }
    Host::BOOL GetCache(Host::Texmap* map, float& value) override;
    Host::BOOL GetCache(Host::Texmap* map, Host::AColor& value) override;
    void PutCache(Host::Texmap*, const Host::Point3&) override {}
    void PutCache(Host::Texmap* map, float value) override;
    void PutCache(Host::Texmap* map, const Host::AColor& value) override;
    void TossCache(Host::Texmap*) override {}
    /// CORE_POINT_COMMAND (RenderShadePoint.h): the core point; 0 for any other command.
    std::intptr_t Execute(int command, std::uintptr_t arg1 = 0, std::uintptr_t arg2 = 0,
                          std::uintptr_t arg3 = 0) override;

    const IShadeContext& core() const { return *m_core; }
    RenderParams& renderParams() const { return *m_params; }

protected:
    /// Ray direction D and origin O of the core point.
    Host::Point3 rayDirection() const;
    Host::Point3 rayOrigin() const;

    const IShadeContext* m_core;
    MapCacheRecord* m_cache;
    RenderParams* m_params;
};

/// A point on a surface.
class MaxShadeContext : public MaxShadeContextBase {
public:
    MaxShadeContext(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params);

    Host::Class_ID ClassID() override { return HostClassIds::SURFACE_SHADE_CONTEXT; }
    /// The instance data's shading node; the render's scene root without instance data.
    Host::INode* Node() override;
    Host::Object* GetEvalObject() override;
    Host::Point3 BarycentricCoords() override;
    int FaceNumber() override { return m_faceNumber; }
    Host::Point3 Normal() override;
    Host::Point3 GNormal() override;
    float Curve() override { return 0.f; }
    Host::Point3 V() override { return rayDirection(); }
    Host::Point3 ReflectVector() override;
    Host::Point3 RefractVector(float ior) override;
    void SetIOR(float ior) override { m_iorOverride = ior; }
    float GetIOR() override;
    Host::Point3 CamPos() override { return rayOrigin(); }
    Host::Point3 P() override;
    void DP(Host::Point3& dpdx, Host::Point3& dpdy) override;
    Host::Point3 DP() override;
    Host::Point3 PObj() override;
    Host::Point3 DPObj() override { return DP(); }
    Host::Box3 ObjectBox() override;
    Host::Point3 PObjRelBox() override;
    Host::Point3 DPObjRelBox() override { return DP(); }
    void ScreenUV(Host::Point2& uv, Host::Point2& duv) override;
    Host::Point2 ScreenCoord() override;
    Host::Point3 UVW(int channel = 1) override;
    Host::Point3 DUVW(int channel = 1) override;
    void DPdUVW(Host::Point3 dP[3], int channel = 1) override;
    int BumpBasisVectors(Host::Point3 dP[2], int axis, int channel = 1) override;
    Host::Point3 PointTo(const Host::Point3& p, Host::RefFrame frame) override;
    Host::Point3 PointFrom(const Host::Point3& p, Host::RefFrame frame) override;
    Host::Point3 VectorTo(const Host::Point3& p, Host::RefFrame frame) override;
    Host::Point3 VectorFrom(const Host::Point3& p, Host::RefFrame frame) override;
    /// The instance commands and HIT_KEYS_COMMAND (RenderShadePoint.h); the base's for any other.
    std::intptr_t Execute(int command, std::uintptr_t arg1 = 0, std::uintptr_t arg2 = 0,
                          std::uintptr_t arg3 = 0) override;

private:
    /// The core's mapping channel for a host channel (the material editor's objects carry one).
    int channelOf(int channel) const;
    float footprint() const;

    float m_iorOverride = -1.f;
    int m_faceNumber = 0;
    MaxInstanceData* m_instanceData = nullptr;
};

/// A ray that left the scene (environment lookups by direction).
class MaxBgShadeContext : public MaxShadeContextBase {
public:
    MaxBgShadeContext(const IShadeContext& core, MapCacheRecord* cache, RenderParams& params);

    Host::Class_ID ClassID() override { return HostClassIds::BACKGROUND_SHADE_CONTEXT; }
    Host::INode* Node() override { return nullptr; }
    Host::Object* GetEvalObject() override { return nullptr; }
    Host::Point3 BarycentricCoords() override { return Host::Point3(0.f, 0.f, 0.f); }
    int FaceNumber() override { return 0; }
    Host::Point3 Normal() override;
    Host::Point3 GNormal() override;
    float Curve() override { return 0.001f; }
    Host::Point3 V() override { return rayDirection(); }
    Host::Point3 ReflectVector() override;
    Host::Point3 RefractVector(float) override { return rayDirection(); }
    float GetIOR() override { return 1.f; }
    Host::Point3 CamPos() override { return rayOrigin(); }
    Host::Point3 P() override;
    Host::Point3 DP() override { return Host::Point3(0.f, 0.f, 0.f); }
    Host::Point3 PObj() override { return P(); }
    Host::Point3 DPObj() override { return Host::Point3(0.f, 0.f, 0.f); }
    Host::Box3 ObjectBox() override { return Host::Box3(); }
    Host::Point3 PObjRelBox() override { return rayDirection(); }
    Host::Point3 DPObjRelBox() override { return Host::Point3(0.f, 0.f, 0.f); }
    void ScreenUV(Host::Point2& uv, Host::Point2& duv) override;
    Host::Point2 ScreenCoord() override;
    Host::Point3 UVW(int channel = 1) override;
    Host::Point3 DUVW(int) override { return Host::Point3(0.f, 0.f, 0.f); }
    /// No surface: zero derivatives.
    void DPdUVW(Host::Point3 dP[3], int channel = 1) override;
    Host::Point3 PointTo(const Host::Point3& p, Host::RefFrame frame) override;
    Host::Point3 PointFrom(const Host::Point3& p, Host::RefFrame) override { return p; }
    Host::Point3 VectorTo(const Host::Point3& p, Host::RefFrame) override { return p; }
    Host::Point3 VectorFrom(const Host::Point3& p, Host::RefFrame) override { return p; }
};

/// The length of v by the processor's approximate reciprocal square root and reciprocal (about 12
/// significant bits), as the contexts measure distances.
float approximateLength(const Host::Point3& v);

} // namespace Velmix
