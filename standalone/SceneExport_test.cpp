// A scene built through the core's interfaces, rendered by the core and exported by it, then
// rendered from the export by the built program: the two pictures agree region by region.

#include "standalone/OutputSaving.h"
#include "standalone/ProgramTesting.h"
#include "standalone/parsers/SceneTesting.h"

#include "core/api/ExportText.h"
#include "core/api/IRenderElement.h"
#include "core/api/IResourceManager.h"
#include "core/api/IShadeContext.h"
#include "core/api/Map.h"
#include "core/api/RenderElementData.h"
#include "core/api/TextureShader.h"
#include "core/core/RenderTesting.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using TestImages::cellMeans;

// The paths are fixed at build time by macros, so the tests read these files from where they lay
// when the program was built.
const std::string TEXTURES = VELMIX_TEST_DATA_DIR "/standalone/textures";
const std::string SAMPLES = VELMIX_SOURCE_DIR "/samples";
const std::string SMALL_CONF = VELMIX_TEST_DATA_DIR "/standalone/app/small.conf";
const std::string COMPARE_CONF = VELMIX_TEST_DATA_DIR "/standalone/app/compare.conf";

/// An image texture as a host's map holds one: the core's texture shader, written by it.
class HostTextureMap final : public Abstract::Map {
public:
    explicit HostTextureMap(const FilePath& file) {
        TextureShader::Config config;
        config.image = TextureShader::getImageTexture(file);
        m_shader.configure(config);
    }
    // The cache is not used, and whether the lookup fell outside the picture is dropped: the
    // colour and its alpha are returned either way.
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        bool outside = false;
        const Rgb c = m_shader.eval(ctx, true, outside);
        alpha = c.alpha();
        return c;
    }
    // Goes through evalColor so that alpha is set in the same way for both kinds of lookup.
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override {
        return evalColor(ctx, cache, alpha).average();
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(); }
    // The shader writes itself into the node and gets the resource manager along with it; the
    // first test then expects the texture under export/assets.
    bool exportXml(IResourceManager& resources, XmlWriterNode& node) const override {
        return m_shader.exportMap(resources, node, false);
    }
    String getName() const override { return u"Wood"; }

private:
    TextureShader m_shader;
};

/// A textured quad on the back wall: mapping channel 0 spans the texture once.
void texturedQuad(Testing::RenderHost& host, const SharedPtr<IMaterial>& material) {
    IGeometryGroup* group = host.scene->createGeometryGroup(7);
    // The corners run counterclockwise as seen from +z, which agrees with the one normal pushed
    // below.
    const Pos corners[4] = {Pos(-0.6f, 0.7f, -0.99f), Pos(0.2f, 0.7f, -0.99f), Pos(0.2f, 1.5f, -0.99f),
                            Pos(-0.6f, 1.5f, -0.99f)};
    const Pos uv[4] = {Pos(0.f, 0.f, 0.f), Pos(1.f, 0.f, 0.f), Pos(1.f, 1.f, 0.f), Pos(0.f, 1.f, 0.f)};
    for (int i = 0; i < 4; ++i) {
        group->getVertices().push(corners[i]);
        group->getMapCoords().push(uv[i]);
        // Map index i points at coordinate i, so a corner's number is also its position in the
        // list of map indices. The triangles below rely on that.
        group->getMapIndices().push(i);
    }
    group->getNormals().push(Dir(0.f, 0.f, 1.f));
    group->setTag(1);
    // The two triangles share the diagonal from corner 0 to corner 2.
    for (const IndexTriple& t : {IndexTriple(0, 1, 2), IndexTriple(0, 2, 3)}) {
        TriangleData data;
        data.vertexIndices = AnimatedType<IndexTriple>(t);
        data.normalIndices = AnimatedType<IndexTriple>(IndexTriple(0, 0, 0));
        // Takes the vertex numbers as map positions: the second triangle (0, 2, 3) gets the
        // coordinates (0, 0), (1, 1) and (0, 1).
        for (int k = 0; k < 3; ++k) {
            data.mapIndexStart[k] = t[k];
        }
        group->addPrimitive(data);
    }
    host.place(group, AffineTm::IDENTITY, material);
}

TEST(SceneExport, TheExportRendersAsTheSceneItCameFrom) {
    TestDirectory dir;
    Testing::RenderHost host(64, 48);
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(24));
    host.settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(0));
    Testing::buildCornellBox(host);
    NativeMtlData wood;
    wood.diffuse = ColorOrMap(Rgb(0.f, 0.f, 0.f),
                              SharedPtr<Abstract::Map>(makeShared<HostTextureMap>(FilePath(String::fromUtf8(TEXTURES + "/wood.tga")))));
    texturedQuad(host, wood.createMaterial());

    host.begin();
    host.core->renderFrame();
    const Bitmap<Float4, 1> rendered =
        host.frameBuffer->getBitmap(IFrameBuffer::ELEMENT_BEAUTY, OutputSaving::bitmapFlags(false, false), PixelRect());
    // Written to a file and read back further down, so that both pictures pass through the same
    // image format before they are compared. It also has to be taken before the next renderFrame,
    // which exports.
    OutputSaving::writeImage(dir / u"core.exr", rendered, true);

    // The next frame is exported, not rendered.
    host.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue((dir / u"export/box.scn").str()));
    // The session is still the one begun above: the export path set after begin() takes effect
    // with the next frame.
    host.core->renderFrame();
    EXPECT_FALSE(host.logger->has(LogMessage::ERROR, u""));
    for (const char16_t* file : {u"export/box.scn", u"export/box.conf", u"export/box.mtl", u"export/box-maps.mtl",
                                 u"export/assets/wood.tga"}) {
        EXPECT_TRUE(Io::fileExists(dir / file)) << String(file).toUtf8();
    }

    // The program's own setting: no render stamp in its output.
    Testing::writeBytes(dir / u"nostamp.conf", "bool renderstamp.use = false\n");
    const Testing::ProgramResult run = Testing::runVelmix(
        {"export/box.scn", "-silent", "-c", "nostamp.conf", "-oR", "standalone.exr"}, dir.path());
    // Checked before the exit code, so that a run that hung is reported as such.
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const Image core(dir / u"core.exr", ImageFormat::FROM_FILE_NAME);
    const Image standalone(dir / u"standalone.exr", ImageFormat::FROM_FILE_NAME);
    // The size can come only from the exported settings, since neither nostamp.conf nor the
    // command line gives one. Without it the cells of the two pictures would not cover the same
    // regions.
    ASSERT_EQ(standalone.descriptor().width, 64);
    ASSERT_EQ(standalone.descriptor().height, 48);

    const std::vector<double> expected = cellMeans(core, 4);
    const std::vector<double> actual = cellMeans(standalone, 4);
    // The tolerance has a fixed part for dark cells and one that grows with brightness: a cell of
    // 0 may be off by 0.01, a cell of 0.5 by 0.01 + 0.04 = 0.05.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The two renders draw different random samples: the cells agree within their noise.
        EXPECT_NEAR(actual[i], expected[i], 0.01 + 0.08 * expected[i]) << "cell " << i;
    }
}

TEST(SceneExport, TheProgramExportsTheSceneItReadsAndRendersItAgain) {
    // The sample lit by a sky texture, with a checker-textured cube: the program's own maps and
    // the files they read go into the export.
    TestDirectory dir;
    Testing::writeBytes(dir / u"export.conf",
                        "string system.sceneExportPath = " + (dir / u"re/envlit.scn").nativeUtf8() + "\n");
    const std::string scene = SAMPLES + "/envlit/envlit.scn";
    // The reference picture: the sample rendered straight from its own file, with no export
    // involved.
    const Testing::ProgramResult direct =
        Testing::runVelmix({scene, "-silent", "-c", SMALL_CONF, "-c", COMPARE_CONF, "-oR", "direct.exr"}, dir.path());
    ASSERT_EQ(direct.exitCode, 0) << direct.err << direct.out;
    // The same settings as the direct run plus the export path, and no output option, so nothing
    // may appear on standard error.
    const Testing::ProgramResult exported =
        Testing::runVelmix({scene, "-silent", "-c", SMALL_CONF, "-c", COMPARE_CONF, "-c", "export.conf"}, dir.path());
    ASSERT_EQ(exported.exitCode, 0) << exported.err << exported.out;
    EXPECT_EQ(exported.err, "");
    for (const char16_t* file : {u"re/assets/sky.hdr", u"re/assets/checker.png", u"re/envlit.mtl"}) {
        EXPECT_TRUE(Io::fileExists(dir / file)) << String(file).toUtf8();
    }
    // The frame says where its scene went; its statistics count no sample.
    const std::string exportedTo = "Scene exported to '" + (dir / u"re/envlit.scn").genericStr().toUtf8() + "'";
    EXPECT_NE(exported.out.find(exportedTo + " instead of rendered\n"), std::string::npos) << exported.out;
    // The line break is part of the search, so a value such as 0.5 does not pass for 0.
    EXPECT_NE(exported.out.find("Avg rays per sample: 0\n"), std::string::npos) << exported.out;
    // The materials keep the names they have in the sample's library.
    const std::string library = Testing::readBytes(dir / u"re/envlit.mtl");
    // The closing quote is part of the search, so a longer name that merely begins with one of
    // these does not count.
    for (const char* name : {"ground", "checker", "chrome"}) {
        EXPECT_NE(library.find(std::string("<materialDefinition name=\"") + name + "\""), std::string::npos) << name;
    }
    // Asked for an image, the export frame writes none and says why.
    const Testing::ProgramResult withOutput = Testing::runVelmix(
        {scene, "-silent", "-c", SMALL_CONF, "-c", "export.conf", "-o", "exported.png"}, dir.path());
    ASSERT_EQ(withOutput.exitCode, 0) << withOutput.err << withOutput.out;
    // The whole of standard error is compared: the notice must be there and nothing beside it,
    // while the exit code stays 0.
    EXPECT_EQ(withOutput.err, "No output (-o) is written: the frame exports its scene to '" +
                                  (dir / u"re/envlit.scn").genericStr().toUtf8() +
                                  "' instead of rendering it (system.sceneExportPath)\n");
    EXPECT_FALSE(Io::fileExists(dir / u"exported.png"));
    // Reads the export that the run just above wrote last to this path, with SMALL_CONF but
    // without COMPARE_CONF. So COMPARE_CONF is given again to match the direct render, and what
    // SMALL_CONF set can reach this run only through the export.
    const Testing::ProgramResult again =
        Testing::runVelmix({"re/envlit.scn", "-silent", "-c", COMPARE_CONF, "-oR", "again.exr"}, dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err << again.out;

    const std::vector<double> expected = cellMeans(Image(dir / u"direct.exr", ImageFormat::FROM_FILE_NAME), 4);
    const std::vector<double> actual = cellMeans(Image(dir / u"again.exr", ImageFormat::FROM_FILE_NAME), 4);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 0.01 + 0.08 * expected[i]) << "cell " << i;
    }
}

/// The parts of an exported scene the reader builds again, for each geometry-file kind.
TEST(SceneExport, TheScenesPartsReadBackAsTheyWere) {
    for (const bool vxgeo : {true, false}) {
        SCOPED_TRACE(vxgeo ? "proxy files" : "OBJ files");
        TestDirectory dir;
        Testing::RenderHost host(32, 24);
        host.settings.set(Setting::SYSTEM_EXPORT_VXGEO, PropertyValue(vxgeo));
        const SharedPtr<IMaterial> red = Testing::diffuseMaterial(Rgb(0.8f, 0.1f, 0.1f));
        const SharedPtr<IMaterial> blue = Testing::diffuseMaterial(Rgb(0.1f, 0.1f, 0.8f));

        // A group of two triangles, one of them moving, placed three times: still, moving, and
        // with a material set whose ray types differ.
        IGeometryGroup* mesh = host.scene->createGeometryGroup(10);
        for (const Pos& p : {Pos(0, 0, 0), Pos(1, 0, 0), Pos(1, 1, 0), Pos(0, 1, 0)}) {
            mesh->getVertices().push(p);
        }
        mesh->getNormals().push(Dir(0, 0, 1));
        TriangleData still;
        still.vertexIndices = AnimatedType<IndexTriple>(IndexTriple(0, 1, 2));
        still.normalIndices = AnimatedType<IndexTriple>(IndexTriple(0, 0, 0));
        mesh->addPrimitive(still);
        // Copied from the still triangle, so the normals stay the same and only the vertex indices
        // get keys.
        TriangleData moving = still;
        moving.vertexIndices.setSamplesCount(2);
        // Between the two keys one corner goes from vertex 0 at (0, 0, 0) to vertex 1 at (1, 0,
        // 0); the other two stay where they are.
        moving.vertexIndices.setSample(0, IndexTriple(0, 2, 3));
        moving.vertexIndices.setSample(1, IndexTriple(1, 2, 3));
        mesh->addPrimitive(moving);
        // The value given here is what identifies the placement later: its node name is written to
        // the export and looked up again after reading.
        const auto place = [&](std::uint64_t value, const AnimatedType<AffineTm>& tm, const IMaterialSet& set) {
            mesh->addInstance(tm, value, nullptr)->addMaterial(set);
        };
        IMaterialSet plain;
        plain.materials[0] = red;
        AnimatedType<AffineTm> shift;
        shift.setSamplesCount(2);
        shift.setSample(0, AffineTm::IDENTITY);
        // The matrix is given row by row with the translation in fourth place, so the second key
        // moves the mesh by 0.5 along x. It is read back below as element (0, 3).
        shift.setSample(1, AffineTm(1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0));
        IMaterialSet switching = plain;
        // Direct rays get a material of their own and reflection rays none, while the ray types
        // left alone fall back on the base material. The three cases are told apart after reading.
        switching.materials[int(RayType::Direct)] = blue;
        switching.visible[int(RayType::Reflect)] = false;
        place(101, AnimatedType<AffineTm>(AffineTm::IDENTITY), plain);
        place(102, shift, plain);
        place(103, AnimatedType<AffineTm>(AffineTm(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 1)), switching);
        // Adds a second geometry group, which the count of 2 after reading includes.
        host.sphere(Pos(0.f, 0.f, 3.f), 0.5f, blue);

        Sun& sun = host.scene->getSun();
        sun.active = true;
        sun.enabled = true;
        // The vector (0, 0.6, 0.8) already has length 1, so its z of 0.8 is expected back nearly
        // unchanged.
        sun.dirTo = normalize(Dir(0.f, 0.6f, 0.8f));
        sun.color = Rgb(2.f, 1.5f, 1.f);
        sun.sizeMult = 1.5f;
        sun.visibleReflect = false;
        host.scene->setEnvironment(ColorOrMap(Rgb(0.1f, 0.2f, 0.3f), nullptr));
        NativeMtlData fog;
        fog.volume.attenuationDist = 5.f;
        fog.volume.attenuationColor = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
        host.scene->setGlobalMedium(fog.createMaterial());
        ExcludedNodes hidden;
        hidden.nodes = Array<const void*>(1);
        // The list holds node values dressed as pointers: 102 is the number of the moving
        // placement and not an address, so it must never be dereferenced.
        hidden.nodes[0] = reinterpret_cast<const void*>(std::uintptr_t(102));
        host.scene->setGlobalExcludeList(hidden, false);
        host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0, -5, 1)), AnimatedType<Pos>(Pos(0, 0, 0)),
                                                  AnimatedType<Dir>(Dir(0, 0, 1)), AnimatedType<float>(0.8f));
        RenderElementData depth(u"ZDepth", u"depth");
        depth.depthMax = 50.f;
        Array<SharedPtr<IRenderElement>> elements(1);
        elements[0] = host.core->createRenderElement(depth);

        host.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue((dir / u"export/parts").str()));
        host.begin(elements);
        host.core->renderFrame();

        // The reader gets the folder itself as its base, and the scene's path is relative to it.
        Testing::SceneRead read(dir.native().string());
        ASSERT_EQ(read.read("export/parts.scn"), "");
        Scene& back = read.scene;
        ASSERT_EQ(back.geometryGroups.size(), 2u);
        const GeometryGroup* triangles = nullptr;
        for (const GeometryGroup* g : back.geometryGroups) {
            // The group is found by its two primitives, so the test does not depend on the order
            // in which groups are read.
            if (g->primitiveCount() == 2) {
                triangles = g;
            }
        }
        ASSERT_NE(triangles, nullptr);
        // Counts the animated triangles instead of asking for one at a fixed index, as the order
        // of the primitives is not part of the check.
        int animated = 0;
        for (int i = 0; i < 2; ++i) {
            animated += dynamic_cast<const AnimatedTriangle*>(triangles->primitive(i)) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(animated, 1) << "the moving triangle keeps its keys";
        ASSERT_EQ(triangles->instanceCount(), 3);
        // The reader hands out ids of its own for node names. A value such as 102 therefore has to
        // go through the name the export gave it before it can be compared with what was read.
        const auto id = [&](std::uint64_t value) {
            return std::uint64_t(read.job.instanceNames.getId(ExportText::nodeName(value)));
        };
        for (const SceneInstance* instance : triangles->instances) {
            const MaterialSet& set = instance->materials[0];
            if (instance->getValue() == id(102)) {
                ASSERT_EQ(instance->transform.getSamplesCount(), 2);
                EXPECT_EQ(instance->transform.getSample(1)(0, 3), 0.5f);
            } else if (instance->getValue() == id(103)) {
                EXPECT_EQ(instance->transform.getSample(0)(2, 3), 1.f);
                EXPECT_EQ(set.slots[int(RayType::Reflect)].get(), nullptr) << "invisible to reflections";
                ASSERT_NE(set.slots[int(RayType::Direct)].get(), nullptr);
                // The slots are compared as pointers: the direct slot must hold another material
                // than the base, and the refraction slot, which was given nothing, must share the
                // very object of the base.
                EXPECT_NE(set.slots[int(RayType::Direct)].get(), set.slots[int(RayType::Base)].get());
                EXPECT_EQ(set.slots[int(RayType::Refract)].get(), set.slots[int(RayType::Base)].get());
            } else {
                EXPECT_EQ(instance->getValue(), id(101));
                EXPECT_FALSE(instance->transform.isAnimated());
            }
        }
        const Sun& sunBack = back.sun;
        EXPECT_TRUE(sunBack.active);
        EXPECT_FALSE(sunBack.visibleReflect);
        // Never set by this test, so it must come back with its default, untouched by the
        // reflection flag being off.
        EXPECT_TRUE(sunBack.visibleRefract);
        EXPECT_EQ(sunBack.sizeMult, 1.5f);
        EXPECT_NEAR(sunBack.dirTo.z(), 0.8f, 1e-6f);
        EXPECT_EQ(back.environment.getColor().g(), 0.2f);
        EXPECT_TRUE(back.globalMedium);
        // Has to stop the test on a wrong size, because the next line dereferences begin().
        ASSERT_EQ(back.globalExcludeList.nodes.size(), 1u);
        EXPECT_EQ(std::uint64_t(reinterpret_cast<std::uintptr_t>(*back.globalExcludeList.nodes.begin())), id(102));
        EXPECT_FALSE(back.globalExcludeList.included);
        ASSERT_EQ(read.job.renderElements.size(), 1);
        EXPECT_EQ(read.job.renderElements[0]->getInstanceName(), String(u"depth"));
        // The settings file holds the frame size and not where the render writes.
        const std::string conf = Testing::readBytes(dir / u"export/parts.conf");
        EXPECT_NE(conf.find("image.width"), std::string::npos) << conf;
        // A settings file that kept the export path would make a render started from it export
        // again instead of rendering.
        EXPECT_EQ(conf.find("sceneExportPath"), std::string::npos) << conf;
    }
}

TEST(SceneExport, AFailedExportNamesTheFileAndLeavesTheEarlierOne) {
    TestDirectory dir;
    Testing::RenderHost host(16, 12);
    Testing::buildCornellBox(host);
    host.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue((dir / u"export/box.scn").str()));
    host.begin();
    host.core->renderFrame();
    // Kept to be compared byte for byte after the failed export. The closing tag shows that this
    // first export was complete.
    const std::string scene = Testing::readBytes(dir / u"export/box.scn");
    ASSERT_NE(scene.find("</scene>"), std::string::npos);

    // Where the geometry files go, a file: the export fails at its first group.
    std::filesystem::remove_all((dir / u"export/geometry").nativeUtf8());
    // A plain file under the folder's name makes every path below it invalid, which the system
    // reports as "Not a directory".
    Testing::writeBytes(dir / u"export/geometry", "in the way");
    try {
        host.core->renderFrame();
        FAIL() << "the export succeeded";
    } catch (const Exception& e) {
        const std::string message = e.getMessage().toUtf8();
        // The message has to carry the start of the geometry file's path, so a reader can tell
        // which file could not be written.
        EXPECT_NE(message.find("export/geometry/geomGroup"), std::string::npos) << message;
        EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
    }
    EXPECT_EQ(Testing::readBytes(dir / u"export/box.scn"), scene) << "the earlier export stays whole";
    // After the failure no file with this mark in its name may be left beside the earlier export.
    for (const FilePath& file : Io::getFiles(dir / u"export", Io::LIST_FILES)) {
        EXPECT_EQ(file.str().find(u".saving-"), String::nPos) << file.str().toUtf8();
    }
}

TEST(SceneExport, AFrameAfterAnExportRendersTheSceneAsItIsNow) {
    // A group added before an exported frame: the exported frame builds nothing, and the next
    // rendered frame must not take the structure of the frame before for the scene's.
    const auto render = [](bool exportBetween) {
        TestDirectory dir;
        Testing::RenderHost host(24, 18);
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
        Testing::buildClosedBox(host);
        host.begin();
        host.core->renderFrame();
        // Added after the first frame, so the structure built for that frame does not contain the
        // sphere.
        host.sphere(Pos(0.f, 0.95f, 0.f), 0.35f, Testing::diffuseMaterial(Rgb(0.f, 0.f, 0.f)));
        if (exportBetween) {
            host.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue((dir / u"between.scn").str()));
            host.core->renderFrame();
            // The empty path turns the export off again; otherwise the frame below would be
            // exported too and leave no picture with the sphere.
            host.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(String()));
        }
        host.core->renderFrame();
        const Bitmap<Float4, 1> image = host.beauty();
        // The region from (9, 6) to (15, 12) lies around (12, 9), the middle of the 24 by 18
        // picture, where the sphere is expected.
        return Testing::regionMean(image, 9, 6, 15, 12);
    };
    const double direct = render(false);
    const double afterExport = render(true);
    // Checked against a fixed bound first: two renders that both missed the sphere would agree
    // with each other and pass the comparison that follows.
    EXPECT_LT(direct, 0.05) << "the black sphere fills the middle";
    EXPECT_NEAR(afterExport, direct, 0.05);
}

} // namespace
} // namespace Velmix
