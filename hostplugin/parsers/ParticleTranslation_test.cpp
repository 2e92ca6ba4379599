// Particle systems and instancers in the core scene: what each particle becomes (transform,
// materials, the host data host maps read), shapes shared by one group, particles without a
// usable shape left out, transform samples along the speed, instancer instances placed after the
// node's transform, and records without a shape left out with one warning.

#include "core/api/ICore.h"
#include "core/api/IScene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/Node.h"
#include "host/objects/Particles.h"
#include "host/objects/Primitives.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/testing/TranslationTesting.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <functional>

namespace Velmix {
namespace {

using namespace Testing;
using Host::Point3;
using PS = Host::ParticleSystemObject;

/// Every other particle without a shape, every fourth one with a mesh that has no triangles.
class GappedParticles : public Host::ParticleSystemObject {
public:
    // Of eight particles, 1 and 5 return null, 3 and 7 the empty mesh, and 0, 2, 4 and 6 the
    // normal shape. Both reasons for leaving a particle out are thus met in one run.
    Host::Mesh* GetParticleShapeByIndex(int i) override {
        if (i % 4 == 1) {
            return nullptr;
        }
        return i % 4 == 3 ? &empty : ParticleSystemObject::GetParticleShapeByIndex(i);
    }
    // A member, so that its address stays the same from call to call and outlives the translation,
    // which uses mesh pointers as keys.
    Host::Mesh empty;
};

class ParticleTranslationTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        camera = addCamera(*host, u"Cam", Point3(0, -200, 0), Point3(0, 0, 0));
    }
    // Makes a node with one row of particles. Spacing, age step and life span are fixed here, and
    // the positions and ages expected by the tests follow from them: 4 columns 10 apart stand at x
    // = -15, -5, 5 and 15.
    Host::INode* particles(const Host::MCHAR* name, PS* object, int columns, int groups, bool cycle) {
        object->pblock->SetValue(PS::COLUMNS, 0, columns);
        object->pblock->SetValue(PS::SPACING, 0, 10.f);
        object->pblock->SetValue(PS::GROUPS, 0, groups);
        object->pblock->SetValue(PS::CYCLE_MATERIALS, 0, cycle ? 1 : 0);
        object->pblock->SetValue(PS::AGE_STEP, 0, 100);
        object->pblock->SetValue(PS::LIFE_SPAN, 0, 1000);
        return host->CreateObjectNode(object, name);
    }
    // Three separate materials, so that a test can tell from the converted slots which one a
    // particle received.
    Host::MultiMtl* threeMaterials() {
        auto* multi = new Host::MultiMtl();
        multi->SetNumSubMtls(3);
        multi->SetSubMtl(0, standardMaterial(u"Red", Host::Color(1, 0, 0)));
        multi->SetSubMtl(1, standardMaterial(u"Green", Host::Color(0, 1, 0)));
        multi->SetSubMtl(2, standardMaterial(u"Blue", Host::Color(0, 0, 1)));
        return multi;
    }
    /// Translates the scene at time t (params adjusted first) and hands the core scene over.
    void translate(Host::TimeValue t, const std::function<void(RenderParams&)>& adjust,
                   const std::function<void(IScene&, SceneParser&)>& inspect) {
        TranslationRun run;
        run.shutterTime = t;
        run.adjust = [&](RenderParams& params) {
            // Set before the caller's adjustment, which may therefore rely on the time or replace
            // it.
            params.time = t;
            adjust(params);
        };
        // The checks run inside the inspect callback, while the translated scene and its parser
        // are at hand.
        translateHostScene(*renderer, host->GetRootNode(), camera, inspect, run);
    }
    /// The groups recorded for the node, in no particular order.
    static std::vector<GeometryGroup*> groupsOf(SceneParser& parser, Host::INode* node) {
        std::vector<GeometryGroup*> groups;
        // Looked up with find, so a node without groups gives an empty list, which the size
        // assertions in the tests then report, and the index is not changed by asking.
        const auto found = parser.index().nodeGroups.find(node->GetHandle());
        if (found != parser.index().nodeGroups.end()) {
            for (IGeometryGroup* group : found->second) {
                groups.push_back(static_cast<GeometryGroup*>(group));
            }
        }
        return groups;
    }
    static void noBlur(RenderParams& params) { params.geometryMotionBlur = false; }

    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
};

TEST_F(ParticleTranslationTest, EachParticleBecomesAnInstanceOfTheSharedShapeWithItsOwnData) {
    auto* object = new PS();
    Host::INode* node = particles(u"Drops", object, 4, 2, false);
    // The host packs red in the lowest byte: 0x80 is red, 0x40 green and 0x20 blue, which is why
    // component 0 is compared with 0x80 below.
    node->SetWireColor(0x00204080);
    node->SetMtl(threeMaterials());
    // A time other than zero, so that an age that left out the current time would show.
    const Host::TimeValue t = 160;
    translate(t, noBlur, [&](IScene& scene, SceneParser& parser) {
        EXPECT_EQ(logged("cannot be rendered"), 0);
        const std::vector<GeometryGroup*> groups = groupsOf(parser, node);
        // An assertion rather than an expectation, because groups[0] is used right after it.
        ASSERT_EQ(groups.size(), 1u) << "one shape, one group";
        GeometryGroup& group = *groups[0];
        EXPECT_GT(group.primitiveCount(), 0);
        ASSERT_EQ(group.instanceCount(), 4);
        EXPECT_TRUE(parser.index().scatterSources.count(node->GetHandle()));
        // Particle i: at x = -15 + 10 i; its group's node alternates; the system shades it.
        const struct {
            float x;
            int group;
        } table[] = {{-15.f, 0}, {-5.f, 1}, {5.f, 0}, {15.f, 1}};
        for (int i = 0; i < 4; ++i) {
            // Instances are added in particle order and none is skipped here, so instance i is
            // particle i.
            SceneInstance& instance = *group.instance(i);
            EXPECT_FALSE(instance.transform.isAnimated());
            // The core's transforms keep the translation in the fourth column: [0][3] is x and
            // [2][3] is z.
            EXPECT_NEAR(instance.transform.getSample(0)[0][3], table[i].x, 1e-4f) << i;
            EXPECT_NEAR(instance.transform.getSample(0)[2][3], 0.f, 1e-4f) << i;
            EXPECT_EQ(instance.getValue(), std::uint64_t(reinterpret_cast<std::uintptr_t>(node)));
            EXPECT_EQ(instance.materialCount(), 3) << "no chooser: every material of the group";
            auto* data = dynamic_cast<MaxInstanceData*>(instance.getInstanceData());
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->materialIdOverride, i);
            EXPECT_EQ(data->instanceIndex, i);
            // Particle 3 is 160 + 3 x 100 = 460 ticks old.
            EXPECT_EQ(data->particleAge, t + 100 * i);
            EXPECT_EQ(data->particleLifeSpan, 1000);
            // Two nodes are carried: the one that shades is the particle system, while the other
            // is the node of the particle's own group.
            EXPECT_EQ(data->shadingNode, node);
            EXPECT_EQ(data->node, object->GetParticleGroup(table[i].group)) << i;
            EXPECT_NEAR(data->instanceColor[0], float(0x80) / 255.f, 1e-6f);
            EXPECT_NEAR(data->instanceColor[2], float(0x20) / 255.f, 1e-6f);
        }
    });
}

// Same materials as in the test before, but with the cycling chooser on and a single group, so the
// turn within the group equals the particle index.
TEST_F(ParticleTranslationTest, TheMaterialChooserGivesEachParticleOneMaterialByItsTurnInTheGroup) {
    auto* object = new PS();
    Host::INode* node = particles(u"Sparks", object, 4, 1, true);
    node->SetMtl(threeMaterials());
    translate(0, noBlur, [&](IScene&, SceneParser& parser) {
        const std::vector<GeometryGroup*> groups = groupsOf(parser, node);
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(groups[0]->instanceCount(), 4);
        std::vector<const void*> chosen;
        for (int i = 0; i < 4; ++i) {
            SceneInstance& instance = *groups[0]->instance(i);
            ASSERT_EQ(instance.materialCount(), 1) << i;
            // Comparing slot pointers is enough, as the group's materials are converted once and
            // each instance takes its set from that list.
            chosen.push_back(instance.materials[0].slots[0].get());
        }
        // Particles 0, 1, 2 take materials 0, 1, 2; particle 3 wraps around to material 0.
        EXPECT_NE(chosen[0], chosen[1]);
        EXPECT_NE(chosen[1], chosen[2]);
        EXPECT_NE(chosen[0], chosen[2]);
        EXPECT_EQ(chosen[3], chosen[0]);
    });
}

TEST_F(ParticleTranslationTest, ParticlesWithoutAUsableShapeAreLeftOut) {
    auto* object = new GappedParticles();
    // Eight columns give each of the four remainders of GappedParticles twice.
    Host::INode* node = particles(u"Gaps", object, 8, 1, false);
    translate(0, noBlur, [&](IScene&, SceneParser& parser) {
        const std::vector<GeometryGroup*> groups = groupsOf(parser, node);
        // The normal shape is the only one recorded: the null shapes never reach the group map,
        // and the empty mesh is entered there with a null group that is not indexed.
        ASSERT_EQ(groups.size(), 1u) << "the empty mesh makes no group";
        GeometryGroup& group = *groups[0];
        ASSERT_EQ(group.instanceCount(), 4);
        for (int k = 0; k < 4; ++k) {
            auto* data = dynamic_cast<MaxInstanceData*>(group.instance(k)->getInstanceData());
            ASSERT_NE(data, nullptr);
            // The index that host maps see is the particle's own, not its place among the
            // instances: the third instance is particle 4.
            EXPECT_EQ(data->materialIdOverride, 2 * k) << "particles 0, 2, 4, 6";
        }
    });
}

TEST_F(ParticleTranslationTest, WithMotionBlurAParticleMovesAlongItsSpeedOverTheShutter) {
    auto* object = new PS();
    // A single column stands at x = 0 before it moves, so every x below comes from the speed
    // alone.
    Host::INode* node = particles(u"Fast", object, 1, 1, false);
    object->pblock->SetValue(PS::SPEED, 0, Point3(4800.f, 0.f, 0.f)); // one unit per tick
    // At one unit per tick the particle has reached x = 400 at this time, which is the single
    // value expected without blur.
    const Host::TimeValue t = 400;
    const struct {
        bool blur;
        int segments;
        std::vector<float> xs;
    } cases[] = {
        {false, 2, {400.f}},
        {true, 0, {400.f}},
        {true, 2, {360.f, 400.f, 440.f}},
        {true, 4, {360.f, 380.f, 400.f, 420.f, 440.f}},
    };
    for (const auto& c : cases) {
        translate(
            t,
            [&](RenderParams& params) {
                params.geometryMotionBlur = c.blur;
                params.transformSegments = c.segments;
                // The shutter is centred on the render time, so the middle sample coincides with
                // the unblurred position.
                params.shutterOpen = t - 40;
                params.shutterClose = t + 40;
            },
            [&](IScene&, SceneParser& parser) {
                const std::vector<GeometryGroup*> groups = groupsOf(parser, node);
                ASSERT_EQ(groups.size(), 1u);
                ASSERT_EQ(groups[0]->instanceCount(), 1);
                const AnimatedType<AffineTm>& transform = groups[0]->instance(0)->transform;
                // A still transform keeps its one value inline and is counted as a single sample
                // here.
                const int samples = transform.isAnimated() ? transform.getSamplesCount() : 1;
                ASSERT_EQ(samples, int(c.xs.size())) << c.segments;
                for (int j = 0; j < samples; ++j) {
                    EXPECT_NEAR(transform.getSample(j)[0][3], c.xs[std::size_t(j)], 1e-3f) << c.segments << " " << j;
                }
            });
    }
}

// Mixes three kinds of records: three boxes that can be rendered, two of a mesh without triangles
// and two whose source is deleted. Only the boxes become instances, and only the deleted source
// counts for the warning.
TEST_F(ParticleTranslationTest, InstancerInstancesFollowTheNodeAndRecordsWithoutShapeAreSaidOnce) {
    Host::INode* box = addBox(*host, u"Box", 4.f, Point3(0, 0, 0));
    Host::INode* ball = addSphere(*host, u"Ball", 2.f, Point3(0, 0, 0), 8);
    // A fresh triangle object has a mesh but no faces, so its records do carry a mesh and fail
    // only when the group is built.
    Host::INode* flat = host->CreateObjectNode(Host::CreateNewTriObject(), u"Nothing");
    auto* instancer = new Host::InstancerObject();
    Host::INode* node = host->CreateObjectNode(instancer, u"Crowd");
    // The host matrix is written as rows, with the translation last: scale 2 and a lift of 100.
    node->SetNodeTM(0, Host::Matrix3({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 100}));
    node->SetMtl(threeMaterials());
    std::string warning;
    // Start, step and count: the boxes stand at x = 0, 10 and 20 before the node's transform.
    instancer->AddInstances(box, Point3(0, 0, 0), Point3(10, 0, 0), 3, warning);
    instancer->AddInstances(flat, Point3(0, 0, 0), Point3(1, 0, 0), 2, warning);
    instancer->AddInstances(ball, Point3(0, 20, 0), Point3(0, 0, 5), 2, warning);
    // Deleted after its records were added and before the translation, so the instancer still
    // publishes them but without a shape.
    ball->DeleteThis();
    translate(0, noBlur, [&](IScene&, SceneParser& parser) {
        const std::vector<GeometryGroup*> groups = groupsOf(parser, node);
        ASSERT_EQ(groups.size(), 1u) << "the box's; the empty mesh and the deleted ball make none";
        GeometryGroup& group = *groups[0];
        // Three of the seven records survive.
        ASSERT_EQ(group.instanceCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SceneInstance& instance = *group.instance(i);
            // The node's transform after the instance's own: x = 2 x 10 i, z = 100, scale 2.
            const AffineTm& tm = instance.transform.getSample(0);
            EXPECT_NEAR(tm[0][3], 20.f * float(i), 1e-4f) << i;
            EXPECT_NEAR(tm[2][3], 100.f, 1e-4f) << i;
            EXPECT_NEAR(tm[0][0], 2.f, 1e-6f);
            EXPECT_EQ(instance.materialCount(), 3);
            auto* data = dynamic_cast<MaxInstanceData*>(instance.getInstanceData());
            ASSERT_NE(data, nullptr);
            // Unlike particles, instances of an instancer carry the instancer's own node.
            EXPECT_EQ(data->node, node);
        }
        EXPECT_TRUE(parser.index().scatterSources.count(node->GetHandle()));
    });
    // All seven records count in the total, but only the two of the deleted ball are without
    // shape; the message must appear exactly once.
    EXPECT_EQ(logged("2 of the 7 instances of instancer 'Crowd' have no shape"), 1);
}

} // namespace
} // namespace Velmix
