/*
 * Lays out particles and instances from parameter blocks and hands them to a renderer in three
 * forms: per-particle queries, one merged mesh, or an array of records. The particle system takes
 * a snapshot in UpdateParticles, and its index-based getters answer from that snapshot until the
 * next update. The mesh particle object keeps no such state and works out each position from the
 * parameter block when asked. The instancer stores its instances in parameter tables, and
 * beginInstances turns them into records that stay valid until releaseInstances. User-supplied
 * counts pass through ClampedCount and AllocationCanSucceed before the large arrays are sized. The
 * functions added at the end let callers create these objects and fill them by node name.
 */
#include "host/objects/Particles.h"

#include "base/common/Exception.h"
#include "host/app/FunctionPublishing.h"
#include "host/app/Interface.h"
#include "host/app/Renderer.h"
#include "host/materials/ProceduralMaps.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostSerial.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Primitives.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Velmix::Host {

namespace {

// Drops the message when there is no host or no log, so callers need not check for either. The
// text goes in as an argument to a fixed "%s" format, so a percent sign in a node's name is
// printed and not read as a format code.
void logText(DWORD type, const std::string& text) {
    Interface* host = GetCOREInterface();
    LogSys* log = host ? host->Log() : nullptr;
    if (!log) {
        return;
    }
    log->LogEntry(type, 0, u"Particles", u"%s", toHost(String::fromUtf8(text)).c_str());
}

} // namespace

Object* GetPFObject(Object* object) { return object ? object->FindBaseObject() : nullptr; }

// The product is compared with the maximum by division, so the multiplication by c can't overflow.
// With a = 3000000, b = 4, c = 1 and a maximum of 10000000, a x b is 12000000, which exceeds
// 10000000 / 1, so the result is 10000000 and the warning names all three factors. The warning is
// left empty when nothing was clamped, and callers test that to decide whether to log.
std::int64_t ClampedCount(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t maximum, std::string& warning) {
    warning.clear();
    a = std::max<std::int64_t>(a, 0);
    b = std::max<std::int64_t>(b, 0);
    c = std::max<std::int64_t>(c, 0);
    // Each factor is below 2^31, so a x b fits; the third factor is checked before multiplying.
    std::int64_t count = a * b;
    bool clamped = false;
    // A zero c must skip this division; the other branch then makes the count 0.
    if (c != 0 && count > maximum / c) {
        clamped = true;
    } else {
        count *= c;
        clamped = count > maximum;
    }
    if (clamped) {
        // A plain count, with b and c both 1, is reported as one number, so "50" is not shown as
        // "50 x 1 x 1".
        const std::string asked = b == 1 && c == 1 ? std::to_string(a)
                                                   : std::to_string(a) + " x " + std::to_string(b) + " x " + std::to_string(c);
        warning = asked + " is more than the most of " + std::to_string(maximum);
        return maximum;
    }
    return count;
}

// A negative count is refused and zero-sized items fit in any number. True is not a promise: the
// test is against the machine's total memory, not what is free now, so an allocation can still
// throw.
bool AllocationCanSucceed(std::int64_t count, std::size_t size) {
    if (count < 0 || size == 0) {
        return count >= 0;
    }
    // Dividing first keeps the multiplication below from wrapping round to a small number that
    // would pass the test.
    if (std::uint64_t(count) > std::numeric_limits<std::size_t>::max() / size) {
        return false;
    }
    const std::uint64_t bytes = std::uint64_t(count) * size;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When the system can't tell its memory size, the answer is yes and the allocation itself has
    // to decide.
    if (pages <= 0 || pageSize <= 0) {
        return true;
    }
    return bytes <= std::uint64_t(pages) * std::uint64_t(pageSize);
}

// Particle groups -----------------------------------------------------------------------------

/// The object of a particle group's node: the system node's material and wire colour, and the
/// material chooser when the system cycles materials.
class ParticleGroupObject : public GeomObject, public IParticleGroup, public IParticleMaterialChooser {
public:
    Class_ID ClassID() override { return PARTICLE_GROUP_CID; }
    void GetClassName(MSTR& name) override { name = u"ParticleGroup"; }
    // The group node exists to carry material, colour and render settings; it draws nothing
    // itself, so this is 0 and GetRenderMesh answers null.
    int IsRenderable() override { return 0; }
    Mesh* GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) override {
        needDelete = 0;
        return nullptr;
    }
    ReferenceTarget* Clone(RemapDir&) override { return new ParticleGroupObject(); }
    BaseInterface* GetInterface(Interface_ID id) override {
        // The casts choose which base is returned: both interfaces derive from BaseInterface, so a
        // plain conversion of this to BaseInterface would be ambiguous.
        if (id == PARTICLEGROUP_INTERFACE) {
            return static_cast<IParticleGroup*>(this);
        }
        // The chooser is offered only while cycleMaterials is on. When it is off the request falls
        // through to the base class, which is how a caller learns that the group does not cycle
        // materials.
        if (id == PARTICLE_MATERIAL_CHOOSER_INTERFACE && cycleMaterials) {
            return static_cast<IParticleMaterialChooser*>(this);
        }
        return GeomObject::GetInterface(id);
    }
    using GeomObject::GetInterface;

    // Read from the system node at each call, so a material assigned after the last update is
    // still seen. Null before the first UpdateParticles, or after one that was given no node.
    Mtl* GetMaterial() override { return systemNode ? systemNode->GetMtl() : nullptr; }
    DWORD GetWireColor() override { return systemNode ? systemNode->GetWireColor() : 0; }
    /// The group itself stands for its action list.
    BaseInterface* GetActionList() override { return static_cast<IParticleGroup*>(this); }
    // The k-th particle of the group gets material k; no wrapping to the number of materials
    // happens here.
    int GetMaterialIndex(int k) override { return k; }

    // Not owned. UpdateParticles sets it again on each successful pass, so it refers to the node
    // given last.
    INode* systemNode = nullptr;
    bool cycleMaterials = false;
};

// Particle system -----------------------------------------------------------------------------

ClassDesc2& ParticleSystemObject::classDesc() {
    // Both statics are built once, on the first call. The block is built with the descriptor's
    // address, so the descriptor has to come first; being constructed later, the block is also
    // destroyed earlier.
    static SimpleClassDesc<ParticleSystemObject> desc(u"ParticleSystem", GEOMOBJECT_CLASS_ID, PARTICLE_SYSTEM_CID,
                                                      u"Particle Systems");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"particles", u"Particles", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(COLUMNS, u"columns", TYPE_INT, IntValue(10)));
        b->AddParam(MakeParam(ROWS, u"rows", TYPE_INT, IntValue(1)));
        b->AddParam(MakeParam(LAYERS, u"layers", TYPE_INT, IntValue(1)));
        b->AddParam(MakeParam(SPACING, u"spacing", TYPE_WORLD, FloatValue(10.f)));
        b->AddParam(MakeParam(SPEED, u"speed", TYPE_POINT3, ColorValue(0.f, 0.f, 0.f)));
        b->AddParam(MakeParam(SIZE, u"size", TYPE_WORLD, FloatValue(2.f)));
        b->AddParam(MakeParam(SHAPE, u"shape", TYPE_INT, IntValue(0)));
        b->AddParam(MakeParam(LIFE_SPAN, u"lifeSpan", TYPE_TIMEVALUE, IntValue(TICKS_PER_SECOND)));
        b->AddParam(MakeParam(AGE_STEP, u"ageStep", TYPE_TIMEVALUE, IntValue(0)));
        b->AddParam(MakeParam(GROUPS, u"groups", TYPE_INT, IntValue(1)));
        b->AddParam(MakeParam(CYCLE_MATERIALS, u"cycleMaterials", TYPE_BOOL, IntValue(0)));
        return b;
    }();
    (void)block;
    return desc;
}

// Calling classDesc here makes sure the parameters are described before the object's own block is
// created from them. The other methods rely on pblock existing from this point on.
ParticleSystemObject::ParticleSystemObject() { classDesc().MakeAutoParamBlocks(this); }

// The group nodes belong to this object and are not in the scene, so they are released here. The
// pointers in m_groups are a typed view of the objects those nodes refer to and are not deleted
// separately.
ParticleSystemObject::~ParticleSystemObject() {
    for (INode* node : m_groupNodes) {
        node->DeleteThis();
    }
}

BaseInterface* ParticleSystemObject::GetInterface(Interface_ID id) {
    if (id == PARTICLEOBJECTEXT_INTERFACE) {
        return static_cast<IParticleObjectExt*>(this);
    }
    return GeomObject::GetInterface(id);
}

// Spans the centres of the resting grid. With 10 columns spaced 10 apart, half is 5 and x runs
// from -5 x 9 = -45 to 45; a single row or layer gives no extent on its axis. A column count of 0
// is treated like 1, so the extent never goes negative.
Box3 ParticleSystemObject::GetBoundingBox(TimeValue t) {
    const float half = 0.5f * pblock->GetFloat(SPACING, t);
    Box3 box;
    box += Point3(-half * float(std::max(pblock->GetInt(COLUMNS, t) - 1, 0)),
                  -half * float(std::max(pblock->GetInt(ROWS, t) - 1, 0)),
                  -half * float(std::max(pblock->GetInt(LAYERS, t) - 1, 0)));
    // The box holds one point so far, so pmin is that corner and its mirror image through the
    // origin completes the box, whatever the sign of the spacing.
    box += Point3(-box.pmin.x, -box.pmin.y, -box.pmin.z);
    return box;
}

Mesh* ParticleSystemObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = 0;
    return nullptr;
}

// The constructor has already made a default block, which reference 0 then swaps for the cloned
// one. Particles and group nodes are not handed over: the copy makes its own in UpdateParticles,
// so two systems never delete the same nodes.
ReferenceTarget* ParticleSystemObject::Clone(RemapDir& remap) {
    auto* copy = new ParticleSystemObject();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// Grows the two vectors together, so index g means the same group in both. It never removes any:
// after the group count drops from 4 to 2 the last two nodes stay, unused by particles until the
// count rises again.
void ParticleSystemObject::makeGroups(int count) {
    while (int(m_groupNodes.size()) < count) {
        auto* group = new ParticleGroupObject();
        auto* node = new INode();
        node->SetName(MSTR(u"Particle Group ") + toHost(toString(int(m_groupNodes.size()) + 1)));
        node->SetObjectRef(group);
        m_groupNodes.push_back(node);
        m_groups.push_back(group);
    }
}

// Rebuilds the whole snapshot for time t: count, groups, motion, then the shared shape. On false
// the system has no particles, so the index getters answer null, false or zero. The node may be
// null; particles are then placed with a default matrix and the groups keep their previous render
// settings.
bool ParticleSystemObject::UpdateParticles(INode* node, TimeValue t) {
    const int columns = pblock->GetInt(COLUMNS, t), rows = pblock->GetInt(ROWS, t), layers = pblock->GetInt(LAYERS, t);
    std::string warning;
    const std::int64_t count = ClampedCount(columns, rows, layers, m_maxCount, warning);
    const std::string name = node ? fromHost(node->GetName()).toUtf8() : std::string("particle system");
    if (!warning.empty()) {
        logText(SYSLOG_WARN, name + ": " + warning + " particles; " + std::to_string(count) + " made");
    }
    // Emptied before the memory checks so that a failure can't leave particles of an earlier time
    // behind.
    m_particles.clear();
    if (!AllocationCanSucceed(count, sizeof(Particle))) {
        logText(SYSLOG_ERROR, name + ": " + std::to_string(count) + " particles do not fit in memory; none made");
        return false;
    }
    try {
        m_particles.resize(std::size_t(count));
    } catch (const std::bad_alloc&) {
        // Assigning a new vector also gives back the old storage, which clear would keep.
        m_particles = std::vector<Particle>();
        logText(SYSLOG_ERROR, name + ": " + std::to_string(count) + " particles do not fit in memory; none made");
        return false;
    }
    // At least one group is needed, because the particles are dealt out by a remainder of this
    // number.
    const int groups = std::clamp(pblock->GetInt(GROUPS, t), 1, MAX_GROUPS);
    makeGroups(groups);
    // Runs over all groups ever made, not just those in use now, so that spare ones don't keep a
    // stale system node.
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        m_groups[g]->systemNode = node;
        m_groups[g]->cycleMaterials = pblock->GetInt(CYCLE_MATERIALS, t) != 0;
        // A group renders as its system's node does.
        if (INode* groupNode = m_groupNodes[g]; node) {
            groupNode->SetGBufID(node->GetGBufID());
            groupNode->SetPrimaryVisibility(node->GetPrimaryVisibility());
            groupNode->SetSecondaryVisibility(node->GetSecondaryVisibility());
            groupNode->SetCastShadows(node->CastShadows());
            groupNode->SetVisibility(t, node->GetVisibility(t));
        }
    }
    const Matrix3 objectTm = node ? node->GetObjectTM(t) : Matrix3();
    // The parameter is in units per second, while times are in ticks.
    const Point3 speedPerTick = pblock->GetPoint3(SPEED, t) * (1.f / float(TICKS_PER_SECOND));
    // Transformed as a vector, so the node's position does not leak into the speed.
    m_speed = objectTm.VectorTransform(speedPerTick);
    m_lifeSpan = pblock->GetInt(LIFE_SPAN, t);
    const TimeValue ageStep = pblock->GetInt(AGE_STEP, t);
    const float spacing = pblock->GetFloat(SPACING, t);
    // Kept at 1 or more as divisors, and in 64 bits so that columns x rows can't overflow below.
    const std::int64_t columns64 = std::max(columns, 1), rows64 = std::max(rows, 1);
    for (std::int64_t i = 0; i < count; ++i) {
        // Columns vary fastest, then rows, then layers. With 4 columns and 3 rows, particle 17 is
        // at column 1, row 1, layer 1, as 17 = 12 + 4 + 1.
        const std::int64_t c = i % columns64, r = (i / columns64) % rows64, l = i / (columns64 * rows64);
        // Subtracting half of (n - 1) centres the grid: with 10 columns spaced 10 apart, column 0
        // is at 10 x (0 - 4.5) = -45. The sizes asked for are used even when the count was
        // clamped, so the particles made keep their places in the full grid.
        const Point3 local(spacing * (float(c) - 0.5f * float(columns - 1)), spacing * (float(r) - 0.5f * float(rows - 1)),
                           spacing * (float(l) - 0.5f * float(layers - 1)));
        Particle& p = m_particles[std::size_t(i)];
        p.position = objectTm.PointTransform(local + speedPerTick * float(t));
        // Worked out in 64 bits, as the index times the step can exceed a 32-bit time. At t = 100
        // with a step of -30, particle 5 comes to -50 and is stored as age 0.
        const std::int64_t age = std::int64_t(t) + i * std::int64_t(ageStep);
        p.age = TimeValue(std::clamp<std::int64_t>(age, 0, std::numeric_limits<TimeValue>::max()));
        // Stays below the number of nodes made by makeGroups, which GetParticleGroup relies on
        // when it indexes them. With 3 groups, particle 7 goes to group 1.
        p.group = int(i % groups);
    }
    const float size = pblock->GetFloat(SIZE, t);
    // Any shape value other than 1 gives the sphere.
    if (pblock->GetInt(SHAPE, t) == 1) {
        BuildBoxMesh(m_shape, size);
    } else {
        BuildSphereMesh(m_shape, 0.5f * size, 16);
    }
    return true;
}

// The same mesh for every valid index. It is a member of this object, so callers must not delete
// it, and the next UpdateParticles rebuilds it in place.
Mesh* ParticleSystemObject::GetParticleShapeByIndex(int i) {
    return i >= 0 && i < NumParticles() ? &m_shape : nullptr;
}

INode* ParticleSystemObject::GetParticleGroup(int i) {
    return i >= 0 && i < NumParticles() ? m_groupNodes[std::size_t(m_particles[std::size_t(i)].group)] : nullptr;
}

// The position is already in world space. The matrix is a pure translation, so the system node's
// rotation and scale affect where a particle is but not how its shape is turned or sized. On false
// tm is left as it was.
bool ParticleSystemObject::GetParticleTMByIndex(int i, Matrix3& tm) {
    if (i < 0 || i >= NumParticles()) {
        return false;
    }
    tm = Matrix3::Translation(m_particles[std::size_t(i)].position);
    return true;
}

// All particles share one world-space speed per tick; the index is only checked for range.
Point3 ParticleSystemObject::GetParticleSpeedByIndex(int i) { return i >= 0 && i < NumParticles() ? m_speed : Point3(); }

Point3 ParticleSystemObject::GetParticlePositionByIndex(int i) {
    return i >= 0 && i < NumParticles() ? m_particles[std::size_t(i)].position : Point3();
}

TimeValue ParticleSystemObject::GetParticleAgeByIndex(int i) {
    return i >= 0 && i < NumParticles() ? m_particles[std::size_t(i)].age : 0;
}

TimeValue ParticleSystemObject::GetParticleLifeSpanByIndex(int i) {
    return i >= 0 && i < NumParticles() ? m_lifeSpan : 0;
}

// Mesh particles ------------------------------------------------------------------------------

ParticleObject::~ParticleObject() = default;

ClassDesc2& MeshParticleObject::classDesc() {
    // Built on the first call, descriptor before block. The default birth time is the earliest
    // time and the default step 0, so unless these are changed every particle counts as born.
    static SimpleClassDesc<MeshParticleObject> desc(u"MeshParticles", GEOMOBJECT_CLASS_ID, MESH_PARTICLES_CID,
                                                    u"Particle Systems");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"meshParticles", u"Mesh Particles", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(COLUMNS, u"columns", TYPE_INT, IntValue(10)));
        b->AddParam(MakeParam(ROWS, u"rows", TYPE_INT, IntValue(1)));
        b->AddParam(MakeParam(SPACING, u"spacing", TYPE_WORLD, FloatValue(10.f)));
        b->AddParam(MakeParam(SPEED, u"speed", TYPE_POINT3, ColorValue(0.f, 0.f, 0.f)));
        b->AddParam(MakeParam(SPEED_STEP, u"speedStep", TYPE_POINT3, ColorValue(0.f, 0.f, 0.f)));
        b->AddParam(MakeParam(SIZE, u"size", TYPE_WORLD, FloatValue(2.f)));
        b->AddParam(MakeParam(BIRTH_TIME, u"birthTime", TYPE_TIMEVALUE, IntValue(TIME_NegInfinity)));
        b->AddParam(MakeParam(BIRTH_STEP, u"birthStep", TYPE_TIMEVALUE, IntValue(0)));
        return b;
    }();
    (void)block;
    return desc;
}

MeshParticleObject::MeshParticleObject() { classDesc().MakeAutoParamBlocks(this); }

ReferenceTarget* MeshParticleObject::Clone(RemapDir& remap) {
    auto* copy = new MeshParticleObject();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// The warning is dropped here because this runs many times per frame; GetRenderMesh makes the same
// calculation and logs it once.
int MeshParticleObject::count(TimeValue t) {
    std::string warning;
    return int(ClampedCount(pblock->GetInt(COLUMNS, t), pblock->GetInt(ROWS, t), 1, MAX_MESH_PARTICLES, warning));
}

// With a first birth at 0 and a step of 100, time 250 gives 250 / 100 + 1 = 3, for the births at
// 0, 100 and 200. A step of 0 or less means that all are born together. Births follow index order,
// so the born particles are exactly 0 to the result minus 1.
int MeshParticleObject::born(TimeValue t) {
    const int n = count(t);
    const std::int64_t first = pblock->GetInt(BIRTH_TIME, t), step = pblock->GetInt(BIRTH_STEP, t);
    if (t < first) {
        return 0;
    }
    if (step <= 0) {
        return n;
    }
    // The subtraction is in 64 bits because the first birth may lie at the far negative end of the
    // time range.
    return int(std::min<std::int64_t>(n, (std::int64_t(t) - first) / step + 1));
}

// No time is passed in, so the grid parameters are read at time 0.
int MeshParticleObject::NumParticles() { return count(0); }

// Answers for particles not yet born as well; the index is checked against the grid's count, not
// against born. With a speed of 100 and a speed step of 10 along one axis, particle 3 moves at 130
// units per second, divided here into ticks.
Point3 MeshParticleObject::ParticleVelocity(TimeValue t, int i) {
    if (i < 0 || i >= count(t)) {
        return Point3();
    }
    return (pblock->GetPoint3(SPEED, t) + pblock->GetPoint3(SPEED_STEP, t) * float(i)) * (1.f / float(TICKS_PER_SECOND));
}

// Travel is measured from time 0 and not from the particle's birth, so a late particle first
// appears already displaced. With 10 columns, particle 13 starts from column 3 of row 1.
Point3 MeshParticleObject::ParticlePosition(TimeValue t, int i) {
    if (i < 0 || i >= count(t)) {
        return Point3();
    }
    const int columns = std::max(pblock->GetInt(COLUMNS, t), 1), rows = std::max(pblock->GetInt(ROWS, t), 1);
    const float spacing = pblock->GetFloat(SPACING, t);
    const Point3 grid(spacing * (float(i % columns) - 0.5f * float(columns - 1)),
                      spacing * (float(i / columns) - 0.5f * float(rows - 1)), 0.f);
    return grid + ParticleVelocity(t, i) * float(t);
}

float MeshParticleObject::ParticleSize(TimeValue t, int i) { return i >= 0 && i < count(t) ? pblock->GetFloat(SIZE, t) : 0.f; }

// Covers the born particles, each widened by half the size on every side. Before the first birth
// nothing is added and the box stays as constructed.
Box3 MeshParticleObject::GetBoundingBox(TimeValue t) {
    Box3 box;
    const int n = born(t);
    const float half = 0.5f * pblock->GetFloat(SIZE, t);
    for (int i = 0; i < n; ++i) {
        const Point3 p = ParticlePosition(t, i);
        box += p - Point3(half, half, half);
        box += p + Point3(half, half, half);
    }
    return box;
}

Mesh* MeshParticleObject::GetRenderMesh(TimeValue t, INode* node, View&, BOOL& needDelete) {
    SerialSection section("MeshParticleObject::GetRenderMesh");
    std::string warning;
    const std::int64_t wanted =
        ClampedCount(pblock->GetInt(COLUMNS, t), pblock->GetInt(ROWS, t), 1, MAX_MESH_PARTICLES, warning);
    const std::string name = node ? fromHost(node->GetName()).toUtf8() : std::string("mesh particles");
    if (!warning.empty()) {
        logText(SYSLOG_WARN, name + ": " + warning + " particles; " + std::to_string(wanted) + " made");
    }
    Mesh shape;
    BuildSphereMesh(shape, 0.5f * pblock->GetFloat(SIZE, t), 12);
    auto* mesh = new Mesh();
    // Set as soon as the mesh exists, so that both returns below pass ownership to the caller.
    needDelete = 1;
    // Taking the first n indices is enough because particles are born in index order. With none
    // born, the result is an empty mesh.
    const int n = std::min(int(wanted), born(t)), sv = shape.getNumVerts(), sf = shape.getNumFaces();
    // A rough estimate in units of one Point3: one for each vertex and two for each face. When it
    // doesn't fit, the caller still gets a valid, empty mesh.
    if (!AllocationCanSucceed(std::int64_t(n) * (sv + 2 * sf), sizeof(Point3))) {
        logText(SYSLOG_ERROR, name + ": " + std::to_string(n) + " particles do not fit in memory; none made");
        return mesh;
    }
    mesh->setNumVerts(n * sv);
    mesh->setNumFaces(n * sf);
    for (int i = 0; i < n; ++i) {
        const Point3 at = ParticlePosition(t, i);
        for (int v = 0; v < sv; ++v) {
            mesh->verts[std::size_t(i * sv + v)] = shape.verts[std::size_t(v)] + at;
        }
        for (int f = 0; f < sf; ++f) {
            Face face = shape.faces[std::size_t(f)];
            for (std::uint32_t& corner : face.v) {
                // Face corners index the copied shape's own vertices, so they move on by the
                // vertices of all earlier particles. If the shape had 50 vertices, corner 7 of
                // particle 2 would become 107.
                corner += std::uint32_t(i * sv);
            }
            // The count is at most 65536, so the highest id is 65535 and still fits in 16 bits.
            face.setMatID(i);
            mesh->faces[std::size_t(i * sf + f)] = face;
        }
    }
    return mesh;
}

// Instancer -----------------------------------------------------------------------------------

ClassDesc2& InstancerObject::classDesc() {
    // The two instance tables run in parallel: entry i of both describes instance i. AddInstances
    // keeps them the same length.
    static SimpleClassDesc<InstancerObject> desc(u"Instancer", GEOMOBJECT_CLASS_ID, INSTANCER_CID, u"Particle Systems");
    static const std::unique_ptr<ParamBlockDesc2> block = [] {
        auto b = std::make_unique<ParamBlockDesc2>(0, u"instancer", u"Instancer", &desc, P_AUTO_CONSTRUCT, 0, 0);
        b->AddParam(MakeParam(SOURCES, u"sources", TYPE_INODE_TAB));
        b->AddParam(MakeParam(INSTANCE_SOURCE, u"instanceSource", TYPE_INT_TAB));
        b->AddParam(MakeParam(INSTANCE_POSITION, u"instancePosition", TYPE_POINT3_TAB));
        return b;
    }();
    (void)block;
    return desc;
}

InstancerObject::InstancerObject() { classDesc().MakeAutoParamBlocks(this); }

// Needed when a reader never called releaseInstances, since m_meshes may still hold meshes this
// object must delete.
InstancerObject::~InstancerObject() { releaseInstances(); }

BaseInterface* InstancerObject::GetInterface(Interface_ID id) {
    if (id == INSTANCER_INTERFACE) {
        return static_cast<IInstancerInterface*>(this);
    }
    return GeomObject::GetInterface(id);
}

Mesh* InstancerObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = 0;
    return nullptr;
}

ReferenceTarget* InstancerObject::Clone(RemapDir& remap) {
    auto* copy = new InstancerObject();
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

// Clamps against the room left, not the total. With a maximum of 10000000 and 9999990 present,
// asking for 50 adds 10 and the warning speaks of a most of 10. The memory check comes before any
// change to the tables, so a refusal leaves the instancer as it was.
int InstancerObject::AddInstances(INode* source, const Point3& start, const Point3& step, std::int64_t count,
                                  std::string& warning) {
    warning.clear();
    const std::int64_t existing = pblock->Count(INSTANCE_SOURCE);
    const std::int64_t wanted = ClampedCount(count, 1, 1, std::max<std::int64_t>(m_maxCount - existing, 0), warning);
    // Counts what each instance takes: its published record plus its entries in the two tables.
    // Existing instances are included because beginInstances builds records for all of them.
    if (!AllocationCanSucceed(existing + wanted, sizeof(InstancerRecord) + sizeof(Point3) + sizeof(int))) {
        warning = std::to_string(existing + wanted) + " instances do not fit in memory; none added";
        return 0;
    }
    if (!warning.empty()) {
        warning += " instances; " + std::to_string(wanted) + " added";
    }
    // A node already listed is reused, so its instances share one render mesh and beginInstances
    // evaluates it once for that entry.
    int index = -1;
    for (int i = 0; i < pblock->Count(SOURCES); ++i) {
        if (pblock->GetINode(SOURCES, 0, i) == source) {
            index = i;
        }
    }
    if (index < 0) {
        index = pblock->Count(SOURCES);
        pblock->Append(SOURCES, 1, &source);
    }
    const int first = int(existing);
    const int added = int(wanted);
    // Both tables are lengthened before the values are written by index; the new entries start at
    // first, so earlier instances stay untouched.
    pblock->SetCount(INSTANCE_SOURCE, first + added);
    pblock->SetCount(INSTANCE_POSITION, first + added);
    for (int i = 0; i < added; ++i) {
        pblock->SetValue(INSTANCE_SOURCE, 0, index, first + i);
        pblock->SetValue(INSTANCE_POSITION, 0, start + step * float(i), first + i);
    }
    return added;
}

// Builds a mesh list with one entry per source, then records that point into it. Meshes from an
// earlier call are released first, so beginning twice without a release does not leak them.
void InstancerObject::beginInstances(TimeValue t) {
    releaseInstances();
    PlainView view;
    const int sources = pblock->Count(SOURCES);
    // Sources that are gone or render nothing keep their null entry, so the positions still match
    // the indices stored in INSTANCE_SOURCE.
    m_meshes.assign(std::size_t(sources), {nullptr, false});
    for (int i = 0; i < sources; ++i) {
        INode* node = pblock->GetINode(SOURCES, t, i);
        Object* object = node ? node->EvalWorldState(t).obj : nullptr;
        // The superclass test is what makes the static_cast to GeomObject below valid.
        if (!object || object->SuperClassID() != GEOMOBJECT_CLASS_ID) {
            continue;
        }
        BOOL needDelete = 0;
        Mesh* mesh = static_cast<GeomObject*>(object)->GetRenderMesh(t, node, view, needDelete);
        // The flag is kept with the mesh because some sources hand over ownership and others lend
        // a mesh they keep; releaseInstances deletes only the former.
        m_meshes[std::size_t(i)] = {mesh, needDelete != 0};
    }
    const int count = pblock->Count(INSTANCE_SOURCE);
    m_records.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int source = pblock->GetInt(INSTANCE_SOURCE, t, i);
        InstancerRecord& record = m_records[std::size_t(i)];
        record.tm = Matrix3::Translation(pblock->GetPoint3(INSTANCE_POSITION, t, i));
        // A source index outside the list gives a record without a mesh, so the record count still
        // equals the instance count.
        record.mesh = source >= 0 && source < sources ? m_meshes[std::size_t(source)].first : nullptr;
    }
}

// Needs beginInstances first, or the counts are zero. Entries without a mesh are left out of the
// second number, and the last two are 0. Copying the bytes means out16 needs room for 16 bytes but
// no particular alignment.
void InstancerObject::describe(void* out16) {
    std::int32_t values[4] = {std::int32_t(m_records.size()), 0, 0, 0};
    for (const auto& [mesh, owned] : m_meshes) {
        values[1] += mesh ? 1 : 0;
    }
    std::memcpy(out16, values, sizeof(values));
}

// The pointer leads into m_records, so it is invalid after releaseInstances or another
// beginInstances. With a count of 0 it must not be read.
const InstancerRecord* InstancerObject::instances(int& count) {
    count = int(m_records.size());
    return m_records.data();
}

// May be called repeatedly, as both lists are empty afterwards. The records borrow their mesh
// pointers from m_meshes, so the two are cleared together.
void InstancerObject::releaseInstances() {
    for (const auto& [mesh, owned] : m_meshes) {
        if (owned) {
            delete mesh;
        }
    }
    m_meshes.clear();
    m_records.clear();
}

// The host's functions -------------------------------------------------------------------------

void AddParticleFunctions(FPFunctionInterface& functions, Interface& host) {
    // The functions below keep this pointer, so the host has to outlive the interface they are
    // added to.
    Interface* h = &host;
    // Throws instead of returning null, so the functions using it can work with the node straight
    // away.
    const auto named = [h](const MSTR& name) {
        INode* node = h->GetINodeByName(name.c_str());
        if (!node) {
            throw Exception("no node named " + fromHost(name));
        }
        return node;
    };
    functions.AddFunction(u"createParticleSystem", TYPE_INODE,
                          {{u"name", TYPE_STRING}, {u"columns", TYPE_INT}, {u"rows", TYPE_INT}, {u"spacing", TYPE_FLOAT}},
                          [h](const FPParams& p) {
                              // Parameters not set here, such as layers and speed, keep the
                              // defaults from classDesc. The values in p follow the order of the
                              // declared list.
                              auto* system = new ParticleSystemObject();
                              system->pblock->SetValue(ParticleSystemObject::COLUMNS, 0, p[1].i);
                              system->pblock->SetValue(ParticleSystemObject::ROWS, 0, p[2].i);
                              system->pblock->SetValue(ParticleSystemObject::SPACING, 0, p[3].f);
                              return FPValue::Node(h->CreateObjectNode(system, p[0].s.c_str()));
                          });
    functions.AddFunction(u"createMeshParticles", TYPE_INODE,
                          {{u"name", TYPE_STRING}, {u"columns", TYPE_INT}, {u"rows", TYPE_INT}, {u"spacing", TYPE_FLOAT}},
                          [h](const FPParams& p) {
                              auto* particles = new MeshParticleObject();
                              particles->pblock->SetValue(MeshParticleObject::COLUMNS, 0, p[1].i);
                              particles->pblock->SetValue(MeshParticleObject::ROWS, 0, p[2].i);
                              particles->pblock->SetValue(MeshParticleObject::SPACING, 0, p[3].f);
                              return FPValue::Node(h->CreateObjectNode(particles, p[0].s.c_str()));
                          });
    functions.AddFunction(u"createInstancer", TYPE_INODE, {{u"name", TYPE_STRING}}, [h](const FPParams& p) {
        return FPValue::Node(h->CreateObjectNode(new InstancerObject(), p[0].s.c_str()));
    });
    functions.AddFunction(
        u"addInstances", TYPE_INT,
        {{u"instancer", TYPE_STRING}, {u"source", TYPE_STRING}, {u"start", TYPE_POINT3}, {u"step", TYPE_POINT3},
         {u"count", TYPE_FLOAT}},
        [h, named](const FPParams& p) {
            INode* node = named(p[0].s);
            // Looks at the object the node refers to directly.
            auto* instancer = dynamic_cast<InstancerObject*>(node->GetObjectRef());
            if (!instancer) {
                throw Exception("node " + fromHost(p[0].s) + " is not an instancer");
            }
            // The count may be any number a user types: whole, not negative, at most the maximum.
            const double wanted = std::floor(double(p[4].f));
            // Converting a double that is out of range to an integer is undefined, so it is capped
            // first. The cap is one above the maximum so that AddInstances still sees too many and
            // warns: 1e12 becomes 10000001. A count of 2.9 becomes 2, while negative, infinite and
            // not-a-number counts become 0.
            const std::int64_t count = std::isfinite(wanted) && wanted > 0.0
                                           ? std::int64_t(std::min(wanted, double(MAX_PARTICLES) + 1.0))
                                           : 0;
            std::string warning;
            // An unknown source name throws while the arguments are evaluated, before the
            // instancer is changed.
            const int added = instancer->AddInstances(named(p[1].s), p[2].p, p[3].p, count, warning);
            if (!warning.empty()) {
                logText(SYSLOG_WARN, fromHost(p[0].s).toUtf8() + ": " + warning);
            }
            return FPValue::Int(added);
        });
    functions.AddFunction(
        u"setParticleAgeMap", TYPE_VOID,
        {{u"node", TYPE_STRING}, {u"colour1", TYPE_POINT3}, {u"colour2", TYPE_POINT3}, {u"colour3", TYPE_POINT3}},
        [named](const FPParams& p) {
            INode* node = named(p[0].s);
            Mtl* material = node->GetMtl();
            // ID_DI is a slot number of the Standard material, so other material classes are
            // refused. The map is created after this check, so a refusal leaves no unused map
            // behind.
            if (!material || material->ClassID() != STANDARD_MATERIAL_CID) {
                throw Exception("node " + fromHost(p[0].s) + " has no Standard material");
            }
            auto* map = new ParticleAgeTex();
            map->GetParamBlock(0)->SetValue(ParticleAgeTex::COLOR1, 0, p[1].p);
            map->GetParamBlock(0)->SetValue(ParticleAgeTex::COLOR2, 0, p[2].p);
            map->GetParamBlock(0)->SetValue(ParticleAgeTex::COLOR3, 0, p[3].p);
            material->SetSubTexmap(ID_DI, map);
            return FPValue();
        });
}

} // namespace Velmix::Host
