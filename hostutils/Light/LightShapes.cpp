// The light's four shapes: their meshes, bounds, gizmo direction lines and mouse creation.

#include "hostutils/Light/Light.h"

#include "base/geometry/MathConstants.h"

#include "host/ui/Viewports.h"
#include "hostutils/MeshBuilders/MeshBuilders.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Host;
namespace E = LightEmission;

constexpr float DEG = Math::PI / 180.f;

// Sizes below MIN_SIZE, negative ones included, and non-finite ones become MIN_SIZE, so the meshes
// never collapse to nothing or take in a NaN.
float atLeastMin(float v) { return std::isfinite(v) ? std::max(v, E::MIN_SIZE) : E::MIN_SIZE; }

// Writes both sizes at time 0. Nothing happens without a light or a parameter block.
void setSizes(Light* light, float width, float height) {
    if (light && light->pblock) {
        light->pblock->SetValue(E::WIDTH, 0, width);
        light->pblock->SetValue(E::HEIGHT, 0, height);
    }
}

void place(Matrix3& mat, const Point3& p) {
    mat.IdentityMatrix();
    mat.SetTrans(p);
}

/// Creation by mouse: the first point places the light in the construction plane; each later
/// point or move is handed to drag with the snapped point.
class ShapeCreate : public CreateMouseCallBack {
public:
    // Point 0 covers the first click and any move sent with that number: each places the light
    // again and resets its sizes. From point 1 on, drag decides whether creation goes on or stops.
    // Without a viewport the point falls back to the origin.
    int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
        if (msg == MOUSE_ABORT) {
            return CREATE_ABORT;
        }
        if (msg != MOUSE_POINT && msg != MOUSE_MOVE) {
            return CREATE_CONTINUE;
        }
        IPoint2 snapped;
        const Point3 p = vpt ? vpt->SnapPoint(m, snapped, nullptr, SNAP_IN_PLANE) : Point3();
        if (point == 0) {
            m_first = p;
            place(mat, p);
            start();
            return CREATE_CONTINUE;
        }
        return drag(vpt, msg, point, m, p, mat);
    }
    Light* light = nullptr;

protected:
    virtual void start() { setSizes(light, 0.f, 0.f); }
    virtual int drag(ViewExp* vpt, int msg, int point, IPoint2 m, const Point3& p, Matrix3& mat) = 0;
    Point3 m_first;
};

/// Sphere and disk: a centre and a radius.
class RadiusCreate : public ShapeCreate {
protected:
    void start() override {
        if (light && light->pblock) {
            light->pblock->SetValue(E::WIDTH, 0, 0.f);
        }
    }
    // Width holds the radius. Height is set to the same value, though the sphere and the disk read
    // only the width for their meshes. Moves keep updating the size and the second click ends the
    // creation.
    int drag(ViewExp*, int msg, int, IPoint2, const Point3& p, Matrix3&) override {
        const float r = (p - m_first).Length();
        setSizes(light, r, r);
        return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
    }
};

/// Rectangle: two opposite corners.
class RectangleCreate : public ShapeCreate {
protected:
    int drag(ViewExp*, int msg, int, IPoint2, const Point3& p, Matrix3& mat) override {
        // The light's origin is the middle of the rectangle, so it moves with the drag while the
        // first corner stays put. Corners (2, 1) and (8, 5) give the centre (5, 3), width 6 and
        // height 4.
        place(mat, Point3(0.5f * (m_first.x + p.x), 0.5f * (m_first.y + p.y), m_first.z));
        setSizes(light, std::fabs(p.x - m_first.x), std::fabs(p.y - m_first.y));
        return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
    }
};

/// Cylinder: centre, radius, then the height dragged along the plane's +z.
class CylinderCreate : public ShapeCreate {
protected:
    // Point 1 sets the radius, later points the height. The place of the cylinder stays at the
    // first click, as the matrix is not touched here.
    int drag(ViewExp* vpt, int msg, int point, IPoint2 m, const Point3& p, Matrix3&) override {
        if (point == 1) {
            const float d = (p - m_first).Length();
            // A token height comes with the radius because CylinderLightType rebuilds its mesh
            // only when both sizes are above zero. A radius of 20 gets a height of 0.02, so the
            // drag shows a flat ring that follows the mouse.
            setSizes(light, d, 0.001f * d);
            // Overwritten at each message of this stage, so it ends as the screen position of the
            // radius click, from which the height is then measured.
            m_screen = m;
            return CREATE_CONTINUE;
        }
        const float height = vpt ? vpt->SnapLength(vpt->GetCPDisp(m_first, Point3(0, 0, 1), m_screen, m)) : 0.f;
        if (light && light->pblock) {
            // The sign is dropped: dragging down by 5 gives the same height as dragging up by 5,
            // and the cylinder still rises from its base towards +z.
            light->pblock->SetValue(E::HEIGHT, 0, std::fabs(height));
        }
        return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
    }

private:
    IPoint2 m_screen;
};

// One callback per way of creating, shared by all lights. getCreateCallback points it at the light
// being created before handing it out, so two creations cannot run through the same callback at
// once.
RadiusCreate g_radiusCreate;
RectangleCreate g_rectangleCreate;
CylinderCreate g_cylinderCreate;

// A zero vector stays zero instead of being divided by its length.
Point3 normalised(const Point3& p) {
    const float l = p.Length();
    return l > 0.f ? p * (1.f / l) : Point3();
}

/// The sphere's mesh: 2n segments around and n rings, its poles on z.
void buildSphere(Mesh& mesh, float r, int n) { buildSphereMesh(mesh, r, 2 * n, n, 1); }

// Keeps the mesh together with the radius and segment count it was built from, and rebuilds only
// when one of them changes. The other methods use the stored radius, so getMesh must run first for
// the time in question; the other three shapes follow the same pattern.
class SphereLightType : public Abstract::LightType {
public:
    explicit SphereLightType(Light* light) : LightType(light) { buildSphere(m_mesh, m_radius, m_segments); }
    Mesh& getMesh(TimeValue t) override {
        const float r = atLeastMin(m_light->pblock->GetFloat(E::WIDTH, t));
        // Three segments are the fewest that enclose an area; the upper limit keeps the mesh small
        // whatever the parameter says.
        const int n = std::clamp(m_light->pblock->GetInt(E::SEGMENTS, t), 3, 128);
        if (r != m_radius || n != m_segments) {
            m_radius = r;
            m_segments = n;
            buildSphere(m_mesh, r, n);
        }
        return m_mesh;
    }
    std::vector<Point3> getDirectionLines(TimeValue t, float scale) override {
        const float length = lineLength(t, scale);
        std::vector<Point3> points;
        // Rings at 30 to 150 degrees from +z leave out the poles, where ten lines would coincide.
        // That makes 50 lines, each a start on the surface and an end further out along the same
        // radius.
        for (int i = 1; i <= 5; ++i) {
            const float theta = 30.f * float(i) * DEG;
            for (int j = 0; j < 10; ++j) {
                const float phi = 36.f * float(j) * DEG;
                const Point3 dir(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta));
                points.push_back(dir * m_radius);
                points.push_back(dir * (m_radius + length));
            }
        }
        return points;
    }
    Box3 getBounds() const override {
        Box3 b;
        b += Point3(-m_radius, -m_radius, -m_radius);
        b += Point3(m_radius, m_radius, m_radius);
        return b;
    }
    CreateMouseCallBack* getCreateCallback() override {
        g_radiusCreate.light = m_light;
        return &g_radiusCreate;
    }
    int shape() const override { return E::SPHERE; }

private:
    float m_radius = E::MIN_SIZE;
    int m_segments = 16;
};

class RectangleLightType : public Abstract::LightType {
public:
    explicit RectangleLightType(Light* light) : LightType(light) { build(); }
    Mesh& getMesh(TimeValue t) override {
        const float w = atLeastMin(m_light->pblock->GetFloat(E::WIDTH, t));
        const float h = atLeastMin(m_light->pblock->GetFloat(E::HEIGHT, t));
        if (w != m_width || h != m_height) {
            m_width = w;
            m_height = h;
            build();
        }
        return m_mesh;
    }
    std::vector<Point3> getDirectionLines(TimeValue t, float scale) override {
        const float length = lineLength(t, scale);
        // At 1 the sideways part of each direction vanishes and the lines run parallel to -z; at 0
        // they fan out the most. Values outside 0..1 are clamped so the fan cannot turn inwards.
        const float D = std::clamp(m_light->pblock->GetFloat(E::DIRECTIONALITY, t), 0.f, 1.f);
        const float F = std::sqrt(0.04f * m_width * m_height);
        std::vector<Point3> points;
        for (int i = -2; i <= 2; ++i) {
            for (int k = -2; k <= 2; ++k) {
                // The 5 by 5 grid reaches 0.4 of each side from the centre, so the starts stay
                // inside the edges at 0.5.
                const Point3 start(0.2f * m_width * float(i), 0.2f * m_height * float(k), 0.f);
                const Point3 dir =
                    normalised(Point3((1.f - D) * F * float(i), (1.f - D) * F * float(k), -0.25f * std::sqrt(m_width * m_height)));
                points.push_back(start);
                points.push_back(start + dir * length);
            }
        }
        return points;
    }
    Box3 getBounds() const override {
        Box3 b;
        b += Point3(-0.5f * m_width, -0.5f * m_height, 0.f);
        b += Point3(0.5f * m_width, 0.5f * m_height, 0.f);
        return b;
    }
    CreateMouseCallBack* getCreateCallback() override {
        g_rectangleCreate.light = m_light;
        return &g_rectangleCreate;
    }
    int shape() const override { return E::RECTANGLE; }

private:
    // Two triangles that share the diagonal 0-2. Their corners run clockwise seen from +z, so the
    // face normals point to -z, the side the direction lines leave from.
    void build() {
        const float w = 0.5f * m_width, h = 0.5f * m_height;
        m_mesh = Mesh();
        m_mesh.verts = {Point3(-w, -h, 0), Point3(w, -h, 0), Point3(w, h, 0), Point3(-w, h, 0)};
        Face a, b;
        a.v[0] = 0, a.v[1] = 2, a.v[2] = 1;
        b.v[0] = 2, b.v[1] = 0, b.v[2] = 3;
        // Edge A is the diagonal in both faces. Leaving out its flag keeps it from being drawn,
        // and the outline shows as four edges.
        a.flags = b.flags = EDGE_B | EDGE_C;
        a.smGroup = b.smGroup = 0;
        m_mesh.faces = {a, b};
        // Comes after the faces are set, since the map faces are filled by index below without
        // being resized here.
        m_mesh.setMapSupport(1, true);
        MeshMap& map = m_mesh.maps[1];
        map.tv = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
        map.tf[0].t[0] = 0, map.tf[0].t[1] = 2, map.tf[0].t[2] = 1;
        map.tf[1].t[0] = 2, map.tf[1].t[1] = 0, map.tf[1].t[2] = 3;
    }
    float m_width = E::MIN_SIZE;
    float m_height = E::MIN_SIZE;
};

class DiskLightType : public Abstract::LightType {
public:
    explicit DiskLightType(Light* light) : LightType(light) { build(); }
    Mesh& getMesh(TimeValue t) override {
        const float r = atLeastMin(std::max(m_light->pblock->GetFloat(E::WIDTH, t), 0.f));
        const int n = std::clamp(m_light->pblock->GetInt(E::SEGMENTS, t), 3, 128);
        if (r != m_radius || n != m_segments) {
            m_radius = r;
            m_segments = n;
            build();
        }
        return m_mesh;
    }
    std::vector<Point3> getDirectionLines(TimeValue t, float scale) override {
        const float length = lineLength(t, scale);
        const float D = std::clamp(m_light->pblock->GetFloat(E::DIRECTIONALITY, t), 0.f, 1.f);
        std::vector<Point3> points;
        for (int i = 0; i < 3; ++i) {
            // The rings sit in the middle of three equal bands of the radius: for a radius of 6
            // they lie at 1, 3 and 5.
            const float rho = (float(i) + 0.5f) * m_radius / 3.f;
            for (int j = 0; j < 9; ++j) {
                const float phi = 40.f * float(j) * DEG;
                const Point3 start(rho * std::cos(phi), rho * std::sin(phi), 0.f);
                // The sideways part grows with the distance from the centre, so outer lines lean
                // further. With radius 6 and directionality 0, the outer ring's line at phi 0
                // heads along (5, 0, -3); at directionality 1 it points straight to -z.
                const Point3 dir = normalised(
                    Point3((1.f - D) * rho * std::cos(phi), (1.f - D) * rho * std::sin(phi), -0.5f * m_radius));
                points.push_back(start);
                points.push_back(start + dir * length);
            }
        }
        return points;
    }
    Box3 getBounds() const override {
        Box3 b;
        b += Point3(-m_radius, -m_radius, 0.f);
        b += Point3(m_radius, m_radius, 0.f);
        return b;
    }
    CreateMouseCallBack* getCreateCallback() override {
        g_radiusCreate.light = m_light;
        return &g_radiusCreate;
    }
    int shape() const override { return E::DISK; }

private:
    // A fan around vertex 0. Rim vertices and their texture points are pushed in the same order,
    // so a face can use one set of indices for both.
    void build() {
        const int n = m_segments;
        m_mesh = Mesh();
        m_mesh.verts.push_back(Point3(0, 0, 0));
        for (int j = 0; j < n; ++j) {
            const float a = 2.f * Math::PI * float(j) / float(n);
            m_mesh.verts.push_back(Point3(m_radius * std::cos(a), m_radius * std::sin(a), 0.f));
        }
        m_mesh.setMapSupport(1, true);
        MeshMap& map = m_mesh.maps[1];
        map.tv.push_back(Point3(0.5f, 0.5f, 0.f));
        for (int j = 0; j < n; ++j) {
            const float a = 2.f * Math::PI * float(j) / float(n);
            map.tv.push_back(Point3(0.5f * (1.f + std::cos(a)), 0.5f * (1.f + std::sin(a)), 0.5f));
        }
        for (int j = 0; j < n; ++j) {
            Face f;
            f.v[0] = 0;
            // The modulo closes the fan: with n = 3 the last face is (0, 1, 3). Taking the next
            // rim vertex before the current one turns the normals to -z, as in the rectangle.
            f.v[1] = std::uint32_t((j + 1) % n + 1);
            f.v[2] = std::uint32_t(j + 1);
            // Edge B joins the two rim vertices, so the circle is drawn and the spokes are not.
            f.flags = EDGE_B;
            f.smGroup = 1;
            m_mesh.faces.push_back(f);
        }
        // The map channel was enabled while the mesh had no faces, so its face list is sized here
        // before the copy.
        map.tf.resize(m_mesh.faces.size());
        for (std::size_t f = 0; f < m_mesh.faces.size(); ++f) {
            for (int k = 0; k < 3; ++k) {
                map.tf[f].t[k] = m_mesh.faces[f].v[k];
            }
        }
    }
    float m_radius = E::MIN_SIZE;
    int m_segments = 16;
};

class CylinderLightType : public Abstract::LightType {
public:
    explicit CylinderLightType(Light* light) : LightType(light) { build(); }
    // Unlike the other shapes, a size of zero or less is not raised to MIN_SIZE but skips the
    // rebuild, even if the segment count has changed.
    Mesh& getMesh(TimeValue t) override {
        const float wr = m_light->pblock->GetFloat(E::WIDTH, t);
        const float hr = m_light->pblock->GetFloat(E::HEIGHT, t);
        const int n = std::clamp(m_light->pblock->GetInt(E::SEGMENTS, t), 3, 128);
        // Without both sizes the previous mesh stays.
        if (wr > 0.f && hr > 0.f) {
            const float r = atLeastMin(wr), h = atLeastMin(hr);
            if (r != m_radius || h != m_height || n != m_segments) {
                m_radius = r;
                m_height = h;
                m_segments = n;
                build();
            }
        }
        return m_mesh;
    }
    std::vector<Point3> getDirectionLines(TimeValue t, float scale) override {
        const float length = lineLength(t, scale);
        std::vector<Point3> points;
        for (int i = 0; i < 5; ++i) {
            // Five rings at 0.1, 0.3, 0.5, 0.7 and 0.9 of the height. The lines go straight out
            // from the side, and the directionality parameter has no part in them.
            const float z = (float(i) + 0.5f) * 0.2f * m_height;
            for (int j = 0; j < 9; ++j) {
                const float phi = 40.f * float(j) * DEG;
                const Point3 dir(std::cos(phi), std::sin(phi), 0.f);
                const Point3 start(m_radius * dir.x, m_radius * dir.y, z);
                points.push_back(start);
                points.push_back(start + dir * length);
            }
        }
        return points;
    }
    Box3 getBounds() const override {
        Box3 b;
        b += Point3(-m_radius, -m_radius, 0.f);
        // The body stands on the light's origin and reaches up to m_height, so these bounds are
        // not centred in z as the sphere's are.
        b += Point3(m_radius, m_radius, m_height);
        return b;
    }
    CreateMouseCallBack* getCreateCallback() override {
        g_cylinderCreate.light = m_light;
        return &g_cylinderCreate;
    }
    int shape() const override { return E::CYLINDER; }

private:
    // Builds the side wall only, without caps. Vertices 0 to n - 1 form the bottom ring and n to
    // 2n - 1 the top one, so adding n to an index moves straight up.
    void build() {
        const int n = m_segments;
        m_mesh = Mesh();
        for (int ring = 0; ring < 2; ++ring) {
            for (int j = 0; j < n; ++j) {
                const float a = 2.f * Math::PI * float(j) / float(n);
                m_mesh.verts.push_back(
                    Point3(m_radius * std::cos(a), m_radius * std::sin(a), ring == 0 ? 0.f : m_height));
            }
        }
        m_mesh.setMapSupport(1, true);
        MeshMap& map = m_mesh.maps[1];
        for (int ring = 0; ring < 2; ++ring) {
            for (int j = 0; j < n; ++j) {
                map.tv.push_back(Point3(float(j) / float(2 * n), float(ring), 0.f));
            }
        }
        for (int j = 0; j < n; ++j) {
            // The modulo joins the last strip to the first: with n = 3 and j = 2 the faces are (2,
            // 0, 5) and (0, 3, 5), their normals pointing outwards.
            const std::uint32_t a = std::uint32_t(j), b = std::uint32_t((j + 1) % n);
            Face lower, upper;
            lower.v[0] = a, lower.v[1] = b, lower.v[2] = std::uint32_t(n) + a;
            // Shows the bottom rim and the upright at a. The upper face adds only the top rim: its
            // upright at b is drawn by the next strip, and the diagonal stays hidden in both.
            lower.flags = EDGE_A | EDGE_C;
            upper.v[0] = b, upper.v[1] = std::uint32_t(n) + b, upper.v[2] = std::uint32_t(n) + a;
            upper.flags = EDGE_B;
            lower.smGroup = upper.smGroup = 1;
            m_mesh.faces.push_back(lower);
            m_mesh.faces.push_back(upper);
        }
        map.tf.resize(m_mesh.faces.size());
        for (std::size_t f = 0; f < m_mesh.faces.size(); ++f) {
            for (int k = 0; k < 3; ++k) {
                map.tf[f].t[k] = m_mesh.faces[f].v[k];
            }
        }
    }
    float m_radius = E::MIN_SIZE;
    float m_height = E::MIN_SIZE;
    int m_segments = 16;
};

} // namespace

// The limit of 250 applies before the scale, so a gizmo size of 2 can still give lines of 500. A
// white light of radiance 100 gets 30 units at scale 1, and one of radiance 1000 would get 300 but
// stops at 250. A negative or non-finite result gives 0, which leaves the start and end of a line
// in one place.
float Abstract::LightType::lineLength(TimeValue t, float scale) const {
    Interval valid = FOREVER;
    const Point3 c = m_light->GetRGBColor(t, valid);
    const float mean = (c.x + c.y + c.z) / 3.f;
    const float radiance = E::toRadiance(m_light->pblock->GetInt(E::INTENSITY_UNITS, t), m_light->emitterArea(),
                                         m_light->pblock->GetFloat(E::INTENSITY, t), shape());
    const float length = std::min(mean * radiance * 0.3f, 250.f) * scale;
    return std::isfinite(length) ? std::max(length, 0.f) : 0.f;
}

// The caller owns the result, which keeps only a plain pointer to the light and so must not
// outlive it. A new shape needs its case here: an unknown number ends in VELMIX_STOP and does not
// fall back to another shape.
std::unique_ptr<Abstract::LightType> makeLightType(Light* light, int shape) {
    switch (shape) {
    case E::SPHERE:
        return std::make_unique<SphereLightType>(light);
    case E::RECTANGLE:
        return std::make_unique<RectangleLightType>(light);
    case E::DISK:
        return std::make_unique<DiskLightType>(light);
    case E::CYLINDER:
        return std::make_unique<CylinderLightType>(light);
    default:
        VELMIX_STOP();
    }
}

} // namespace Velmix
