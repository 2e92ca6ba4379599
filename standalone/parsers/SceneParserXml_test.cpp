#include "standalone/parsers/SceneParserXml.h"

#include "standalone/maps/SkyMap.h"
#include "standalone/parsers/SceneTesting.h"
#include "standalone/maps/SolidMap.h"

#include "core/api/IRenderElement.h"
#include "core/api/SettingIds.h"
#include "core/scene/geometry/AnimatedTriangle.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/Triangle.h"
#include "core/scene/geometry/TriangleMath.h"
#include "core/scene/geometry/VolumeFractal.h"
#include "core/misc/io/geometry/MeshTesting.h"
#include "core/misc/io/geometry/VxGeoMeshFile.h"

#include "base/io/TestDirectory.h"
#include "base/system/Lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Testing::SceneRead;

const std::string SCENES = std::string(VELMIX_TEST_DATA_DIR) + "/standalone/scenes";

class SceneParserXmlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lib::startup(); }
    static void TearDownTestSuite() { Lib::shutdown(); }
    void SetUp() override {
        PropertyDescriptor::clearRegistry();
        Detail::registerCoreDescriptors(false);
    }
    void TearDown() override { PropertyDescriptor::clearRegistry(); }
};

GeometryGroup* groupWithId(Scene& scene, int id) {
    for (GeometryGroup* group : scene.geometryGroups) {
        if (group->id == id) {
            return group;
        }
    }
    return nullptr;
}

bool logged(const Testing::RecordingLogger& logger, const std::string& part) {
    for (const String& text : logger.texts()) {
        if (text.toUtf8().find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(SceneParserXmlTest, EveryElementOfAFullScene) {
    SceneRead read(SCENES);
    ASSERT_EQ(read.read("full.scn"), "");
    Scene& scene = read.scene;

    // Settings file: the bad line is logged, the others applied.
    EXPECT_EQ(read.settings.get(Setting::IMAGE_WIDTH).getInt(), 1920);
    EXPECT_EQ(read.settings.get(Setting::IMAGE_HEIGHT).getInt(), 1080);
    EXPECT_TRUE(logged(read.logger, "no.such.setting"));
    EXPECT_TRUE(logged(read.logger, "mtllib line ignored, you must set path to MTL in the SCN file"));
    EXPECT_TRUE(logged(read.logger, "Warning in VxGeo file: 'geometry/moving.vxgeo': number of snapshots exceeds one"));

    EXPECT_TRUE(scene.environment.hasMap()) << "the library map named by the environment";
    EXPECT_NE(scene.getGlobalMedium(), nullptr);

    const Sun& sun = scene.sun;
    EXPECT_FLOAT_EQ(sun.dirTo.y(), 0.6f);
    EXPECT_FLOAT_EQ(sun.dirTo.z(), 0.8f);
    EXPECT_EQ(sun.color.r(), 5.f);
    EXPECT_EQ(sun.sizeMult, 2.f);
    EXPECT_TRUE(sun.active && sun.enabled);
    EXPECT_TRUE(sun.visibleDirect);
    EXPECT_FALSE(sun.visibleReflect);
    EXPECT_TRUE(sun.visibleRefract);
    EXPECT_FALSE(sun.textured);

    const CameraData& camera = scene.camera;
    EXPECT_EQ(camera.type, CameraData::PERSPECTIVE);
    ASSERT_EQ(camera.origin.getSamplesCount(), 3);
    ASSERT_EQ(camera.fov.getSamplesCount(), 3) << "the field of view follows the origin's samples";
    ASSERT_EQ(camera.focalDist.getSamplesCount(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(camera.fov.getSample(k), 0.7853982f, 1e-6f);
        EXPECT_EQ(camera.focalDist.getSample(k), 250.f);
    }
    EXPECT_NEAR(camera.xVect.getSample(1).x(), 1.f, 1e-6f) << "looking along +y with z up: x to the right";
    EXPECT_TRUE(camera.dofEnabled);
    EXPECT_FLOAT_EQ(camera.fstop, 2.8f);
    EXPECT_TRUE(camera.bokehPolygonal);
    EXPECT_EQ(camera.blades, 6);
    EXPECT_NEAR(camera.bladeRotation, 0.5235988f, 1e-6f);
    EXPECT_EQ(camera.minT, 0.5f);
    EXPECT_EQ(camera.maxT, 10000.f);
    EXPECT_EQ(camera.regionStart.x, 0.25f);
    EXPECT_EQ(camera.regionEnd.x, 0.75f);
    EXPECT_EQ(camera.regionEnd.y, 0.5f);
    EXPECT_FLOAT_EQ(camera.originalAspectRatio, 1920.f / 1080.f) << "the size of the scene's own settings file";

    const std::vector<std::string> elements = {"depth", "uv",   "parts", "source", "raw",
                                               "geometric", "ids", "wood", "grey", "motion"};
    ASSERT_EQ(read.job.renderElements.size(), int(elements.size()));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(read.job.renderElements[int(i)]->getInstanceName().toUtf8(), elements[i]) << "file order";
    }

    ASSERT_EQ(scene.geometryGroups.size(), 4u);
    const std::uintptr_t lamp = read.job.instanceNames.getId(u"lamp");
    const std::uintptr_t table = read.job.instanceNames.getId(u"table");
    const std::uintptr_t capitalLamp = read.job.instanceNames.getId(u"Lamp");
    EXPECT_NE(lamp, capitalLamp) << "instance names keep their case";

    GeometryGroup* shapes = groupWithId(scene, 0);
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->primitiveCount(), 2);
    EXPECT_EQ(shapes->primitive(0)->getMaterialId(), 1);
    const auto* fractal = dynamic_cast<const VolumeFractal*>(shapes->primitive(1));
    ASSERT_NE(fractal, nullptr);
    EXPECT_EQ(fractal->data().type, VolumeFractalData::MANDELBULB);
    EXPECT_EQ(fractal->data().iterations, 7);
    EXPECT_EQ(fractal->data().rayMarchingSteps, 300);
    EXPECT_EQ(fractal->data().power, 6);
    EXPECT_EQ(fractal->data().s, 3.f) << "the Mandelbox block is read whatever the type";
    ASSERT_EQ(shapes->instanceCount(), 3);
    std::vector<std::uint64_t> values;
    for (int i = 0; i < 3; ++i) {
        const SceneInstance* instance = shapes->instance(i);
        values.push_back(instance->getValue());
        EXPECT_EQ(instance->materialCount(), 2);
        if (instance->getValue() == table) {
            EXPECT_EQ(instance->transform.getSamplesCount(), 2);
            EXPECT_EQ(instance->transform.getSample(1)(2, 3), 5.f);
        } else {
            EXPECT_FALSE(instance->transform.isAnimated()) << "one sample is a static transform";
        }
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::uint64_t>{0, std::min(lamp, table), std::max(lamp, table)}));

    GeometryGroup* obj = groupWithId(scene, 1);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->vertices.size(), 4);
    ASSERT_EQ(obj->normals.size(), 1);
    EXPECT_EQ(obj->normals[0].z(), 1.f) << "normalised";
    ASSERT_EQ(obj->mapCoords.size(), 4);
    EXPECT_EQ(obj->mapCoords[2].z(), 0.f) << "a missing third mapping coordinate is 0";
    EXPECT_EQ(obj->mapIndices, (Stack<std::int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(obj->primitiveCount(), 4);
    EXPECT_EQ(obj->primitive(0)->getMaterialId(), 1);
    EXPECT_EQ(obj->primitive(2)->getMaterialId(), 0) << "USEMTL in capitals";
    EXPECT_NE(dynamic_cast<const AnimatedTriangle*>(obj->primitive(3)), nullptr);
    EXPECT_EQ(obj->instance(0)->getValue(), capitalLamp);

    GeometryGroup* proxy = groupWithId(scene, 2);
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(proxy->vertices.size(), 4);
    EXPECT_EQ(proxy->vertices[2].z(), 0.f) << "sample 0 only";
    EXPECT_EQ(proxy->tag, 2) << "channel 0 empty, channel 1 filled";
    EXPECT_EQ(proxy->mapIndices.size(), 2 * 3 * 2);
    ASSERT_EQ(proxy->primitiveCount(), 2);
    EXPECT_EQ(proxy->primitive(1)->getMaterialId(), 1);
    EXPECT_EQ(proxy->instance(0)->getValue(), lamp) << "one name, one id across groups";
    proxy->validateMapIndices();

    // The file's triangles queued for displacement: those of material 1 by the first element,
    // the others by the second, each keeping its own indices, material and motion.
    GeometryGroup* displaced = groupWithId(scene, 3);
    ASSERT_NE(displaced, nullptr);
    EXPECT_EQ(displaced->primitiveCount(), 0);
    ASSERT_EQ(displaced->displacementQueue.size(), 4);
    int byMaterial = 0;
    for (int i = 0; i < 4; ++i) {
        const DisplacedTriangleData& t = displaced->displacementQueue[i];
        if (t.materialId == 1) {
            ++byMaterial;
            EXPECT_EQ(t.displacementMap.get(), read.job.namedMaps.at(u"wood").getMap().get());
            EXPECT_EQ(t.minHeight, -0.5f);
            EXPECT_EQ(t.maxHeight, 2.f);
            EXPECT_EQ(t.waterLevel, 0.25f);
            EXPECT_EQ(t.displacementMode, 0);
            EXPECT_EQ(t.checkConstant, 1);
            EXPECT_EQ(t.sharedVertices, 0);
            EXPECT_EQ(t.smoothingGroups, 6u);
        } else {
            const auto* solid = dynamic_cast<const SolidMap*>(t.displacementMap.get());
            ASSERT_NE(solid, nullptr) << "a plain colour displaces by that constant";
            EXPECT_EQ(solid->getColor().b(), 1.f);
            EXPECT_EQ(t.minHeight, 0.f);
            EXPECT_EQ(t.maxHeight, 1.f);
            EXPECT_EQ(t.waterLevel, -std::numeric_limits<float>::infinity());
            EXPECT_EQ(t.displacementMode, 2);
            EXPECT_EQ(t.signedVectors, 0);
            EXPECT_EQ(t.tangentChannel, 2);
            EXPECT_EQ(t.checkConstant, 0);
            EXPECT_EQ(t.sharedVertices, 1);
            EXPECT_EQ(t.smoothingGroups, 1u);
        }
    }
    EXPECT_EQ(byMaterial, 2);
    EXPECT_EQ(displaced->displacementQueue[3].vertexIndices.getSamplesCount(), 2) << "the moving triangle";

    EXPECT_FALSE(scene.globalExcludeList.included);
    EXPECT_EQ(scene.globalExcludeList.nodes.size(), 2u);
    EXPECT_EQ(scene.globalExcludeList.nodes.count(reinterpret_cast<const void*>(lamp)), 1u);
    EXPECT_TRUE(scene.clearBetweenRenders);
}

/// Every problem the scene reader reports, with its text. @DATA@ stands for the scene folder.
TEST_F(SceneParserXmlTest, MalformedScenesFailWithTheirMessages) {
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"camera_bad_roll.scn",
         "ERROR in XML Scene file: Invalid camera roll definition\n"
         "File name: errors/camera_bad_roll.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">\n"
         "      <roll>"},
        {"camera_bokeh_blades.scn",
         "ERROR in XML Scene file: Element value mismatch. Expected unsigned integer, got: '-6'\n"
         "File name: errors/camera_bokeh_blades.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">\n"
         "      <bokehPolygonal>\n"
         "         <blades>"},
        {"camera_cylindrical_no_height.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'height': required at least 1 element, but only 0 are present\n"
         "File name: errors/camera_cylindrical_no_height.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"cylindrical\">"},
        {"camera_fisheye.scn",
         "ERROR in XML Scene file: Invalid Camera type 'fisheye'\n"
         "File name: errors/camera_fisheye.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"fisheye\">"},
        {"camera_fov_point.scn",
         "ERROR in XML Scene file: Element value mismatch. Expected decimal number, got: '.5'\n"
         "File name: errors/camera_fov_point.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">\n"
         "      <fov>"},
        {"camera_no_target.scn",
         "ERROR in XML Scene file: Invalid/missing camera target or roll definition\n"
         "File name: errors/camera_no_target.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">"},
        {"camera_no_up.scn",
         "ERROR in XML Scene file: Invalid/missing camera xVect/yVect definition\n"
         "File name: errors/camera_no_up.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">"},
        {"camera_ortho_fstop.scn",
         "ERROR in XML Scene file: Unknown child element: 'fstop', allowed children: 'maxT', 'minT', 'origin', 'placeOutsideScene', 'region', 'roll', 'target', 'tm', 'width'\n"
         "File name: errors/camera_ortho_fstop.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"ortho\">"},
        {"camera_ortho_no_roll.scn",
         "ERROR in XML Scene file: Invalid/missing camera roll definition\n"
         "File name: errors/camera_ortho_no_roll.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"ortho\">"},
        {"camera_ortho_without_width.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'width': required at least 1 element, but only 0 are present\n"
         "File name: errors/camera_ortho_without_width.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"ORTHO\">"},
        {"camera_region_without_end.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'endY': required at least 1 element, but only 0 are present\n"
         "File name: errors/camera_region_without_end.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">\n"
         "      <region>"},
        {"camera_spherical_samples.scn",
         "ERROR in XML Scene file: Invalid/missing camera origin definition\n"
         "File name: errors/camera_spherical_samples.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"spherical\">"},
        {"camera_tm_eleven.scn",
         "ERROR in XML Scene file: Invalid camera TM definition\n"
         "File name: errors/camera_tm_eleven.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">\n"
         "      <tm>"},
        {"camera_tm_singular.scn",
         "ERROR in XML Scene file: Invalid camera TM definition\n"
         "File name: errors/camera_tm_singular.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera class=\"perspective\">\n"
         "      <tm>"},
        {"camera_without_class.scn",
         "ERROR in XML Scene file: Required attribute 'class' not found\n"
         "File name: errors/camera_without_class.scn\n"
         "Line: 2\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <camera>"},
        {"displacement_height_word.scn",
         "ERROR in XML Scene file: Element value mismatch. Expected decimal number, got: 'high'\n"
         "File name: errors/displacement_height_word.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <displacement>\n"
         "         <maxHeight>"},
        {"displacement_mode_word.scn",
         "ERROR in XML Scene file: Invalid displacement mode. Allowed values are: 'height', 'tangentVector', "
         "'objectVector'.\n"
         "File name: errors/displacement_mode_word.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <displacement>\n"
         "         <mode>"},
        {"displacement_smoothing_too_wide.scn",
         "ERROR in XML Scene file: Smoothing groups must fit in 32 bits\n"
         "File name: errors/displacement_smoothing_too_wide.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <displacement>\n"
         "         <smoothingGroups>"},
        {"displacement_without_texture.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'texture': required at least 1 element, but "
         "only 0 are present\n"
         "File name: errors/displacement_without_texture.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <displacement>"},
        {"element_component_direct.scn",
         "ERROR in XML Scene file: Unknown render element component: \n"
         "File name: errors/element_component_direct.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"components\" instanceName=\"c\">\n"
         "      <componentName>[2]"},
        {"element_component_opacity.scn",
         "ERROR in XML Scene file: Unknown render element component: opacity\n"
         "File name: errors/element_component_opacity.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"components\" instanceName=\"c\">\n"
         "      <componentName>"},
        {"element_component_word.scn",
         "ERROR in XML Scene file: Unknown render element component: diffuse\n"
         "File name: errors/element_component_word.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"components\" instanceName=\"c\">\n"
         "      <componentName>"},
        {"element_id_object.scn",
         "ERROR in XML Scene file: Invalid id render element type specification: 'object'\n"
         "File name: errors/element_id_object.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"id\" instanceName=\"i\">"},
        {"element_mapcoords_word.scn",
         "ERROR in XML Scene file: Element value mismatch. Expected unsigned integer, got: 'one'\n"
         "File name: errors/element_mapcoords_word.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"mapCoords\" instanceName=\"m\">"},
        {"element_normal_map.scn",
         "ERROR in XML Scene file: Unknown render element class: 'NormalMap'\n"
         "File name: errors/element_normal_map.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"NormalMap\" instanceName=\"n\">"},
        {"element_normals_bump.scn",
         "ERROR in XML Scene file: Invalid normal render element type specification: 'bump'. Must be either 'shading' or 'geometry'\n"
         "File name: errors/element_normals_bump.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"normals\" instanceName=\"n\">"},
        {"element_raw_opacity.scn",
         "ERROR in XML Scene file: Unknown render element component: opacity\n"
         "File name: errors/element_raw_opacity.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"rawComponent\" instanceName=\"r\">"},
        {"element_source_volumetric.scn",
         "ERROR in XML Scene file: Unknown render element component: volumetric\n"
         "File name: errors/element_source_volumetric.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"sourceColor\" instanceName=\"s\">"},
        {"element_texmap_empty.scn",
         "ERROR in XML Scene file: Empty color/map node\n"
         "File name: errors/element_texmap_empty.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"texmap\" instanceName=\"t\">"},
        {"element_without_class.scn",
         "ERROR in XML Scene file: Invalid class '' of a render element\n"
         "File name: errors/element_without_class.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement instanceName=\"a\">"},
        {"element_without_instance_name.scn",
         "ERROR in XML Scene file: Render element instanceName not specified for element 'Alpha'\n"
         "File name: errors/element_without_instance_name.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"Alpha\">"},
        {"element_zdepth_without_max.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'maximalT': required at least 1 element, but only 0 are present\n"
         "File name: errors/element_zdepth_without_max.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderElement class=\"zDepth\" instanceName=\"z\">"},
        {"environment_sky_without_ground.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'groundColor': required at least 1 element, but only 0 are present\n"
         "File name: errors/environment_sky_without_ground.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <environment>\n"
         "      <map class=\"sky\">"},
        {"fractal_unknown_type.scn",
         "ERROR in XML Scene file: Unknown fractal type\n"
         "File name: errors/fractal_unknown_type.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <object class=\"volumeFractal\">\n"
         "         <type>"},
        {"group_without_instance.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'instance': required at least 1 element, but only 0 are present\n"
         "File name: errors/group_without_instance.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>"},
        {"group_without_object.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'object': required at least 1 element, but only 0 are present\n"
         "File name: errors/group_without_object.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>"},
        {"instance_undefined_material.scn",
         "ERROR in XML Scene file: Reference to undefined material: 'nothing'\n"
         "File name: errors/instance_undefined_material.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <instance>\n"
         "         <material class=\"reference\">"},
        {"library_order.scn",
         "ERROR in XML mtl lib file: Reference to undefined map: 'wood'\n"
         "File name: errors/../full.mtl\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<mtlLib>\n"
         "   <materialDefinition name=\"paint\">\n"
         "      <material class=\"native\">\n"
         "         <diffuse>\n"
         "            <map class=\"reference\">"},
        {"medium_without_material.scn",
         "ERROR in XML Scene file: XML material definition is empty\n"
         "File name: errors/medium_without_material.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <globalMedium>"},
        {"missing.scn",
         "Fatal error in XML-Scene file: 'errors/missing.scn': File does not exist/is not accessible"},
        {"missing_conf.scn",
         "Cannot open/read/write file '@DATA@/errors/none.conf'"},
        {"missing_library.scn",
         "Fatal error in mtl-XML file: 'errors/none.mtl': File does not exist/is not accessible"},
        {"no_camera.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'camera': required at least 1 element, but only 0 are present\n"
         "File name: errors/no_camera.scn\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<scene>"},
        {"not_well_formed.scn",
         "Fatal error in XML-Scene file: 'errors/not_well_formed.scn': Input XML is not well formed (line 1, column "
         "43: invalid closing tag name)"},
        {"obj_bad_index.scn",
         "Fatal error in OBJ file: 'errors/bad_index.obj' (line 7): Invalid vertex index\n"
         "Whole line: f 1/1/1 2/1/1 4/1/1\n"
         "Geometry group: 1"},
        {"obj_missing.scn",
         "Cannot open/read/write file '@DATA@/errors/none.obj'\n"
         "Geometry group: 1"},
        {"object_cube.scn",
         "ERROR in XML Scene file: Invalid object type: 'cube'\n"
         "File name: errors/object_cube.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <object class=\"cube\">"},
        {"object_without_class.scn",
         "ERROR in XML Scene file: Invalid object type: ''\n"
         "File name: errors/object_without_class.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <object>"},
        {"root_attribute.scn",
         "ERROR in XML Scene file: Element cannot have attributes, instead it has 1\n"
         "File name: errors/root_attribute.scn\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<scene version=\"2\">"},
        {"second_group_fails.scn",
         "ERROR in XML Scene file: Invalid object type: 'cube'\n"
         "File name: errors/second_group_fails.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>[2]\n"
         "      <object class=\"cube\">"},
        {"selection_both.scn",
         "ERROR in XML Scene file: Must have either 'included' or 'excluded' nodes - but not both at the same time or neither.\n"
         "File name: errors/selection_both.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderSelected>"},
        {"selection_empty.scn",
         "ERROR in XML Scene file: Must have either 'included' or 'excluded' nodes - but not both at the same time or neither.\n"
         "File name: errors/selection_empty.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <renderSelected>"},
        {"sphere_material_word.scn",
         "ERROR in XML Scene file: Element value mismatch. Expected unsigned integer, got: 'first'\n"
         "File name: errors/sphere_material_word.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <object class=\"sphere\">\n"
         "         <materialId>"},
        {"sun_flag_word.scn",
         "ERROR in XML Scene file: Element value mismatch. Expected boolean, got: 'yes'\n"
         "File name: errors/sun_flag_word.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <sun>\n"
         "      <visibleDirect>"},
        {"sun_textured_size.scn",
         "ERROR in XML Scene file: A textured sun needs a size multiplier above 0\n"
         "File name: errors/sun_textured_size.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <sun>\n"
         "      <sizeMult>"},
        {"sun_without_color.scn",
         "ERROR in XML Scene file: Missing mandatory child element(s) 'color': required at least 1 element, but only 0 are present\n"
         "File name: errors/sun_without_color.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <sun>"},
        {"sun_zero_direction.scn",
         "ERROR in XML Scene file: The direction to the sun must be a vector of finite, non-zero length\n"
         "File name: errors/sun_zero_direction.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <sun>\n"
         "      <dirTo>"},
        {"transform_eleven_numbers.scn",
         "ERROR in XML Scene file: Incorrect TM declaration in an instance\n"
         "File name: errors/transform_eleven_numbers.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <instance>\n"
         "         <transform>"},
        {"transform_no_samples.scn",
         "ERROR in XML Scene file: Incorrect TM declaration in an instance\n"
         "File name: errors/transform_no_samples.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <instance>\n"
         "         <transform>"},
        {"transform_sample_count.scn",
         "ERROR in XML Scene file: Incorrect TM declaration in an instance\n"
         "File name: errors/transform_sample_count.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>\n"
         "   <geometryGroup>\n"
         "      <instance>\n"
         "         <transform>"},
        {"two_roots.scn",
         "Fatal error in XML-Scene file: 'errors/two_roots.scn': Input XML must contain a single root element called 'scene'"},
        {"two_suns.scn",
         "ERROR in XML Scene file: Too many child elements of type 'sun': required at most 1 element, but 2 are present\n"
         "File name: errors/two_suns.scn\n"
         "Line: 1\n"
         "XML tree path:\n"
         "<scene>"},
        {"unknown_child.scn",
         "ERROR in XML Scene file: Unknown child element: 'light', allowed children: 'camera', 'confFile', 'environment', 'geometryGroup', 'globalMedium', 'mtlLib', 'renderElement', 'renderSelected', 'sun'\n"
         "File name: errors/unknown_child.scn\n"
         "Line: 3\n"
         "XML tree path:\n"
         "<scene>"},
        {"vxbin.scn",
         "Fatal error in VxGeo file: 'errors/old.VXBIN': The mesh data is damaged or cut short\n"
         "Geometry group: 1"},
        {"vxgeo_missing.scn",
         "Fatal error in VxGeo file: 'errors/none.vxgeo': File does not exist/is not accessible\n"
         "Geometry group: 1"},
        {"vxgeo_not_proxy.scn",
         "Fatal error in VxGeo file: 'errors/not_proxy.vxgeo': Invalid format\n"
         "Not a Velmix proxy file.\n"
         "Geometry group: 1"},
        {"wrong_root.scn",
         "Fatal error in XML-Scene file: 'errors/wrong_root.scn': Input XML must contain a single root element called 'scene'"},
    };
    for (const Case& c : cases) {
        SceneRead read(SCENES);
        std::string expected = c.message;
        for (std::size_t at = expected.find("@DATA@"); at != std::string::npos; at = expected.find("@DATA@")) {
            expected.replace(at, 6, SCENES);
        }
        EXPECT_EQ(read.read(std::string("errors/") + c.file), expected) << c.file;
    }
}

/// The mapping coordinate of a triangle's corner in a channel.
Pos cornerCoordinate(const GeometryGroup& group, const Triangle& t, int corner, int channel) {
    return group.mapCoords[group.mapIndices[Detail::unpackMapStart(t.mapStart[corner]) + channel]];
}

TEST_F(SceneParserXmlTest, AGroupTakesTheTrianglesOfEveryFileItNames) {
    // Three files, each indexing its own elements: a quad in OBJ with one mapping channel at
    // z = 0, a triangle with two channels in a mesh file at z = 5, a triangle in OBJ at z = 9.
    TestDirectory dir;
    std::ofstream((dir.native() / "quad.obj").string())
        << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.1 0 0\nvt 0.2 0 0\nvt 0.3 0 0\nvt 0.4 0 0\nvn 0 0 1\n"
           "usemtl 0\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
    Testing::InMemoryMesh mesh;
    Testing::MeshSampleData sample;
    sample.vertices = {Pos(0, 0, 5), Pos(1, 0, 5), Pos(0, 1, 5)};
    sample.normals = {Dir(0, 1, 0)};
    sample.channels = {{Pos(0.5f, 0, 0), Pos(0.6f, 0, 0), Pos(0.7f, 0, 0)}, {Pos(0, 0.5f, 0), Pos(0, 0.6f, 0), Pos(0, 0.7f, 0)}};
    MeshTriangle t;
    t.vertexTriple = IndexTriple(0, 1, 2);
    t.normalTriple = IndexTriple(0, 0, 0);
    t.materialId = 1;
    t.setMappingCount(2);
    t.mapping(0) = IndexTriple(0, 1, 2);
    t.mapping(1) = IndexTriple(2, 1, 0);
    sample.triangles = {t};
    mesh.samples = {sample};
    ASSERT_TRUE(Io::VxGeoMeshFile(dir / u"tri.vxgeo", Testing::disk()).save(mesh));
    std::ofstream((dir.native() / "far.obj").string())
        << "v 0 0 9\nv 1 0 9\nv 0 1 9\nvt 0.9 0 0\nvn 1 0 0\nusemtl 0\nf 1/1/1 2/1/1 3/1/1\n";
    const std::string files = "<object class=\"file\">quad.obj</object><object class=\"file\">tri.vxgeo</object>"
                              "<object class=\"file\">far.obj</object><object class=\"sphere\"><materialId>0</materialId>"
                              "</object>";
    const std::string place = "<instance><material class=\"native\"/><material class=\"native\"/>"
                              "<transform>1 0 0 0 0 1 0 0 0 0 1 0</transform></instance>";
    std::ofstream((dir.native() / "files.scn").string())
        << "<scene><camera class=\"ortho\"><tm>1 0 0 0 0 1 0 0 0 0 1 5</tm><width>20</width></camera>"
        << "<geometryGroup>" << files << place << "</geometryGroup>"
        << "<geometryGroup>" << files << "<displacement><texture>0.5</texture></displacement>" << place
        << "</geometryGroup></scene>";
    SceneRead read(dir.native().string());
    ASSERT_EQ(read.read("files.scn"), "");

    GeometryGroup& group = *groupWithId(read.scene, 0);
    EXPECT_EQ(group.vertices.size(), 10);
    EXPECT_EQ(group.normals.size(), 3);
    ASSERT_EQ(group.primitiveCount(), 5) << "the sphere and four triangles";
    std::vector<const Triangle*> triangles;
    for (int i = 0; i < group.primitiveCount(); ++i) {
        if (const auto* triangle = dynamic_cast<const Triangle*>(group.primitive(i))) {
            triangles.push_back(triangle);
        }
    }
    ASSERT_EQ(triangles.size(), 4u);
    const float heights[] = {0.f, 0.f, 5.f, 9.f};
    const int normalAxis[] = {2, 2, 1, 0};
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(group.vertices[triangles[i]->vertexIndices[k]].z(), heights[i]) << "triangle " << i;
            EXPECT_EQ(group.normals[triangles[i]->normalIndices[k]][normalAxis[i]], 1.f) << "triangle " << i;
        }
    }
    // One mapping layout for the group: two channels per corner, a file's missing channel at 0.
    EXPECT_EQ(group.tag, 2);
    EXPECT_NO_THROW(group.validateMapIndices());
    EXPECT_EQ(cornerCoordinate(group, *triangles[1], 2, 0).x(), 0.4f) << "the quad's fourth corner";
    EXPECT_EQ(cornerCoordinate(group, *triangles[1], 2, 1).asFloat4()[0], 0.f);
    EXPECT_EQ(cornerCoordinate(group, *triangles[2], 0, 0).x(), 0.5f);
    EXPECT_EQ(cornerCoordinate(group, *triangles[2], 0, 1).y(), 0.7f);
    EXPECT_EQ(cornerCoordinate(group, *triangles[3], 1, 0).x(), 0.9f);
    EXPECT_EQ(cornerCoordinate(group, *triangles[3], 1, 1).asFloat4()[0], 0.f);

    // Displacement takes the triangles of every file, with the same indices.
    GeometryGroup& displaced = *groupWithId(read.scene, 1);
    ASSERT_EQ(displaced.displacementQueue.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(displaced.vertices[displaced.displacementQueue[i].vertexIndices.getSample(0)[0]].z(), heights[i]);
    }
}

TEST_F(SceneParserXmlTest, AFailingGroupNamesItselfAndStopsTheRead) {
    // An error that names the element by its path says nothing more; one of a mesh file gets the
    // group's number as the path counts it.
    const struct {
        const char* file;
        std::string lastLine;
    } cases[] = {
        {"errors/second_group_fails.scn", "      <object class=\"cube\">"},
        {"errors/second_group_obj_missing.scn", "Geometry group: 2"},
        {"errors/obj_missing.scn", "Geometry group: 1"},
    };
    for (const auto& c : cases) {
        SceneRead read(SCENES);
        const std::string message = read.read(c.file);
        EXPECT_EQ(message.substr(message.rfind('\n') + 1), c.lastLine) << message;
        EXPECT_EQ(message.find("Geometry group: 0"), std::string::npos);
        EXPECT_TRUE(read.scene.globalExcludeList.nodes.empty());
    }
}

TEST_F(SceneParserXmlTest, ScenesReadTheSameFromAnyWorkingDirectory) {
    // The scene named by an absolute path on the disk: every file it names is found beside it.
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path("/");
    SceneRead read("/");
    const std::string message = read.read(SCENES + "/full.scn");
    std::filesystem::current_path(before);
    EXPECT_EQ(message, "");
    EXPECT_EQ(read.scene.geometryGroups.size(), 4u);
}

TEST_F(SceneParserXmlTest, ManyGroupsAreReadInParallelUnderTheirDocumentNumbers) {
    TestDirectory dir;
    std::string text = "<scene><camera class=\"ortho\"><tm>1 0 0 0 0 1 0 0 0 0 1 5</tm><width>20</width></camera>";
    for (int i = 0; i < 64; ++i) {
        text += "<geometryGroup><object class=\"sphere\"><materialId>" + std::to_string(i) +
                "</materialId></object><instance><material class=\"native\"/><transform name=\"n" + std::to_string(i % 7) +
                "\">1 0 0 0 0 1 0 0 0 0 1 0</transform></instance></geometryGroup>";
    }
    text += "</scene>";
    std::ofstream((dir.native() / "many.scn").string()) << text;
    SceneRead read(dir.native().string());
    ASSERT_EQ(read.read("many.scn"), "");
    ASSERT_EQ(read.scene.geometryGroups.size(), 64u);
    for (GeometryGroup* group : read.scene.geometryGroups) {
        EXPECT_EQ(group->primitive(0)->getMaterialId(), group->id) << "group numbers follow the document";
        EXPECT_EQ(group->instance(0)->getValue(), read.job.instanceNames.getId(String::fromUtf8("n" + std::to_string(group->id % 7))));
    }
    EXPECT_EQ(read.job.instanceNames.getId(u"fresh"), 8u) << "seven names were registered once each";
    // The camera matrix places the camera (camera to world): it stands at z = 5.
    EXPECT_EQ(read.scene.camera.type, CameraData::ORTHOGRAPHIC);
    EXPECT_NEAR(read.scene.camera.origin.getSample(0).z(), 5.f, 1e-5f);
    EXPECT_NEAR(read.scene.camera.orthoWidth.getSample(0), 20.f, 1e-4f);
}

TEST_F(SceneParserXmlTest, NonAsciiNamesOfFilesWithoutAMarkAreReadAsUtf8OrElseLatin1) {
    TestDirectory dir;
    // Saved as UTF-8 without a mark, as on Linux: the names name the files on the disk.
    std::ofstream((dir.native() / "r\xc3\xa9glages.conf").string())
        << "int image.width = 321\nstring system.sceneReportFile = rapport-\xc3\xa9t\xc3\xa9.xml\n";
    std::ofstream((dir.native() / "mat\xc3\xa9riaux.mtl").string())
        << "<mtlLib><mapDefinition name=\"gris\xc3\xa9\">0.5</mapDefinition></mtlLib>";
    std::ofstream((dir.native() / "utf8.scn").string())
        << "<scene><confFile>r\xc3\xa9glages.conf</confFile><mtlLib>mat\xc3\xa9riaux.mtl</mtlLib>"
           "<camera class=\"spherical\"><origin>0 0 0</origin><target>0 1 0</target><roll>0 0 1</roll></camera></scene>";
    SceneRead read(dir.native().string());
    ASSERT_EQ(read.read("utf8.scn"), "");
    EXPECT_EQ(read.settings.get(Setting::IMAGE_WIDTH), PropertyValue(321));
    EXPECT_EQ(read.settings.get(Setting::SYSTEM_SCENE_REPORT_FILE), PropertyValue(String(u"rapport-\u00e9t\u00e9.xml")));
    EXPECT_EQ(read.job.namedMaps.count(String(u"gris_")), 1u) << "the name as an identifier";

    // The same scene saved as 8-bit text (Latin-1) names the same files.
    std::ofstream((dir.native() / "latin1.scn").string())
        << "<scene><confFile>r\xe9glages.conf</confFile>"
           "<camera class=\"spherical\"><origin>0 0 0</origin><target>0 1 0</target><roll>0 0 1</roll></camera></scene>";
    SceneRead latin1(dir.native().string());
    EXPECT_EQ(latin1.read("latin1.scn"), "");
    EXPECT_EQ(latin1.settings.get(Setting::IMAGE_WIDTH), PropertyValue(321));
}

TEST_F(SceneParserXmlTest, ASunOfDirectionAndColourOnly) {
    TestDirectory dir;
    std::ofstream((dir.native() / "sun.scn").string())
        << "<scene><sun><dirTo>0 0 -2</dirTo><color>1 2 3</color></sun>"
           "<camera class=\"spherical\"><origin>0 0 0</origin><target>0 1 0</target><roll>0 0 1</roll></camera></scene>";
    SceneRead read(dir.native().string());
    ASSERT_EQ(read.read("sun.scn"), "");
    const Sun& sun = read.scene.sun;
    EXPECT_EQ(sun.dirTo.z(), -1.f);
    EXPECT_EQ(sun.color.b(), 3.f);
    EXPECT_EQ(sun.sizeMult, 1.f);
    EXPECT_TRUE(sun.active && sun.enabled && sun.visibleDirect && sun.visibleReflect && sun.visibleRefract);
    EXPECT_FALSE(sun.textured);
    EXPECT_TRUE(sun.texture.isEmpty());
}

TEST_F(SceneParserXmlTest, TexturedSunIsBakedByTheScenesSky) {
    SceneRead read(SCENES);
    ASSERT_EQ(read.read("skylit.scn"), "");
    const Sun& sun = read.scene.sun;
    ASSERT_TRUE(sun.textured);
    ASSERT_EQ(sun.texture.getWidth(), 200);
    ASSERT_EQ(sun.texture.getHeight(), 200);
    // The texture is the sky model's disc for the sky map's settings, scaled by the ratio of the
    // real disc's solid angle to the enlarged one's.
    const auto* sky = dynamic_cast<const SkyMap*>(read.scene.environment.getMap().get());
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->params.turbidity, 4.f);
    Sun reference = sun;
    Bitmap<Rgb, 1> disc(200, 200);
    SkyShader shader;
    shader.init(&sky->params, &reference);
    shader.evalSunTexture(disc);
    const float h = Sun::PROJECTED_HALF_ANGLE;
    const float factor = (1.f - std::cos(h)) / (1.f - std::cos(2.f * h));
    EXPECT_GT(disc(100, 100).g(), 0.f);
    EXPECT_FLOAT_EQ(sun.texture(100, 100).g(), disc(100, 100).g() * factor);
    EXPECT_FLOAT_EQ(sun.texture(120, 90).r(), disc(120, 90).r() * factor);
    EXPECT_EQ(sun.texture(0, 0).g(), 0.f);

    // The instance's material was read as written: a layered material over a native base.
    const GeometryGroup* group = groupWithId(read.scene, 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->instances[0]->materials[0].slots[0]->getName(), u"LayeredMtl");

    // Under an environment that is not a sky the default sky bakes the disc.
    TestDirectory dir;
    std::ofstream(dir.native() / "plain.scn")
        << "<scene><environment>0.1 0.2 0.3</environment><sun><dirTo>0 0 1</dirTo><color>1 1 1</color>"
           "<textured>1</textured></sun><camera class='perspective'><origin>0 -10 0</origin><target>0 0 0</target>"
           "<roll>0 0 1</roll><fov>45</fov></camera></scene>";
    SceneRead plain(dir.native().string());
    ASSERT_EQ(plain.read("plain.scn"), "");
    Sun defaults = plain.scene.sun;
    SkyShader fallback;
    fallback.init(nullptr, &defaults);
    Bitmap<Rgb, 1> fallbackDisc(200, 200);
    fallback.evalSunTexture(fallbackDisc);
    EXPECT_FLOAT_EQ(plain.scene.sun.texture(100, 100).b(), fallbackDisc(100, 100).b());
}

TEST_F(SceneParserXmlTest, CameraPlacementsAndDefaults) {
    struct Case {
        const char* name;
        const char* camera;
        void (*check)(const CameraData&);
    };
    const Case cases[] = {
        {"perspective from a matrix wins over origin and target",
         "<camera class=\"perspective\"><tm>1 0 0 7 0 1 0 0 0 0 1 0</tm><origin>9 9 9</origin><target>0 0 0</target>"
         "<fov>90</fov></camera>",
         [](const CameraData& c) {
             EXPECT_NEAR(c.origin.getSample(0).x(), 7.f, 1e-5f);
             EXPECT_NEAR(c.fov.getSample(0), 1.5707964f, 1e-6f);
             EXPECT_FALSE(c.dofEnabled);
         }},
        {"perspective from image axes, used unchanged",
         "<camera class=\"perspective\"><origin>300 0 0</origin><target>0 0 0</target><xVect>0 2 0</xVect>"
         "<yVect>0 0 3</yVect><fov>60</fov><width>5</width></camera>",
         [](const CameraData& c) {
             EXPECT_EQ(c.xVect.getSample(0).y(), 2.f);
             EXPECT_EQ(c.yVect.getSample(0).z(), 3.f);
             EXPECT_EQ(c.focalDist.getSample(0), 100.f) << "mean absolute coordinate of (300, 0, 0)";
         }},
        {"a camera at the world origin focuses at 10",
         "<camera class=\"perspective\"><origin>0 0 0</origin><target>0 1 0</target><roll>0 0 1</roll></camera>",
         [](const CameraData& c) {
             EXPECT_EQ(c.focalDist.getSample(0), 10.f);
             EXPECT_NEAR(c.fov.getSample(0), 0.785398f, 1e-6f) << "no fov: the scene camera's";
             EXPECT_FLOAT_EQ(c.originalAspectRatio, 640.f / 480.f) << "the default image size";
         }},
        {"ortho from origin, target and roll",
         "<camera class=\"ORTHO\"><origin><animatedXyz samples=\"2\"><sample>0 0 0</sample><sample>0 0 1</sample>"
         "</animatedXyz></origin><target>0 1 0</target><roll>0 0 1</roll><width>12</width></camera>",
         [](const CameraData& c) {
             EXPECT_EQ(c.type, CameraData::ORTHOGRAPHIC);
             ASSERT_EQ(c.orthoWidth.getSamplesCount(), 2);
             EXPECT_EQ(c.orthoWidth.getSample(1), 12.f);
         }},
        {"spherical",
         "<camera class=\"spherical\"><origin>1 2 3</origin><target>0 0 0</target><roll>0 1 0</roll><maxT>99</maxT></camera>",
         [](const CameraData& c) {
             EXPECT_EQ(c.type, CameraData::SPHERICAL);
             EXPECT_EQ(c.sphericalRoll.getSample(0).y(), 1.f);
             EXPECT_EQ(c.maxT, 99.f);
             EXPECT_FALSE(c.vrEnabled);
         }},
        {"stereo panorama converging at 250",
         "<camera class=\"spherical\"><origin>1 2 3</origin><target>0 0 0</target><roll>0 0 1</roll>"
         "<vr><eyeSeparation>0.065</eyeSeparation><convergenceDistance>250</convergenceDistance></vr></camera>",
         [](const CameraData& c) {
             EXPECT_EQ(c.type, CameraData::SPHERICAL);
             EXPECT_TRUE(c.vrEnabled);
             EXPECT_EQ(c.vrEyeSeparation, 0.065f);
             EXPECT_EQ(c.vrFrontOffset, 0.f);
             EXPECT_EQ(c.vrConvergenceDistance, 250.f);
         }},
        {"stereo panorama with parallel eyes",
         "<camera class=\"spherical\"><origin>1 2 3</origin><target>0 0 0</target><roll>0 0 1</roll><vr/></camera>",
         [](const CameraData& c) {
             EXPECT_TRUE(c.vrEnabled);
             EXPECT_EQ(c.vrEyeSeparation, 6.3f);
             EXPECT_EQ(c.vrConvergenceDistance, std::numeric_limits<float>::infinity());
         }},
        {"cylindrical with a region and its own aspect ratio",
         "<camera class=\"cylindrical\"><origin>1 2 3</origin><target>0 0 0</target><roll>0 0 1</roll><height>4</height>"
         "<region><startX>0</startX><startY>0.5</startY><endX>1</endX><endY>1</endY>"
         "<originalAspectRatio>2.5</originalAspectRatio></region></camera>",
         [](const CameraData& c) {
             EXPECT_EQ(c.type, CameraData::CYLINDRICAL);
             EXPECT_EQ(c.cylindricalHeight, 4.f);
             EXPECT_EQ(c.regionStart.y, 0.5f);
             EXPECT_EQ(c.originalAspectRatio, 2.5f);
         }},
    };
    for (const Case& c : cases) {
        TestDirectory dir;
        std::ofstream((dir.native() / "camera.scn").string()) << "<scene>" << c.camera << "</scene>";
        SceneRead read(dir.native().string());
        ASSERT_EQ(read.read("camera.scn"), "") << c.name;
        SCOPED_TRACE(c.name);
        c.check(read.scene.camera);
    }
}

TEST_F(SceneParserXmlTest, StereoSettingsThatGiveNoImageAreRefusedOnTheCamera) {
    const struct {
        const char* vr;
        const char* message;
    } cases[] = {
        {"<vr><convergenceDistance>0</convergenceDistance></vr>",
         "Invalid camera: the stereo convergence distance is not a number above 0"},
        {"<vr><frontOffset>nan</frontOffset></vr>", "Element value mismatch. Expected decimal number"},
        {"<vr><blades>3</blades></vr>", "Unknown child element"},
    };
    for (const auto& c : cases) {
        TestDirectory dir;
        std::ofstream((dir.native() / "camera.scn").string())
            << "<scene><camera class=\"spherical\"><origin>0 0 0</origin><target>0 1 0</target><roll>0 0 1</roll>"
            << c.vr << "</camera></scene>";
        SceneRead read(dir.native().string());
        const std::string message = read.read("camera.scn");
        EXPECT_NE(message.find(c.message), std::string::npos) << c.vr << ": " << message;
        EXPECT_FALSE(read.scene.camera.vrEnabled) << c.vr;
    }
}

} // namespace
} // namespace Velmix
