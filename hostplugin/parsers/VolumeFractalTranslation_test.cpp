// The translation of a volume fractal node: one group of one fractal primitive built from the
// object's parameters, one instance with a material set per sub-material of the node's
// multi-material, and nothing for a node of zero scale.

#include "core/api/ICore.h"
#include "core/api/IGeometryGroup.h"
#include "core/api/IInstance.h"
#include "core/scene/geometry/VolumeFractal.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/testing/TranslationTesting.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/PluginContract.h"
#include "hostutils/contract/VolumeFractalSource.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

/// The utilities plug-in's volume fractal under its class name: its parameter ids.
using FractalObject = Contract::FractalObjectParams;

// Translates a scene holding one fractal node and looks the result up in the parser's index by the
// node's handle. Each case builds its scene from nothing: camera, fractal object, transform,
// parameters and material. The expectations run in a callback handed to the translation, where the
// parser and its index can be reached. SetUp has to load the utilities plug-in first, since the
// fractal's class is looked up in the class directory.
class VolumeFractalTranslationTest : public Testing::RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
    }
};

TEST_F(VolumeFractalTranslationTest, OneFractalPrimitiveWithAMaterialSetPerSubMaterial) {
    struct Case {
        const char* what;
        Host::Matrix3 tm;
        int subMaterials;
        bool translated;
    };
    // Zero sub-materials stands for a plain standard material, not for an empty multi-material.
    // The last matrix collapses only the x axis, which is enough to make it singular, and such a
    // node must yield nothing.
    const Case cases[] = {
        {"a multi-material of three", Host::Matrix3({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}), 3, true},
        {"a standard material", Host::Matrix3(), 0, true},
        {"zero scale", Host::Matrix3({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's node, so that whatever the index holds belongs to this case.
        host->resetScene();
        VelmixMax* renderer = makeRenderer();
        Host::INode* camera = Testing::addCamera(*host, u"Cam", Host::Point3(0, -10, 0), Host::Point3(0, 0, 0));
        Host::ClassDesc* desc =
            Host::GetClassDirectory().FindClass(Host::GEOMOBJECT_CLASS_ID, Contract::utilityClassId(u"VxFractal"));
        // Stops the test before the descriptor is used, in case the plug-in did not register the
        // class.
        ASSERT_NE(desc, nullptr);
        // The new object is taken as an Animatable first and only then narrowed to Object, so that
        // the compiler can adjust the address between the two types.
        auto* fractal = static_cast<Host::Object*>(static_cast<Host::Animatable*>(desc->Create(0)));
        Host::INode* node = host->CreateObjectNode(fractal, u"Fractal");
        node->SetNodeTM(0, c.tm);
        Host::IParamBlock2* block = fractal->GetParamBlock(0);
        // One choice, one float and one integer are set, and each is read back from the primitive
        // below; type 1 has to arrive as MANDELBOX.
        block->SetValue(FractalObject::FRACTAL_TYPE, 0, 1);
        block->SetValue(FractalObject::BOX_S, 0, -1.5f);
        block->SetValue(FractalObject::ITERATION_STEPS, 0, 12);
        if (c.subMaterials > 0) {
            auto* multi = new Host::MultiMtl();
            multi->SetNumSubMtls(c.subMaterials);
            for (int i = 0; i < c.subMaterials; ++i) {
                multi->SetSubMtl(i, new Host::StdMat2());
            }
            node->SetMtl(multi);
        } else {
            node->SetMtl(new Host::StdMat2());
        }
        Testing::TranslationRun run;
        run.width = 32;
        run.height = 32;
        // A failed ASSERT in this callback leaves only the callback, so the remaining cases still
        // run.
        Testing::translateHostScene(*renderer, host->GetRootNode(), camera, [&](IScene&, SceneParser& parser) {
            const auto groups = parser.index().nodeGroups.find(node->GetHandle());
            if (!c.translated) {
                // Both no entry at all and an entry without groups count as not translated.
                EXPECT_TRUE(groups == parser.index().nodeGroups.end() || groups->second.empty());
            } else {
                ASSERT_NE(groups, parser.index().nodeGroups.end());
                ASSERT_EQ(groups->second.size(), 1u);
                IGeometryGroup* group = *groups->second.begin();
                // Has to hold before primitive 0 is fetched.
                ASSERT_EQ(group->primitiveCount(), 1);
                EXPECT_EQ(group->instanceCount(), 1);
                // The group hands out a general primitive; the cast proves that it is the analytic
                // fractal and gives access to its record.
                const auto* primitive = dynamic_cast<const VolumeFractal*>(group->getPrimitive(0));
                ASSERT_NE(primitive, nullptr);
                EXPECT_EQ(primitive->data().type, VolumeFractalData::MANDELBOX);
                EXPECT_FLOAT_EQ(primitive->data().s, -1.5f);
                EXPECT_EQ(primitive->data().iterations, 12);
                const auto found = parser.index().nodeInstances.find(node->GetHandle());
                ASSERT_NE(found, parser.index().nodeInstances.end());
                // A multi-material of three gives three sets. The standard material has a count of
                // 0 here but still gives one set, hence the lower bound of 1.
                EXPECT_EQ(found->second->materialCount(), std::max(1, c.subMaterials));
            }
        }, run);
    }
}

} // namespace
} // namespace Velmix
