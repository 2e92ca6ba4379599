// The layer's particle system and instancer: counts from users (64 bits, clamped with a
// warning, impossible allocations refused), the particles' grid, speed, ages and groups, and the
// instancer's records, which lose their mesh with their source node.

#include "host/objects/Particles.h"

#include "host/materials/MtlBase.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"

#include <cstring>
#include <limits>

namespace Velmix::Host::Testing {
namespace {

// Each row multiplies a, b and c and holds the product against maximum. A product equal to the
// maximum, 10 x 10 x 10 against 1000, passes unwarned, while 10 x 10 x 11 = 1100 is cut to 1000
// with a warning. A zero or negative factor gives 0 silently, even beside two huge ones.
TEST(ParticleCounts, AreComputedIn64BitsAndClampedToTheMaximum) {
    // The square of this value, about 4.6e18, still fits a signed 64-bit integer, but a further
    // multiplication by it does not, so the limit has to take effect before the third factor.
    constexpr std::int64_t BIG = std::numeric_limits<int>::max();
    const struct {
        std::int64_t a, b, c, maximum;
        std::int64_t expected;
        bool warned;
    } cases[] = {
        {3, 4, 5, 1000, 60, false},
        {10, 10, 10, 1000, 1000, false},
        {10, 10, 11, 1000, 1000, true},
        {-3, 4, 5, 1000, 0, false},
        {0, BIG, BIG, 1000, 0, false},
        // Would overflow 32 bits (and the third factor 64 bits).
        {100000, 100000, 1, MAX_PARTICLES, MAX_PARTICLES, true},
        {BIG, BIG, BIG, MAX_PARTICLES, MAX_PARTICLES, true},
    };
    for (const auto& c : cases) {
        // A fresh string for each row keeps one row's warning from being counted for the next.
        std::string warning;
        EXPECT_EQ(ClampedCount(c.a, c.b, c.c, c.maximum, warning), c.expected) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
    }
}

TEST(ParticleCounts, AnAllocationThatCannotSucceedIsRefused) {
    // Zero elements is a valid request; a negative count is refused rather than converted to a
    // huge unsigned size.
    EXPECT_TRUE(AllocationCanSucceed(0, 64));
    EXPECT_TRUE(AllocationCanSucceed(1000, 64));
    EXPECT_FALSE(AllocationCanSucceed(-1, 64));
    // More bytes than size_t holds, and more than any machine's memory.
    EXPECT_FALSE(AllocationCanSucceed(std::numeric_limits<std::int64_t>::max(), 64));
    // 2^50 elements of 64 bytes are 2^56 bytes, which a 64-bit size_t can hold, so a check for
    // overflow alone would let this through.
    EXPECT_FALSE(AllocationCanSucceed(std::int64_t(1) << 50, 64));
}

class ParticleSystemTest : public HostFixture {
public:
    // Sets the grid before the node exists and leaves every other parameter at its default. The
    // new node goes into the fixture's node member, so a second call in one test would replace it.
    ParticleSystemObject* system(const MCHAR* name, int columns, int rows, float spacing) {
        auto* object = new ParticleSystemObject();
        object->pblock->SetValue(ParticleSystemObject::COLUMNS, 0, columns);
        object->pblock->SetValue(ParticleSystemObject::ROWS, 0, rows);
        object->pblock->SetValue(ParticleSystemObject::SPACING, 0, spacing);
        node = host->CreateObjectNode(object, name);
        return object;
    }
    // Counts the log lines that contain the text, not its occurrences, so whatever surrounds the
    // text in a line does not matter.
    int logged(const std::string& text) {
        int count = 0;
        for (const MSTR& line : host->logLines()) {
            count += fromHost(line).toUtf8().find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    INode* node = nullptr;
};

// A 3 x 2 grid with spacing 10 is centred on the node: columns at -10, 0 and 10, rows at -5 and 5.
// Indices run along the columns first, so particle 3 starts the second row.
TEST_F(ParticleSystemTest, ParticlesSitOnTheGridMoveWithTheSpeedAndAgeInTurn) {
    ParticleSystemObject* particles = system(u"Rain", 3, 2, 10.f);
    IParamBlock2* block = particles->pblock;
    // With 4800 ticks to the second, 48 and -96 become the 0.01 and -0.02 per tick that the speed
    // queries are expected to return.
    block->SetValue(ParticleSystemObject::SPEED, 0, Point3(48.f, 0.f, -96.f)); // per second
    block->SetValue(ParticleSystemObject::AGE_STEP, 0, 100);
    block->SetValue(ParticleSystemObject::LIFE_SPAN, 0, 2000);
    block->SetValue(ParticleSystemObject::GROUPS, 0, 2);
    // The node's offset must show up in the particle positions: x gains 100 + 4.8 = 104.8 in the
    // expected values below.
    node->SetNodeTM(0, Matrix3::Translation(Point3(100.f, 0.f, 0.f)));
    auto* ext = static_cast<IParticleObjectExt*>(node->GetObjectRef()->GetInterface(PARTICLEOBJECTEXT_INTERFACE));
    ASSERT_EQ(ext, particles);
    const TimeValue t = 480; // a tenth of a second: moved by (4.8, 0, -9.6)
    ASSERT_TRUE(ext->UpdateParticles(node, t));
    ASSERT_EQ(ext->NumParticles(), 6);
    const Point3 expected[6] = {{-10, -5, 0}, {0, -5, 0}, {10, -5, 0}, {-10, 5, 0}, {0, 5, 0}, {10, 5, 0}};
    for (int i = 0; i < 6; ++i) {
        Matrix3 tm;
        ASSERT_TRUE(ext->GetParticleTMByIndex(i, tm));
        const Point3 at = expected[i] + Point3(104.8f, 0.f, -9.6f);
        EXPECT_NEAR(tm.GetTrans().x, at.x, 1e-4f) << i;
        EXPECT_NEAR(tm.GetTrans().y, at.y, 1e-4f) << i;
        EXPECT_NEAR(tm.GetTrans().z, at.z, 1e-4f) << i;
        // Ages are staggered by the age step: particle 0 is 480 ticks old and particle 5 is 480 +
        // 500 = 980.
        EXPECT_EQ(ext->GetParticleAgeByIndex(i), t + 100 * i);
        EXPECT_EQ(ext->GetParticleLifeSpanByIndex(i), 2000);
        EXPECT_NEAR(ext->GetParticleSpeedByIndex(i).x, 0.01f, 1e-7f);
        EXPECT_NEAR(ext->GetParticleSpeedByIndex(i).z, -0.02f, 1e-7f);
        EXPECT_EQ(ext->GetParticleShapeByIndex(i), ext->GetParticleShapeByIndex(0));
        // With two groups, particles 0, 2 and 4 share one and 1, 3 and 5 the other.
        EXPECT_EQ(ext->GetParticleGroup(i), ext->GetParticleGroup(i % 2)) << i;
    }
    // Without this check the comparison in the loop would also pass if all particles shared a
    // single group.
    EXPECT_NE(ext->GetParticleGroup(0), ext->GetParticleGroup(1));
    // Indices one past the end and below zero must be answered with null or false, not read.
    EXPECT_EQ(ext->GetParticleShapeByIndex(6), nullptr);
    EXPECT_EQ(ext->GetParticleGroup(-1), nullptr);
    Matrix3 unused;
    EXPECT_FALSE(ext->GetParticleTMByIndex(6, unused));
}

TEST_F(ParticleSystemTest, GroupsAnswerTheSystemsMaterialColourAndRenderFlagsAndChooseMaterialsWhenAsked) {
    system(u"Sparks", 4, 1, 5.f);
    auto* material = new StdMat2();
    node->SetMtl(material);
    node->SetWireColor(0x00336699);
    node->SetGBufID(7);
    node->SetPrimaryVisibility(0);
    auto* ext = static_cast<IParticleObjectExt*>(node->GetObjectRef()->GetInterface(PARTICLEOBJECTEXT_INTERFACE));
    // Both passes use the same system. Material, colour and render flags must hold in each; only
    // the material chooser may come and go with the parameter.
    for (const bool cycle : {false, true}) {
        node->GetObjectRef()->GetParamBlock(0)->SetValue(ParticleSystemObject::CYCLE_MATERIALS, 0, cycle ? 1 : 0);
        // The update follows the parameter change, and the group is fetched anew after it instead
        // of being kept from the previous pass.
        ASSERT_TRUE(ext->UpdateParticles(node, 0));
        INode* groupNode = ext->GetParticleGroup(0);
        ASSERT_NE(groupNode, nullptr);
        EXPECT_EQ(host->GetINodeByHandle(groupNode->GetHandle()), nullptr) << "not a scene node";
        EXPECT_EQ(groupNode->GetGBufID(), 7) << "renders as the system's node";
        EXPECT_EQ(groupNode->GetPrimaryVisibility(), 0);
        Object* pf = GetPFObject(groupNode->GetObjectRef());
        // A null pf gives a null group, which the assertion below reports before anything is
        // called through it.
        auto* group = pf ? static_cast<IParticleGroup*>(pf->GetInterface(PARTICLEGROUP_INTERFACE)) : nullptr;
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetMaterial(), material);
        EXPECT_EQ(group->GetWireColor(), 0x00336699u);
        // A missing action list and a list without a chooser both count as "no chooser" here.
        BaseInterface* actions = group->GetActionList();
        auto* chooser = actions ? static_cast<IParticleMaterialChooser*>(
                                      actions->GetInterface(PARTICLE_MATERIAL_CHOOSER_INTERFACE))
                                : nullptr;
        EXPECT_EQ(chooser != nullptr, cycle);
        if (chooser) {
            EXPECT_EQ(chooser->GetMaterialIndex(3), 3);
        }
    }
}

// The requested product is 10^18, which still fits in 64 bits, so the message can name the true
// factors while only 250 particles are made.
TEST_F(ParticleSystemTest, AGridBeyondTheMaximumIsClampedWithOneWarning) {
    ParticleSystemObject* particles = system(u"Storm", 1000000, 1000000, 1.f);
    particles->pblock->SetValue(ParticleSystemObject::LAYERS, 0, 1000000);
    particles->SetMaxCount(250);
    ASSERT_TRUE(particles->UpdateParticles(node, 0));
    EXPECT_EQ(particles->NumParticles(), 250);
    EXPECT_EQ(logged("Storm: 1000000 x 1000000 x 1000000 is more than the most of 250 particles; 250 made"), 1);
}

// Inherits the host and the node member; system() is not used by the test below.
class InstancerTest : public ParticleSystemTest {};

TEST_F(InstancerTest, RecordsFollowTheInstancesAndLoseTheirMeshWithTheirSource) {
    INode* box = host->CreateObjectNode(
        [] {
            TriObject* tri = CreateNewTriObject();
            BuildBoxMesh(tri->mesh, 4.f);
            return tri;
        }(),
        u"Box");
    auto* sphereObject = new SphereObject();
    INode* sphere = host->CreateObjectNode(sphereObject, u"Ball");
    auto* instancer = new InstancerObject();
    node = host->CreateObjectNode(instancer, u"Crowd");
    std::string warning;
    // The arguments are source, start, step and count: three boxes from the origin in steps of 10
    // land at x = 0, 10 and 20.
    EXPECT_EQ(instancer->AddInstances(box, Point3(0, 0, 0), Point3(10, 0, 0), 3, warning), 3);
    EXPECT_EQ(instancer->AddInstances(sphere, Point3(0, 50, 0), Point3(0, 0, 5), 2, warning), 2);
    // A negative count adds nothing and is not worth a warning. The same string went through all
    // three calls, so the check below covers them together.
    EXPECT_EQ(instancer->AddInstances(box, Point3(), Point3(), -4, warning), 0);
    EXPECT_TRUE(warning.empty());
    auto* iface = static_cast<IInstancerInterface*>(node->GetObjectRef()->GetInterface(INSTANCER_INTERFACE));
    ASSERT_EQ(iface, instancer);

    // Runs one round of the interface and copies the records out, so they can be compared after
    // the round ends. The caller must still call releaseInstances; the copies hold plain mesh
    // pointers, not meshes of their own.
    const auto records = [&](std::int32_t (&described)[4]) {
        iface->beginInstances(0);
        iface->describe(described);
        int count = -1;
        const InstancerRecord* first = iface->instances(count);
        std::vector<InstancerRecord> copy(first, first + count);
        return copy;
    };
    std::int32_t described[4];
    std::vector<InstancerRecord> before = records(described);
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(described[0], 5);
    // The second number follows the sources, not the records: 2 for box and sphere, and 1 once the
    // sphere is deleted.
    EXPECT_EQ(described[1], 2);
    const Point3 positions[5] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {0, 50, 0}, {0, 50, 5}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(before[std::size_t(i)].tm, Matrix3::Translation(positions[i])) << i;
        ASSERT_NE(before[std::size_t(i)].mesh, nullptr);
    }
    // Instances of one source share one mesh pointer.
    EXPECT_EQ(before[0].mesh, before[2].mesh);
    // Six sides of two triangles each.
    EXPECT_EQ(before[0].mesh->getNumFaces(), 12);
    EXPECT_NE(before[3].mesh, before[0].mesh);
    EXPECT_EQ(before[3].mesh, before[4].mesh);
    // The record's mesh pointer sits at byte 56 of each 64-byte record.
    Mesh* atOffset = nullptr;
    std::memcpy(&atOffset, reinterpret_cast<const unsigned char*>(&before[3]) + 56, sizeof(atOffset));
    EXPECT_EQ(atOffset, before[3].mesh);
    iface->releaseInstances();

    // Deleting the source keeps its records: there are still five, so indices stay put, and only
    // the mesh of records 3 and 4 turns null.
    sphere->DeleteThis();
    std::vector<InstancerRecord> after = records(described);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(described[1], 1);
    EXPECT_NE(after[0].mesh, nullptr);
    EXPECT_EQ(after[3].mesh, nullptr);
    EXPECT_EQ(after[4].mesh, nullptr);
    iface->releaseInstances();

    // Five records exist, those without a mesh included, so a maximum of 6 leaves room for one.
    // The warning names that remaining room, not the maximum.
    instancer->SetMaxCount(6);
    EXPECT_EQ(instancer->AddInstances(box, Point3(), Point3(), 1000000000000LL, warning), 1);
    EXPECT_EQ(warning, "1000000000000 is more than the most of 1 instances; 1 added");
}

} // namespace
} // namespace Velmix::Host::Testing
