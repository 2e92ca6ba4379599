#pragma once
// What the renderer plug-in and the utilities plug-in agree on without linking each other: the
// class ids of the utilities plug-in's 30 classes and of the renderer, the interface ids through
// which one recognises the other's objects, the parameter ids and reference messages that cross
// between them, and the layout of the records they exchange. Both plug-ins include this header;
// neither includes the other's code.

#include "host/app/FunctionPublishing.h"
#include "host/objects/Animatable.h"
#include "host/objects/Object.h"

#include <cstddef>
#include <string_view>

namespace Velmix::Contract {

using Host::Class_ID;
using Host::Interface_ID;
using Host::SClass_ID;

/// The renderer class of the renderer plug-in (VelmixRenderer).
constexpr Class_ID RENDERER_CLASS_ID(0x62A85DCC, 0x523C3604);

/// One class of the utilities plug-in, in the order LibClassDesc lists them.
struct UtilityClass {
    const char16_t* internalName;
    SClass_ID superClass;
    Class_ID id;
};

inline constexpr UtilityClass UTILITY_CLASSES[] = {
    {u"VelmixMtl", Host::MATERIAL_CLASS_ID, Class_ID(0x70BE6506, 0x448931DD)},
    {u"VelmixLight", Host::LIGHT_CLASS_ID, Class_ID(0x423045E5, 0x294C5879)},
    {u"VelmixShadows", Host::SHADOW_TYPE_CLASS_ID, Class_ID(0x28704565, 0xCC151275)},
    {u"VxFractal", Host::GEOMOBJECT_CLASS_ID, Class_ID(0xA81B220E, 0x7964D0A3)},
    {u"VelmixSky", Host::TEXMAP_CLASS_ID, Class_ID(0x59577962, 0x4CAB7AC1)},
    {u"VelmixAO", Host::TEXMAP_CLASS_ID, Class_ID(0x26EA4249, 0x404B4B59)},
    {u"VelmixSun", Host::LIGHT_CLASS_ID, Class_ID(0x7C3A3C80, 0x09CF576F)},
    {u"VelmixData", Host::TEXMAP_CLASS_ID, Class_ID(0xACE84000, 0x0486165E)},
    {u"VelmixVolumeMtl", Host::MATERIAL_CLASS_ID, Class_ID(0x39874782, 0x378CDE97)},
    {u"VxScatter", Host::GEOMOBJECT_CLASS_ID, Class_ID(0x63B20069, 0x325E5220)},
    {u"VxProxy", Host::GEOMOBJECT_CLASS_ID, Class_ID(0x2B0264BC, 0x05EC07F5)},
    {u"VelmixLightMtl", Host::MATERIAL_CLASS_ID, Class_ID(0x53B7717A, 0x500D5093)},
    {u"VelmixWire", Host::TEXMAP_CLASS_ID, Class_ID(0x6520786F, 0x321045B4)},
    {u"VelmixMix", Host::TEXMAP_CLASS_ID, Class_ID(0x6847286F, 0x3FFFAAB4)},
    {u"VelmixColor", Host::TEXMAP_CLASS_ID, Class_ID(0x68426DCA, 0x372362D4)},
    {u"VelmixCameraMod", Host::OSM_CLASS_ID, Class_ID(0xA387449C, 0x1DEDED8F)},
    {u"VelmixOutput", Host::TEXMAP_CLASS_ID, Class_ID(0x81426DC9, 0x37843900)},
    {u"VelmixPortalMtl", Host::MATERIAL_CLASS_ID, Class_ID(0x76666506, 0x448ADE9D)},
    {u"VelmixFrontBack", Host::TEXMAP_CLASS_ID, Class_ID(0xABCD2067, 0x8723545D)},
    {u"VelmixNormal", Host::TEXMAP_CLASS_ID, Class_ID(0x2870CEAA, 0xCC18437C)},
    {u"VelmixRaySwitch", Host::TEXMAP_CLASS_ID, Class_ID(0x26581A55, 0x5E138D35)},
    {u"VelmixRaySwitchMtl", Host::MATERIAL_CLASS_ID, Class_ID(0x6816116A, 0xABE651DE)},
    {u"VelmixShadowCatcherMtl", Host::MATERIAL_CLASS_ID, Class_ID(0x398ACEAD, 0xACDC3625)},
    {u"VelmixMultiMap", Host::TEXMAP_CLASS_ID, Class_ID(0xBABA3487, 0x30782624)},
    {u"VelmixBitmap", Host::TEXMAP_CLASS_ID, Class_ID(0xABBA5784, 0x65484244)},
    {u"VelmixDisplacementMod", Host::OSM_CLASS_ID, Class_ID(0xAB654816, 0x55168506)},
    {u"VelmixLayeredMtl", Host::MATERIAL_CLASS_ID, Class_ID(0x65486584, 0x8425554E)},
    {u"VelmixRoundEdges", Host::TEXMAP_CLASS_ID, Class_ID(0xCACA4382, 0x1928372D)},
    {u"VelmixFractal2D", Host::TEXMAP_CLASS_ID, Class_ID(0x4F64749D, 0x11711D2B)},
    {u"VelmixColorMapper", Host::TEXMAP_CLASS_ID, Class_ID(0x768EC55B, 0xE1A705DE)},
};

/// Classes every installation lists; the last two only a development environment.
constexpr int UTILITY_CLASS_COUNT = 28;
constexpr int UTILITY_CLASS_COUNT_DEVELOPMENT = 30;

/// The class id of a utilities class by its internal name (compile-time lookups).
constexpr Class_ID utilityClassId(std::u16string_view internalName) {
    for (const UtilityClass& c : UTILITY_CLASSES) {
        if (internalName == c.internalName) {
            return c.id;
        }
    }
    return Class_ID();
}

constexpr Class_ID PHYSICAL_MTL_CLASS_ID = utilityClassId(u"VelmixMtl");
constexpr Class_ID LIGHT_CLASS_ID = utilityClassId(u"VelmixLight");
constexpr Class_ID CAMERA_MOD_CLASS_ID = utilityClassId(u"VelmixCameraMod");
constexpr Class_ID NORMAL_MAP_CLASS_ID = utilityClassId(u"VelmixNormal");

// Interfaces.
/// The material-browser filter both plug-ins carry.
constexpr Interface_ID MTL_FILTER_INTERFACE_ID(0x1D1F513B, 0x6F315A24);
/// The renderer's scripting interface, published for its class.
constexpr Interface_ID VELMIX_FP_INTERFACE_ID(0x0AB39874, 0x00937C45);
/// The template interface every object of the utilities plug-in hands out through
/// GetInterface(TemplateInterface::ID), so that the renderer reaches the template's operations
/// without knowing the object's class.
class TemplateInterface : public Host::BaseInterface {
public:
    static constexpr Interface_ID ID{0x56544D50, 0x4C54454D};
    Interface_ID GetID() override { return ID; }
    /// The object's validity at t: its block's validity (and the class's own narrowing).
    virtual Host::Interval Validity(Host::TimeValue t) = 0;
};

/// The shape of the product's light as a mesh, handed out by the light (GetInterface) so that
/// helpers of either plug-in can turn a light node into triangles.
class LightShapeInterface : public Host::BaseInterface {
public:
    static constexpr Interface_ID ID{0x56584c53, 0x48415045};
    Interface_ID GetID() override { return ID; }
    /// The light's shape mesh at t, owned by the light; null when it has none.
    virtual const Host::Mesh* GetShapeMesh(Host::TimeValue t) = 0;
};

/// The product light's own interface (GetInterface): its shape mesh and its emission, as the
/// light's owner reads them.
class IEmbrixLightInterface : public Host::BaseInterface {
public:
    static constexpr Interface_ID ID{0x03982738, 0x28370295};
    Interface_ID GetID() override { return ID; }
    /// The shape mesh at t; it stays the light's (needDelete false).
    virtual void getLightMesh(Host::TimeValue t, Host::Mesh*& mesh, bool& needDelete) = 0;
    /// The emission at t of the light placed by the node transform: colour, radiance, map.
    virtual void getEmission(Host::TimeValue t, const Host::Matrix3& nodeTm, float colour[3], float& intensity,
                             Host::Texmap*& map) = 0;
};

/// The scatter object: the renderer recognises it by class and reads its instances through the
/// interface its class publishes (ClassDesc::GetInterface(ScatterFpOps::ID)), calling the
/// functions below directly, in this order of declaration, on the user-interface thread.
constexpr Class_ID SCATTER_CLASS_ID = utilityClassId(u"VxScatter");
class ScatterFpOps : public Host::FPInterface {
public:
    static constexpr Interface_ID ID{0x05784ADE, 0x6ACE5785};
    /// Brings the instances of scatter (the object, not its node) up to date for a render at t
    /// seen from renderCameraPos (world space); 0, or 1 when scatter is not a scatter object.
    virtual int update(Host::Object* scatter, const Host::Point3& renderCameraPos, Host::TimeValue t) = 0;
    /// Adds one instance of the source node per instance to the scene (one undo step); 0, or 1.
    virtual int convertToGeometry(Host::Object* scatter, Host::TimeValue t) = 0;
    /// Instances held since the last update, without regenerating; -1 when not a scatter.
    virtual int getNumInstances(Host::Object* scatter) = 0;
    /// The source node of instance instanceId; null outside 0 .. count - 1.
    virtual Host::INode* getInstanceObject(Host::Object* scatter, int instanceId) = 0;
    /// The object-to-world transform of instance instanceId (rows 0-2 the axes, row 3 the
    /// translation); the identity outside 0 .. count - 1. A singular transform is not rendered.
    virtual Host::Matrix3 getInstanceTm(Host::Object* scatter, int instanceId) = 0;
};

// Parameters that cross between the plug-ins.
/// The renderer block's exposure type (0 simple, 1 photographic), read by the camera modifier.
constexpr Host::ParamID RENDERER_EXPOSURE_TYPE_PARAM = 1077;

// Reference messages the utilities plug-in's objects send to their dependents.
/// Parameters of the physical material changed while its parameter 174 is on.
constexpr Host::RefMessage MTL_PARAMS_CHANGED_MESSAGE = 66195;
/// The physical material's enabled displacement map changed.
constexpr Host::RefMessage MTL_DISPLACEMENT_CHANGED_MESSAGE = Host::REFMSG_USER + 0x293;

// Layouts: ids are two 32-bit parts with nothing between them, as scene files and the class
// tables store them.
static_assert(sizeof(Class_ID) == 8 && alignof(Class_ID) == 4);
static_assert(sizeof(Interface_ID) == 8 && alignof(Interface_ID) == 4);
static_assert(std::size(UTILITY_CLASSES) == UTILITY_CLASS_COUNT_DEVELOPMENT);
static_assert(offsetof(UtilityClass, id) % alignof(Class_ID) == 0);

namespace Detail {
constexpr bool classIdsAreUnique() {
    for (std::size_t i = 0; i < std::size(UTILITY_CLASSES); ++i) {
        if (UTILITY_CLASSES[i].id == RENDERER_CLASS_ID) {
            return false;
        }
        for (std::size_t k = i + 1; k < std::size(UTILITY_CLASSES); ++k) {
            if (UTILITY_CLASSES[i].id == UTILITY_CLASSES[k].id) {
                return false;
            }
        }
    }
    return true;
}
} // namespace Detail
static_assert(Detail::classIdsAreUnique(), "two classes of the plug-ins share a class id");

} // namespace Velmix::Contract
