#pragma once
// Scene objects: the base Object with its evaluation (ObjectState), geometry objects, triangle
// meshes (Mesh, TriObject), modifiers and derived objects (a base object under a stack of
// modifiers), cameras, lights and shadow types.
//
// Evaluation: a node evaluates its object reference at a time (INode::EvalWorldState); a derived
// object evaluates its base object and applies its enabled modifiers from the bottom of the
// stack (the last one) to the top (modifier 0) on a copy, so the base object never changes.

#include "host/objects/Animatable.h"
#include "host/objects/ExclList.h"
#include "host/objects/HostMath.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Velmix::Host {

class CreateMouseCallBack;
class GraphicsWindow;
class INode;
class Interface;
class Mesh;
class Object;
class Texmap;
class View;
class ViewExp;
struct HitRegion;
struct HostRect;
struct Material;

using ChannelMask = std::uint32_t;

/// The result of evaluating an object: the object to use (owned by whoever evaluated it) and how
/// long it stays valid.
struct ObjectState {
    Object* obj = nullptr;
    Interval validity = FOREVER;

    ObjectState() = default;
    explicit ObjectState(Object* object) : obj(object) {}
};

class Object : public ReferenceTarget {
public:
    /// The object itself, valid for its validity.
    virtual ObjectState Eval(TimeValue t);
    virtual int IsRenderable() { return 1; }
    virtual Interval ObjectValidity(TimeValue t) { return FOREVER; }
    virtual BOOL CanConvertToType(Class_ID id) { return 0; }
    /// An object of the class (this one when it already is); null when it cannot convert.
    virtual Object* ConvertToType(TimeValue t, Class_ID id) { return nullptr; }
    /// The object at the bottom of a modifier stack; itself for other objects.
    virtual Object* FindBaseObject() { return this; }
    virtual Box3 GetBoundingBox(TimeValue t) { return Box3(); }
    /// A new object for a modifier stack to change the channels of (ChannelMask bits); the data
    /// of other channels may be shared with this one. The caller owns it; null when the object
    /// cannot be copied. By default a full copy (Clone).
    virtual Object* ShallowCopy(ChannelMask channels);

    // Viewports (GraphicsWindow.h). By default an object that converts to a triangle mesh draws
    // its mesh in the node's wire colour and is hit through it.
    /// Draws the object into the viewport's graphics window; returns 0.
    virtual int Display(TimeValue t, INode* node, ViewExp* vpt, int flags);
    /// Non-zero when the object is hit; the window's hit distance tells how far.
    virtual int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt);
    /// The callback that creates the object by mouse; null when it is not created that way.
    virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
    virtual void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box);
    virtual void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box);
    /// The name of the object in the modifier stack.
    virtual const MCHAR* GetObjectName() { return u""; }
};

class GeomObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    /// The mesh to render at t as the view sees it; null when the object has none. needDelete
    /// says whether the caller deletes it (Mesh::DeleteThis); otherwise it stays the object's and
    /// may change at the object's next evaluation. Serialised (SerialSection).
    virtual Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete);
};

// Face flags: edge visibility (edge k runs from corner k to corner k + 1) and hidden faces.
constexpr std::uint16_t EDGE_A = 0x1;
constexpr std::uint16_t EDGE_B = 0x2;
constexpr std::uint16_t EDGE_C = 0x4;
constexpr std::uint16_t FACE_HIDDEN = 0x8;

struct Face {
    std::uint32_t v[3] = {0, 0, 0};
    std::uint32_t smGroup = 0;
    std::uint16_t matId = 0;
    /// EDGE_A, EDGE_B, EDGE_C and FACE_HIDDEN.
    std::uint16_t flags = EDGE_A | EDGE_B | EDGE_C;

    int getMatID() const { return matId; }
    void setMatID(int id) { matId = std::uint16_t(id); }
    bool Hidden() const { return (flags & FACE_HIDDEN) != 0; }
};

struct TVFace {
    std::uint32_t t[3] = {0, 0, 0};
};

/// One mapping channel: its coordinates and one face of indices per mesh face.
struct MeshMap {
    std::vector<Point3> tv;
    std::vector<TVFace> tf;
    bool IsUsed() const { return !tf.empty(); }
};

class Mesh;

/// Normals given per face corner: a normal table and, for every face, the index of each
/// corner's normal. The layer builds them from the smoothing groups: corners of faces that share
/// a smoothing group bit at a vertex share one normal (the area-weighted sum of their face
/// normals); a face without smoothing group has its own face normal. Normals may also be given
/// explicitly (custom normals, e.g. of a mesh file): those stay as they are, and building only
/// completes the corners that point at no explicit normal.
class MeshNormalSpec {
public:
    int GetNumNormals() const { return int(m_normals.size()); }
    int GetNumFaces() const { return int(m_faces.size()); }
    Point3& Normal(int i) { return m_normals[std::size_t(i)]; }
    const Point3& Normal(int i) const { return m_normals[std::size_t(i)]; }
    /// The normal index of a corner; -1 outside the table.
    int GetNormalIndex(int face, int corner) const;
    /// Builds the table when the mesh changed since it was built (or never was).
    void CheckNormals();
    /// Forgets the built normals (the mesh changed); explicit normals stay.
    void Invalidate() { m_built = false; }

    // Explicit normals. Setting them leaves the table to be completed by CheckNormals.
    /// Resizes the table; new entries are zero and not explicit.
    void SetNumNormals(int n);
    /// Resizes the face table; new corners point at no normal (-1).
    void SetNumFaces(int n);
    /// Sets normal i (normalised) and makes it explicit.
    void SetNormal(int i, const Point3& normal);
    void SetNormalExplicit(int i, bool on);
    bool GetNormalExplicit(int i) const;
    /// Points a corner at normal (-1: to be completed).
    void SetNormalIndex(int face, int corner, int normal);

private:
    friend class Mesh;
    Mesh* m_parent = nullptr;
    bool m_built = false;
    std::vector<Point3> m_normals;
    std::vector<bool> m_explicit;
    std::vector<std::array<int, 3>> m_faces;
};

/// A triangle mesh with mapping channels (channel 1 is the default texture channel, channel 0
/// the vertex colours) and optional specified normals.
class Mesh {
public:
    Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    virtual ~Mesh();
    /// Frees a mesh the caller was told to delete.
    void DeleteThis() { delete this; }

    void setNumVerts(int n) { verts.resize(std::size_t(n < 0 ? 0 : n)); }
    void setNumFaces(int n) { faces.resize(std::size_t(n < 0 ? 0 : n)); }
    int getNumVerts() const { return int(verts.size()); }
    int getNumFaces() const { return int(faces.size()); }
    Box3 getBoundingBox(const Matrix3* tm = nullptr) const;
    /// Draws the faces (material's diffuse colour; none in wireframe) and visible edges (line
    /// colour) into the window (GraphicsWindow.cpp).
    void render(GraphicsWindow* gw, Material* material, HostRect* damage, int components, int numMaterials = 1);
    /// Hit tests the faces (edges in wireframe) against the region; non-zero on a hit.
    BOOL select(GraphicsWindow* gw, Material* material, HitRegion* region, int abortOnHit = 0, int numMaterials = 1);
    /// IMESH_DISPLAY2_INTERFACE_ID: the mesh's render-item generation (RenderItems.h); the
    /// interface speaks for the mesh asked last.
    BaseInterface* GetInterface(Interface_ID id);
    /// Every face index refers to an existing vertex, and every used mapping channel has one face
    /// per mesh face whose indices exist.
    bool isValid() const;

    // Mapping channels.
    /// Channels 0 to getNumMaps() - 1 exist (used or not); at most MAX_MESHMAPS.
    int getNumMaps() const { return int(maps.size()); }
    void setNumMaps(int n);
    bool mapSupport(int channel) const;
    /// Makes the channel exist and, when support is set, gives it one (zero) face per mesh face.
    void setMapSupport(int channel, bool support = true);
    int getNumMapVerts(int channel) const;
    void setNumMapVerts(int channel, int n);
    Point3* mapVerts(int channel);
    TVFace* mapFaces(int channel);

    // Specified normals.
    /// Makes the mesh carry specified normals (built by MeshNormalSpec::CheckNormals).
    void SpecifyNormals();
    /// The specified normals; null when the mesh has none.
    MeshNormalSpec* GetSpecifiedNormals() { return m_specified ? &m_normals : nullptr; }
    void ClearSpecifiedNormals() { m_specified = false; }

    static constexpr int MAX_MESHMAPS = 100;

    std::vector<Point3> verts;
    std::vector<Face> faces;
    std::vector<MeshMap> maps;

private:
    bool m_specified = false;
    MeshNormalSpec m_normals;
};

class View;

class TriObject : public GeomObject {
public:
    Class_ID ClassID() override { return TRIOBJ_CID; }
    void GetClassName(MSTR& name) override { name = u"Editable Mesh"; }
    BOOL CanConvertToType(Class_ID id) override { return id == TRIOBJ_CID ? 1 : 0; }
    Object* ConvertToType(TimeValue t, Class_ID id) override { return id == TRIOBJ_CID ? this : nullptr; }
    Box3 GetBoundingBox(TimeValue t) override { return mesh.getBoundingBox(); }
    /// Its own mesh, not to be deleted.
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    Mesh& GetMesh() { return mesh; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    Mesh mesh;
};

TriObject* CreateNewTriObject();

/// Channels of an object in a modifier stack (bits).
using ChannelMask = std::uint32_t;
constexpr ChannelMask TOPO_CHANNEL = 0x1;
constexpr ChannelMask GEOM_CHANNEL = 0x2;
constexpr ChannelMask MTL_CHANNEL = 0x8;
constexpr ChannelMask ALL_CHANNELS = 0x800027FF;
/// The input class of a modifier that takes any object.
constexpr Class_ID defObjectClassID(0x2000, 0);

/// What a modifier sees of its place in a stack.
struct ModContext {
    Matrix3 tm;
    Box3 box;
};

class Modifier : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
    /// Changes the object of os (the working copy of the stack) at t.
    virtual void ModifyObject(TimeValue t, ModContext& context, ObjectState* os, INode* node) {}
    virtual Interval LocalValidity(TimeValue t) { return FOREVER; }
    /// Draws the modifier's gizmo (context: its place in the stack, may be null); returns 0.
    virtual int Display(TimeValue t, INode* node, ViewExp* vpt, int flags, ModContext* context) { return 0; }
    virtual int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
                        ModContext* context) {
        return 0;
    }
    virtual void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box, ModContext* context) {}
    virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
    virtual const MCHAR* GetObjectName() { return u""; }
    /// The channels the modifier reads and those it changes (ChannelMask bits).
    virtual ChannelMask ChannelsUsed() { return 0; }
    virtual ChannelMask ChannelsChanged() { return 0; }
    /// The class of object the modifier works on: the stack converts the object below to it
    /// when it is another (defObjectClassID: any object).
    virtual Class_ID InputType() { return defObjectClassID; }
    /// Whether the modifier applies; bits A_MOD_DISABLED and A_MOD_DISABLED_IN_RENDER switch it off.
    bool IsEnabled() const { return (GetAFlags() & (A_MOD_DISABLED | A_MOD_DISABLED_IN_RENDER)) == 0; }

    static constexpr DWORD A_MOD_DISABLED_IN_RENDER = 0x20;
    static constexpr DWORD A_MOD_DISABLED = 0x200;
};

/// A base object under a stack of modifiers. References: 0 the base object, 1 + i modifier i
/// (modifier 0 is the top of the stack).
class IDerivedObject : public Object {
public:
    IDerivedObject() = default;
    ~IDerivedObject() override;

    SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
    Class_ID ClassID() override { return DERIVOB_CID; }
    void GetClassName(MSTR& name) override { name = u"Derived Object"; }

    virtual int NumModifiers() { return int(m_modifiers.size()); }
    virtual Object* GetObjRef() { return m_base; }
    virtual Modifier* GetModifier(int index);
    /// Inserts the modifier above the one at `before` (0: on top of the stack).
    virtual void AddModifier(Modifier* modifier, int before = 0);
    virtual void DeleteModifier(int index);
    virtual void ReferenceObject(Object* base) { ReplaceReference(0, base); }

    ObjectState Eval(TimeValue t) override;
    Object* FindBaseObject() override;
    BOOL CanConvertToType(Class_ID id) override;
    Object* ConvertToType(TimeValue t, Class_ID id) override;

    int NumRefs() override { return 1 + int(m_modifiers.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    Object* m_base = nullptr;
    std::vector<Modifier*> m_modifiers;
    // The result of the last evaluation; owned.
    Object* m_working = nullptr;
};

IDerivedObject* CreateDerivedObject(Object* base);

/// A copy of object whose references are copies too, while what those references hold (maps,
/// nodes, controllers) is shared with object: the shallow copy of an object whose state is its
/// parameter blocks. Null for a null object or one that does not copy.
Object* CopySharingReferencedTargets(Object* object);

/// What a camera gives a renderer at a time.
struct CameraState {
    BOOL isOrtho = 0;
    float fov = 0.7853982f;
    float tdist = 100.f;
    BOOL manualClip = 0;
    float hither = 1.f;
    float yon = 1000.f;
    float nearRange = 0.f;
    float farRange = 1000.f;
};

class CameraObject : public Object {
public:
    SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
    virtual RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* state) = 0;
    virtual int IsOrtho() = 0;
    virtual void SetOrtho(BOOL ortho) = 0;
    /// Horizontal field of view in radians.
    virtual float GetFOV(TimeValue t, Interval& valid) = 0;
    virtual void SetFOV(TimeValue t, float fov) = 0;
    virtual float GetTDist(TimeValue t, Interval& valid) = 0;
    virtual void SetTDist(TimeValue t, float distance) = 0;
    /// The near (which 0) or far (which 1) environment range.
    virtual float GetEnvRange(TimeValue t, int which, Interval& valid) = 0;
    virtual void SetEnvRange(TimeValue t, int which, float range) = 0;
    /// Brings a target distance up to date from the node's target (no target: nothing).
    virtual void UpdateTargDistance(TimeValue t, INode* node) {}
    /// Whether the camera clips manually, and its clipping distances (which 0 near, 1 far).
    virtual int GetManualClip() { return 0; }
    virtual float GetClipDist(TimeValue t, int which, Interval& valid) { return which == 0 ? 1.f : 1000.f; }
    /// Whether a multi-pass effect (the host's own depth of field or motion blur) is on.
    virtual BOOL GetMultiPassEffectEnabled(TimeValue t, Interval& valid) { return 0; }

    float GetFOV(TimeValue t) {
        Interval valid = FOREVER;
        return GetFOV(t, valid);
    }
    float GetTDist(TimeValue t) {
        Interval valid = FOREVER;
        return GetTDist(t, valid);
    }
    float GetEnvRange(TimeValue t, int which) {
        Interval valid = FOREVER;
        return GetEnvRange(t, which, valid);
    }
    float GetClipDist(TimeValue t, int which) {
        Interval valid = FOREVER;
        return GetClipDist(t, which, valid);
    }
};

/// The host's own camera: values held directly (not animated).
class GenCamera : public CameraObject {
public:
    using CameraObject::GetEnvRange;
    using CameraObject::GetFOV;
    using CameraObject::GetTDist;

    Class_ID ClassID() override { return FREE_CAMERA_CID; }
    void GetClassName(MSTR& name) override { name = u"FreeCamera"; }
    RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* state) override;
    int IsOrtho() override { return m_state.isOrtho; }
    void SetOrtho(BOOL ortho) override { m_state.isOrtho = ortho; }
    float GetFOV(TimeValue t, Interval& valid) override { return m_state.fov; }
    void SetFOV(TimeValue t, float fov) override { m_state.fov = fov; }
    float GetTDist(TimeValue t, Interval& valid) override { return m_state.tdist; }
    void SetTDist(TimeValue t, float distance) override { m_state.tdist = distance; }
    float GetEnvRange(TimeValue t, int which, Interval& valid) override;
    void SetEnvRange(TimeValue t, int which, float range) override;
    int GetManualClip() override { return m_state.manualClip; }
    void SetManualClip(BOOL on) { m_state.manualClip = on; }
    float GetClipDist(TimeValue t, int which, Interval& valid) override {
        return which == 0 ? m_state.hither : m_state.yon;
    }
    void SetClipDist(int which, float distance) { (which == 0 ? m_state.hither : m_state.yon) = distance; }
    BOOL GetMultiPassEffectEnabled(TimeValue t, Interval& valid) override { return m_multiPass; }
    void SetMultiPassEffectEnabled(BOOL on) { m_multiPass = on; }
    /// Whether the viewports show the camera's cone.
    virtual int GetConeState() { return m_coneShown; }
    virtual void SetConeState(int shown) { m_coneShown = shown; }
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

protected:
    CameraState m_state;
    BOOL m_multiPass = 0;
    int m_coneShown = 0;
};

class Texmap;
class ToneOperator;

/// The host's physical camera (release 2016 on): a camera with film, lens, shutter, exposure and
/// bokeh settings. Distances in scene units; the film width and focal length in scene units.
class IPhysicalCamera : public GenCamera {
public:
    virtual Point2 GetFilmPlaneOffset(TimeValue t, Interval& valid) = 0;
    virtual float GetFocusDistance(TimeValue t, Interval& valid) = 0;
    virtual float GetEffectiveLensFocalLength(TimeValue t, Interval& valid) = 0;
    virtual float GetFilmWidth(TimeValue t, Interval& valid) = 0;
    virtual float GetLensApertureFNumber(TimeValue t, Interval& valid) = 0;
    virtual float GetShutterDurationInFrames(TimeValue t, Interval& valid) = 0;
    virtual float GetShutterOffsetInFrames(TimeValue t, Interval& valid) = 0;
    virtual BOOL GetMotionBlurEnabled(TimeValue t, Interval& valid) = 0;
    /// The exposure value and the white balance the camera's exposure control uses.
    virtual float GetEffectiveEV(TimeValue t, Interval& valid) = 0;
    virtual float GetEffectiveISO(TimeValue t, Interval& valid) = 0;
    virtual Color GetWhiteBalanceColor(TimeValue t, Interval& valid) = 0;
    virtual BOOL GetDOFEnabled(TimeValue t, Interval& valid) = 0;
    /// 0 circular, 1 bladed, 2 from a texture.
    virtual int GetBokehShape(TimeValue t, Interval& valid) = 0;
    virtual int GetBokehNumberOfBlades(TimeValue t, Interval& valid) = 0;
    virtual float GetBokehBladesRotationDegrees(TimeValue t, Interval& valid) = 0;
    virtual Texmap* GetBokehTexture(TimeValue t, Interval& valid) = 0;
};

/// The host's exposure control of the render.
class ToneOperator : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return TONE_OPERATOR_CLASS_ID; }
    virtual BOOL Active(TimeValue t) { return 1; }
};

/// The exposure control that follows the physical cameras.
class IPhysicalCameraToneOperator : public ToneOperator {};

class ObjLightDesc;
class RenderGlobalContext;
class ShadowType;

/// A light. Its descriptor (CreateLightDesc) computes its illumination during a render.
struct LightState;

class LightObject : public Object {
public:
    SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
    /// Fills state with the light at t (its transform excepted) and narrows valid; REF_SUCCEED
    /// when the light gives a state.
    virtual RefResult EvalLightState(TimeValue t, Interval& valid, LightState* state) { return REF_FAIL; }
    /// A descriptor of the light for one render, owned by the caller; null when the light gives
    /// none.
    virtual ObjLightDesc* CreateLightDesc(RenderGlobalContext* context, INode* node, BOOL forceShadowBuffer = 0) {
        return nullptr;
    }
    /// The nodes the light includes or excludes.
    virtual ExclList& GetExclList() { return m_exclusions; }
    /// Whether GetExclList lists the nodes lit (else the nodes left out).
    virtual BOOL Include() { return GetExclList().TestFlag(NT_INCLUDE) ? 1 : 0; }

private:
    ExclList m_exclusions;
};

// GenLight::GetAtten and SetAtten: near start and end, far start and end.
constexpr int ATTEN1_START = 0;
constexpr int ATTEN1_END = 1;
constexpr int ATTEN_START = 2;
constexpr int ATTEN_END = 3;

/// The host's general light: switches, colour, intensity, shadows and a projector map.
class GenLight : public LightObject {
public:
    virtual BOOL GetUseLight() { return 1; }
    virtual void SetUseLight(int on) {}
    virtual int GetShadow() { return 0; }
    virtual void SetShadow(int on) {}
    /// Whether the light uses the host's global shadow settings.
    virtual int GetUseGlobal() { return 0; }
    virtual ShadowType* GetShadowGenerator() { return nullptr; }
    virtual void SetShadowGenerator(ShadowType* generator) {}
    virtual Texmap* GetProjMap() { return nullptr; }
    virtual BOOL GetAffectDiffuse() { return 1; }
    virtual BOOL GetAffectSpecular() { return 1; }
    virtual Point3 GetRGBColor(TimeValue t, Interval& valid) { return Point3(1.f, 1.f, 1.f); }
    virtual float GetIntensity(TimeValue t, Interval& valid) { return 1.f; }
    virtual Point3 GetHSVColor(TimeValue t, Interval& valid) { return Point3(1.f, 1.f, 1.f); }
    /// The host's light type: 0 omni, 1 spot, 2 directional (Lights.h: OMNI_LGT ...).
    virtual int Type() { return 0; }
    virtual BOOL IsSpot() { return 0; }
    virtual BOOL IsDir() { return 0; }
    /// 0 rectangular, 1 circular (Lights.h: RECT_LIGHT, CIRCLE_LIGHT).
    virtual int GetSpotShape() { return 1; }
    virtual float GetHotspot(TimeValue t) { return 0.f; }
    virtual float GetFallsize(TimeValue t) { return 0.f; }
    virtual float GetAspect(TimeValue t) { return 1.f; }
    virtual float GetTDist(TimeValue t) { return 0.f; }
    virtual BOOL GetOvershoot() { return 0; }
    virtual BOOL GetAmbientOnly() { return 0; }
    virtual float GetShadMult(TimeValue t) { return 1.f; }

    // The rest of the host's light interface. A light keeps what it has state for; these
    // defaults answer neutral values and ignore what is set.
    virtual void Enable(int on) { SetUseLight(on); }
    virtual void SetRGBColor(TimeValue t, const Point3& colour) {}
    virtual void SetHSVColor(TimeValue t, const Point3& colour) {}
    virtual void SetIntensity(TimeValue t, float intensity) {}
    virtual void SetType(int type) {}
    virtual void SetSpotShape(int shape) {}
    virtual void SetHotspot(TimeValue t, float angle) {}
    virtual void SetFallsize(TimeValue t, float angle) {}
    virtual void SetAspect(TimeValue t, float aspect) {}
    virtual void SetTDist(TimeValue t, float distance) {}
    /// Moves the target distance to where the node's target is.
    virtual void UpdateTargDistance(TimeValue t, INode* node) {}
    virtual void SetOvershoot(int on) {}
    virtual BOOL GetConeDisplay() { return 0; }
    virtual void SetConeDisplay(int on, int notify = 1) {}
    /// which: ATTEN1_START ... ATTEN_END.
    virtual float GetAtten(TimeValue t, int which) { return 0.f; }
    virtual void SetAtten(TimeValue t, int which, float distance) {}
    virtual BOOL GetUseAtten() { return 0; }
    virtual void SetUseAtten(int on) {}
    virtual BOOL GetUseAttenNear() { return 0; }
    virtual void SetUseAttenNear(int on) {}
    virtual BOOL GetAttenDisplay() { return 0; }
    virtual void SetAttenDisplay(int on) {}
    virtual BOOL GetAttenNearDisplay() { return 0; }
    virtual void SetAttenNearDisplay(int on) {}
    virtual void SetUseGlobal(int on) {}
    /// 0 shadow map, 1 ray traced.
    virtual int GetShadowType() { return 0; }
    virtual void SetShadowType(int type) {}
    /// How the shadow generator works (0: none of the host's own).
    virtual int GetShadowMethod() { return 0; }
    virtual float GetMapBias(TimeValue t) { return 0.f; }
    virtual void SetMapBias(TimeValue t, float bias) {}
    virtual float GetMapRange(TimeValue t) { return 0.f; }
    virtual void SetMapRange(TimeValue t, float range) {}
    virtual int GetMapSize(TimeValue t) { return 0; }
    virtual void SetMapSize(TimeValue t, int size) {}
    virtual float GetRayBias(TimeValue t) { return 0.f; }
    virtual void SetRayBias(TimeValue t, float bias) {}
    virtual BOOL GetAbsMapBias() { return 0; }
    virtual void SetAbsMapBias(int on) {}
    virtual BOOL GetProjector() { return 0; }
    virtual void SetProjector(int on) {}
    virtual void SetProjMap(Texmap* map) {}
    virtual void SetAffectDiffuse(BOOL on) {}
    virtual void SetAffectSpecular(BOOL on) {}
    virtual void SetAmbientOnly(BOOL on) {}
    /// The include/exclude list of the general light (the host's light lister and scripts).
    virtual ExclList& GetExclusionList() { return GetExclList(); }
    virtual void SetExclusionList(ExclList& list) { GetExclList() = list; }
};

class RendContext;
class ShadeContext;

/// A light's shadows for one render, made by its shadow type. Update on the user-interface thread;
/// Sample from any number of render threads at once (it only reads the generator).
class ShadowGenerator {
public:
    virtual ~ShadowGenerator();
    /// Takes the light's placement at t; 1 on success.
    virtual int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, Matrix3& lightToWorld,
                       float aspect, float param, float clipDist) = 0;
    virtual int UpdateViewDepParams(const Matrix3& worldToCam) { return 1; }
    virtual void FreeBuffer() {}
    virtual void DeleteThis() { delete this; }
    /// The share of the light that reaches the shading point (1: unshadowed).
    virtual float Sample(ShadeContext& sc, Point3& normal, Color& colour) = 0;
};

/// The parameter rollout of a shadow type in a light's command-panel page; the light ends it
/// with DeleteThis.
class ShadowParamDlg {
public:
    virtual ~ShadowParamDlg();
    virtual void DeleteThis() = 0;
};

class ShadowType : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return SHADOW_TYPE_CLASS_ID; }
    /// The type's rollout in the command panel of ip; null when it has none.
    virtual ShadowParamDlg* CreateShadowParamDlg(Interface* ip) { return nullptr; }
    /// A generator for one light and render, deleted by DeleteThis; null when the type has none.
    virtual ShadowGenerator* CreateShadowGenerator(LightObject* light, ObjLightDesc* desc, ULONG flags) {
        return nullptr;
    }
    virtual BOOL SupportStdMapInterface() { return 0; }
    /// Whether the type's shadows work for omni lights.
    virtual BOOL CanDoOmni() { return 0; }
};

} // namespace Velmix::Host
