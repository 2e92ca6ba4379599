/*
 * Builds small scenes from host objects. The add functions set up an object, let the host create
 * its node, place the node at time 0 and return it. A camera is also turned by placeLookingAt,
 * while boxes and spheres are only moved. A material from standardMaterial belongs to no node yet;
 * the caller assigns it.
 */
#pragma once
// Host scenes the renderer's tests translate and render.

#include "host/app/Interface.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/Primitives.h"

#include <cmath>

namespace Velmix::Testing {

/// The node's transform: position, and the -z axis towards target (+y as far up as it can be).
inline void placeLookingAt(Host::INode* node, const Host::Point3& position, const Host::Point3& target) {
    const Host::Point3 back = Host::Normalize(position - target);
    // For a node at (0, -10, 0) looking at the origin, back is (0, -1, 0), right becomes (1, 0, 0)
    // and back x right gives (0, 0, 1), so the view stands upright.
    Host::Point3 right = Host::Normalize(Host::CrossProd(Host::Point3(0, 0, 1), back));
    // A view straight up or down has back parallel to z, which leaves the cross product without a
    // direction. With x taken as right, back (0, 0, 1) gives the up axis (0, 1, 0).
    if (right.Length() == 0.f) {
        right = Host::Point3(1, 0, 0);
    }
    node->SetNodeTM(0, Host::Matrix3(right, Host::CrossProd(back, right), back, position));
}

inline Host::INode* addBox(Host::Interface& host, const Host::MCHAR* name, float size, const Host::Point3& at) {
    Host::TriObject* box = Host::CreateNewTriObject();
    Host::BuildBoxMesh(box->mesh, size);
    Host::INode* node = host.CreateObjectNode(box, name);
    node->SetNodeTM(0, Host::Matrix3::Translation(at));
    return node;
}

inline Host::INode* addSphere(Host::Interface& host, const Host::MCHAR* name, float radius, const Host::Point3& at,
                              int segments = 16) {
    auto* sphere = new Host::SphereObject();
    sphere->SetRadius(radius);
    sphere->SetSegments(segments);
    Host::INode* node = host.CreateObjectNode(sphere, name);
    node->SetNodeTM(0, Host::Matrix3::Translation(at));
    return node;
}

inline Host::INode* addCamera(Host::Interface& host, const Host::MCHAR* name, const Host::Point3& at,
                              const Host::Point3& target, float fov = 0.8f) {
    auto* camera = new Host::GenCamera();
    camera->SetFOV(0, fov);
    Host::INode* node = host.CreateObjectNode(camera, name);
    placeLookingAt(node, at, target);
    return node;
}

inline Host::StdMat2* standardMaterial(const Host::MCHAR* name, const Host::Color& diffuse,
                                       const Host::MSTR& bitmapFile = Host::MSTR()) {
    auto* material = new Host::StdMat2();
    material->SetName(name);
    material->SetDiffuseAt(diffuse, 0);
    if (!bitmapFile.empty()) {
        auto* map = new Host::BitmapTex();
        map->SetName(Host::MSTR(name) + u" map");
        map->SetMapName(bitmapFile.c_str());
        material->SetSubTexmap(Host::ID_DI, map);
    }
    return material;
}

} // namespace Velmix::Testing
