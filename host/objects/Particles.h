#pragma once
// The layer's particle system and instancer.
//
// The particle system lays its particles out on a grid (columns x rows x layers, the spacing
// apart, centred on the node), moves them with one speed and gives particle i the age
// t + i x ageStep out of one life span. Its particles belong to its groups in turn (particle i to
// group i mod groups); each group is a node of the system's own (not in the scene) whose object
// answers the particle-group interface: the system node's material and wire colour and, when
// cycleMaterials is on, a material chooser that hands the k-th particle of the group material k.
// Every particle's shape is one mesh: a sphere of radius `size`, or a box of edge `size`.
//
// The mesh particle object is a particle system of the older kind: it renders as one mesh, the
// shape of every particle (a sphere of diameter `size`) where the particle is, and each face of
// particle i carries material id i; a renderer asks it for the particles' velocities to move the
// mesh over the shutter. Its particles sit on a grid (columns x rows, `spacing` apart, centred on
// the node) at time 0 and move with their own velocity: `speed` + i x `speedStep`. Particle i is
// born at `birthTime` + i x `birthStep` and exists from then on, so that the mesh's size changes
// over time as a real emitter's does.
//
// The instancer publishes instances of the render meshes of its source nodes, each with its own
// transform in the instancer's object space, as 64-byte records. An instance whose source node is
// gone or renders nothing is published without a mesh.
//
// Counts come from users: computed in 64 bits and clamped to MAX_PARTICLES (the log says so);
// when the memory for them cannot exist the system has no particles and the log says why.
//
// Thread rules: the user-interface thread.

#include "host/objects/BlockClass.h"
#include "host/objects/Object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmix::Host {

class INode;
class Mtl;

constexpr Interface_ID PARTICLEOBJECTEXT_INTERFACE(0x50617274, 0x45787431);
constexpr Interface_ID PARTICLEGROUP_INTERFACE(0x2c712d9f, 0x7bc54cb0);
constexpr Interface_ID PARTICLE_MATERIAL_CHOOSER_INTERFACE(0x74f93b12, 0x1eb34500);
constexpr Interface_ID INSTANCER_INTERFACE(0x54617e51, 0x67454c0c);

/// The most particles (and instancer instances) one object holds.
constexpr std::int64_t MAX_PARTICLES = 10'000'000;
/// The most particles of an object that renders as one mesh: a face's material id names its
/// particle in 16 bits.
constexpr std::int64_t MAX_MESH_PARTICLES = 65536;

/// What a particle system tells about its particles at the time of its last update.
class IParticleObjectExt : public BaseInterface {
public:
    Interface_ID GetID() override { return PARTICLEOBJECTEXT_INTERFACE; }
    /// Brings the particles to time t; node is the system's node.
    virtual bool UpdateParticles(INode* node, TimeValue t) = 0;
    virtual int NumParticles() = 0;
    /// The particle's shape in its own space; null when it has none.
    virtual Mesh* GetParticleShapeByIndex(int i) = 0;
    /// The node of the particle's group.
    virtual INode* GetParticleGroup(int i) = 0;
    /// The particle's transform in world space; false for an index out of range.
    virtual bool GetParticleTMByIndex(int i, Matrix3& tm) = 0;
    /// Scene units per tick.
    virtual Point3 GetParticleSpeedByIndex(int i) = 0;
    virtual Point3 GetParticlePositionByIndex(int i) = 0;
    virtual TimeValue GetParticleAgeByIndex(int i) = 0;
    virtual TimeValue GetParticleLifeSpanByIndex(int i) = 0;
};

/// A particle system that renders as one mesh of all its particles, in which every face of
/// particle i has material id i. Positions and velocities are in the object's own space (that of
/// its render mesh).
class ParticleObject : public GeomObject {
public:
    ~ParticleObject() override;
    /// Particles the object has (born or not).
    virtual int NumParticles() = 0;
    virtual Point3 ParticlePosition(TimeValue t, int i) = 0;
    /// Scene units per tick; zero for an index out of range.
    virtual Point3 ParticleVelocity(TimeValue t, int i) = 0;
    virtual float ParticleSize(TimeValue t, int i) = 0;
};

/// The interface of a particle group's object.
class IParticleGroup : public BaseInterface {
public:
    Interface_ID GetID() override { return PARTICLEGROUP_INTERFACE; }
    virtual Mtl* GetMaterial() = 0;
    /// 0x00bbggrr.
    virtual DWORD GetWireColor() = 0;
    /// The group's action list; asked for PARTICLE_MATERIAL_CHOOSER_INTERFACE it answers the
    /// chooser when the group has one. Null when the group has no actions.
    virtual BaseInterface* GetActionList() = 0;
};

/// Which of a group's materials its k-th particle gets.
class IParticleMaterialChooser : public BaseInterface {
public:
    Interface_ID GetID() override { return PARTICLE_MATERIAL_CHOOSER_INTERFACE; }
    virtual int GetMaterialIndex(int k) = 0;
};

/// The object a particle group's node holds, as a particle flow object (through modifiers).
Object* GetPFObject(Object* object);

/// One published instance: its transform in the instancer's object space and its mesh (null when
/// it has none). 64 bytes, the mesh at byte 56.
struct InstancerRecord {
    Matrix3 tm;
    std::uint8_t reserved[8] = {};
    Mesh* mesh = nullptr;
};
static_assert(sizeof(InstancerRecord) == 64 && offsetof(InstancerRecord, mesh) == 56);

/// The interface of instancer objects. A reader calls, in this order: beginInstances(t),
/// describe(out), instances(count), then releaseInstances(), endDescribe(), endInstances(t).
class IInstancerInterface : public BaseInterface {
public:
    Interface_ID GetID() override { return INSTANCER_INTERFACE; }
    /// Prepares the instances of time t.
    virtual void beginInstances(TimeValue t) = 0;
    /// Writes 16 bytes that describe the instance set (counts of records and of distinct meshes,
    /// as four 32-bit integers).
    virtual void describe(void* out16) = 0;
    /// The records, valid until releaseInstances; count receives their number.
    virtual const InstancerRecord* instances(int& count) = 0;
    virtual void releaseInstances() = 0;
    virtual void endDescribe() = 0;
    virtual void endInstances(TimeValue t) = 0;
};

/// count = a x b x c computed in 64 bits (negative factors count as 0), clamped to maximum;
/// warning receives why when it was clamped.
std::int64_t ClampedCount(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t maximum, std::string& warning);
/// Whether count items of size bytes each can be allocated at all: the total fits in size_t and
/// in the machine's physical memory.
bool AllocationCanSucceed(std::int64_t count, std::size_t size);

class ParticleGroupObject;

class ParticleSystemObject : public WithParamBlock<GeomObject>, public IParticleObjectExt {
public:
    enum Param : ParamID {
        COLUMNS = 1,
        ROWS = 2,
        LAYERS = 3,
        SPACING = 4,
        SPEED = 5,
        SIZE = 6,
        SHAPE = 7,
        LIFE_SPAN = 8,
        AGE_STEP = 9,
        GROUPS = 10,
        CYCLE_MATERIALS = 11,
    };
    /// Groups one system makes at most.
    static constexpr int MAX_GROUPS = 64;

    ParticleSystemObject();
    ~ParticleSystemObject() override;
    Class_ID ClassID() override { return PARTICLE_SYSTEM_CID; }
    void GetClassName(MSTR& name) override { name = u"ParticleSystem"; }
    const MCHAR* GetObjectName() override { return u"Particle System"; }
    Interval ObjectValidity(TimeValue t) override { return Interval(t, t); }
    Box3 GetBoundingBox(TimeValue t) override;
    /// The particle system renders through its particles, not as one mesh.
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    BaseInterface* GetInterface(Interface_ID id) override;
    using GeomObject::GetInterface;

    bool UpdateParticles(INode* node, TimeValue t) override;
    int NumParticles() override { return int(m_particles.size()); }
    Mesh* GetParticleShapeByIndex(int i) override;
    INode* GetParticleGroup(int i) override;
    bool GetParticleTMByIndex(int i, Matrix3& tm) override;
    Point3 GetParticleSpeedByIndex(int i) override;
    Point3 GetParticlePositionByIndex(int i) override;
    TimeValue GetParticleAgeByIndex(int i) override;
    TimeValue GetParticleLifeSpanByIndex(int i) override;

    /// The most particles this system makes (MAX_PARTICLES unless lowered).
    void SetMaxCount(std::int64_t maximum) { m_maxCount = std::clamp<std::int64_t>(maximum, 0, MAX_PARTICLES); }

    static ClassDesc2& classDesc();

private:
    struct Particle {
        Point3 position;
        TimeValue age = 0;
        int group = 0;
    };
    void makeGroups(int count);

    std::vector<Particle> m_particles;
    std::int64_t m_maxCount = MAX_PARTICLES;
    Point3 m_speed;
    TimeValue m_lifeSpan = 0;
    Mesh m_shape;
    std::vector<INode*> m_groupNodes;
    std::vector<ParticleGroupObject*> m_groups;
};

class InstancerObject : public WithParamBlock<GeomObject>, public IInstancerInterface {
public:
    enum Param : ParamID {
        /// Nodes whose render meshes are instanced.
        SOURCES = 1,
        /// Per instance: the index of its source and its position.
        INSTANCE_SOURCE = 2,
        INSTANCE_POSITION = 3,
    };

    InstancerObject();
    ~InstancerObject() override;
    Class_ID ClassID() override { return INSTANCER_CID; }
    void GetClassName(MSTR& name) override { name = u"Instancer"; }
    const MCHAR* GetObjectName() override { return u"Instancer"; }
    Interval ObjectValidity(TimeValue t) override { return Interval(t, t); }
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    BaseInterface* GetInterface(Interface_ID id) override;
    using GeomObject::GetInterface;

    /// Adds count instances of source (added to the sources when new) at start, start + step, ...;
    /// the instancer holds MAX_PARTICLES at most. Answers how many were added (0 when the memory
    /// for them cannot exist); warning receives why fewer.
    int AddInstances(INode* source, const Point3& start, const Point3& step, std::int64_t count, std::string& warning);

    void beginInstances(TimeValue t) override;
    void describe(void* out16) override;
    const InstancerRecord* instances(int& count) override;
    void releaseInstances() override;
    void endDescribe() override {}
    void endInstances(TimeValue t) override {}

    /// The most instances this instancer holds (MAX_PARTICLES unless lowered).
    void SetMaxCount(std::int64_t maximum) { m_maxCount = std::clamp<std::int64_t>(maximum, 0, MAX_PARTICLES); }

    static ClassDesc2& classDesc();

private:
    std::int64_t m_maxCount = MAX_PARTICLES;
    std::vector<InstancerRecord> m_records;
    /// Per source: its mesh at the time of beginInstances, and whether this object deletes it.
    std::vector<std::pair<Mesh*, bool>> m_meshes;
};

class MeshParticleObject : public WithParamBlock<ParticleObject> {
public:
    enum Param : ParamID {
        COLUMNS = 1,
        ROWS = 2,
        SPACING = 3,
        SPEED = 4,
        SPEED_STEP = 5,
        SIZE = 6,
        BIRTH_TIME = 7,
        BIRTH_STEP = 8,
    };

    MeshParticleObject();
    Class_ID ClassID() override { return MESH_PARTICLES_CID; }
    void GetClassName(MSTR& name) override { name = u"MeshParticles"; }
    const MCHAR* GetObjectName() override { return u"Mesh Particles"; }
    Interval ObjectValidity(TimeValue t) override { return Interval(t, t); }
    Box3 GetBoundingBox(TimeValue t) override;
    /// The sphere of every particle born by t, in one mesh the caller deletes.
    Mesh* GetRenderMesh(TimeValue t, INode* node, View& view, BOOL& needDelete) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    int NumParticles() override;
    Point3 ParticlePosition(TimeValue t, int i) override;
    Point3 ParticleVelocity(TimeValue t, int i) override;
    float ParticleSize(TimeValue t, int i) override;

    static ClassDesc2& classDesc();

private:
    /// The grid's count (clamped to MAX_MESH_PARTICLES) at t.
    int count(TimeValue t);
    /// How many of them are born by t.
    int born(TimeValue t);
};

class FPFunctionInterface;
class Interface;
/// Adds the host's functions that make particle systems and instancers (createParticleSystem,
/// createMeshParticles, createInstancer, addInstances) and that give a node's Standard material a Particle Age map as
/// its diffuse map (setParticleAgeMap) to its published interface.
void AddParticleFunctions(FPFunctionInterface& functions, Interface& host);

} // namespace Velmix::Host
