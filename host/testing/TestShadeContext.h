#pragma once
// A shading point of fixed values for evaluating maps and lights in tests: camera space is world
// space; UVW, position, normal and view are set by the test.

#include "host/app/Renderer.h"
#include "host/materials/ShadeContext.h"

namespace Velmix::Host::Testing {

class TestShadeContext : public ShadeContext {
public:
    BOOL InMtlEditor() override { return 0; }
    LightDesc* Light(int) override { return nullptr; }
    TimeValue CurTime() override { return time; }
    int FaceNumber() override { return 0; }
    Point3 Normal() override { return normal; }
    Point3 GNormal() override { return normal; }
    Point3 V() override { return view; }
    void SetView(Point3 p) override { view = p; }
    Point3 ReflectVector() override { return ReflectOf(view, normal); }
    Point3 RefractVector(float) override { return view; }
    Point3 CamPos() override { return Point3(); }
    Point3 P() override { return position; }
    Point3 DP() override { return Point3(); }
    Point3 PObj() override { return position; }
    Point3 DPObj() override { return Point3(); }
    Box3 ObjectBox() override { return Box3(); }
    Point3 PObjRelBox() override { return position; }
    Point3 DPObjRelBox() override { return Point3(); }
    void ScreenUV(Point2& uv, Point2& duv) override {
        uv = Point2(uvw.x, uvw.y);
        duv = Point2();
    }
    Point2 ScreenCoord() override { return Point2(); }
    Point3 UVW(int channel) override { return channel == 1 ? uvw : Point3(); }
    Point3 DUVW(int) override { return Point3(); }
    void DPdUVW(Point3 dP[3], int) override {
        dP[0] = Point3(1, 0, 0);
        dP[1] = Point3(0, 1, 0);
        dP[2] = Point3(0, 0, 1);
    }
    void GetBGColor(Color& background, Color& transparency, BOOL) override {}
    Point3 PointTo(const Point3& p, RefFrame) override { return p; }
    Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
    Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
    Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }

    TimeValue time = 0;
    Point3 uvw;
    Point3 position;
    Point3 normal{0.f, 0.f, 1.f};
    Point3 view{0.f, 0.f, -1.f};
};

} // namespace Velmix::Host::Testing
