/*
 * Renders small frames through the core and checks the report file they leave behind. The fixture
 * builds one scene with known counts, and render() runs a frame, reads the file and hands back its
 * root element. The tests then compare sections with figures worked out from that scene, and cover
 * host XML that is broken or absent, a path that cannot be written and a group above the listing
 * limit. Elements returned by the helpers belong to the fixture's document, which the next
 * render() replaces.
 */
#include "core/core/SceneReport.h"

#include "core/api/ICore.h"
#include "core/api/Sun.h"
#include "core/core/RenderTesting.h"

#include "base/io/TestDirectory.h"
#include "base/thread/ThreadUtils.h"
#include "base/xml/XmlReaderNode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Velmix {
namespace {

/// The "name"d children of an element by name, with their texts.
std::map<std::string, std::string> named(const XmlReaderNode& element) {
    // A repeated name overwrites the earlier entry, so the size of the map is the number of
    // distinct names.
    std::map<std::string, std::string> values;
    for (const XmlReaderNode* child = element.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        String name;
        child->tryGetAttribute(u"name", name);
        values[name.toUtf8()] = child->getValue().toUtf8();
    }
    return values;
}

// The pointers refer into the element's own tree and are valid only as long as that tree is.
std::vector<const XmlReaderNode*> children(const XmlReaderNode& element) {
    std::vector<const XmlReaderNode*> list;
    for (const XmlReaderNode* child = element.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        list.push_back(child);
    }
    return list;
}

// The result of the lookup is ignored, so a missing attribute shows up only through the caller's
// comparison.
std::string attribute(const XmlReaderNode& element, const char16_t* name) {
    String value;
    element.tryGetAttribute(name, value);
    return value.toUtf8();
}

/// A frame of two groups: one sphere placed three times (one of them moving), one quad placed
/// once; rendered with four passes and the host's render information.
class SceneReportTest : public ::testing::Test {
protected:
    SceneReportTest() : host(8, 6) {
        // The reports are expected to show exactly this pass count, so the time limit is set to 0
        // beside it.
        host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(4));
        host.settings.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(0));
        host.settings.set(Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue((dir / u"report.xml").str()));
        const SharedPtr<IMaterial> grey = Testing::diffuseMaterial(Rgb(0.5f, 0.5f, 0.5f));
        host.quad(Pos(-1, -1, 0), Pos(1, -1, 0), Pos(1, 1, 0), Pos(-1, 1, 0), grey);
        // The id 3 is what the test later looks for to recognise this group in the report.
        IGeometryGroup* spheres = host.scene->createGeometryGroup(3);
        spheres->addPrimitive(SphereData());
        host.place(spheres, AffineTm(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2), grey);
        host.place(spheres, AffineTm(1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 2), grey);
        // Three samples put x at 0, 2 and 4, so the middle of the shutter falls on the second one,
        // x = 2.
        AnimatedType<AffineTm> moving;
        moving.setSamplesCount(3);
        for (int k = 0; k < 3; ++k) {
            moving.setSample(k, AffineTm(1, 0, 0, float(2 * k), 0, 1, 0, 0, 0, 0, 1, 4));
        }
        IInstance* m = spheres->addInstance(moving, 77, nullptr);
        IMaterialSet set;
        set.materials[0] = grey;
        m->addMaterial(set);
        // The same set is added twice on purpose: the report must count 2 materials, not the
        // distinct ones.
        m->addMaterial(set);
        host.scene->getSun().active = true;
        host.scene->getCamera().createPerspective(AnimatedType<Pos>(Pos(0, -6, 3)), AnimatedType<Pos>(Pos(0, 0, 1)),
                                                  AnimatedType<Dir>(Dir(0, 0, 1)), AnimatedType<float>(0.9f));
    }

    /// Renders one frame with the given host XML and reads the report.
    const XmlReaderNode& render(const String& hostXml) {
        HostRenderInfo info;
        // Written with backslashes so that the test can see the report turn them into forward
        // slashes.
        info.sceneFile = u"C:\\scenes\\box.max";
        info.frameName = u"12";
        info.cameraName = u"Camera001";
        info.outputFile = u"C:\\out\\box.exr";
        info.hostXml = hostXml;
        host.core->setupFrame(&host.settings, host.frameBuffer, Array<SharedPtr<IRenderElement>>(), host.logger);
        host.core->beginSession(host.scene, &host.settings, host.frameBuffer, host.logger, info);
        host.core->renderFrame();
        // The raw bytes are kept beside the parsed tree, because the test of the file's opening
        // needs them exactly as written.
        text = Testing::readBytes(dir / u"report.xml");
        document = XmlReaderNode(String::fromUtf8(text));
        // A non-fatal check, since the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(document.isValid()) << text;
        return *document.getChild(u"velmix_report");
    }

    // Declared before host, so the directory is created first and outlives it.
    TestDirectory dir;
    Testing::RenderHost host;
    std::string text;
    XmlReaderNode document{String()};
};

TEST_F(SceneReportTest, TheReportDescribesTheFrame) {
    // A stamp the host set before the render: the report shows it with the frame's figures.
    host.frameBuffer->setRenderStamp(u"Passes: %pp", false);
    const XmlReaderNode& report = render(u"<version>2017</version><gamma in=\"2.2\"><out>1</out></gamma>");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // without scanning the whole file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<velmix_report>", 0), 0u) << text;

    std::map<std::string, std::string> info;
    for (const XmlReaderNode* item : children(*report.getChild(u"info"))) {
        info[item->getName().toUtf8()] = item->getValue().toUtf8();
    }
    const std::vector<std::string> names = {"timestamp", "build_name", "build_timestamp", "devel_enviro", "cpu_type",
                                            "system_threads", "filename", "frame", "camera", "outputFile",
                                            "renderstamp", "phys_memory_size", "processors", "logical_cores",
                                            "physical_cores", "os_info", "legacy_build", "build_type"};
    // Equal sizes together with every name found below mean that the two sets are the same, with
    // no extra element.
    ASSERT_EQ(info.size(), names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(info.count(name), 1u) << name;
    }
    EXPECT_EQ(info["build_name"], ICore::getLibVersion().toUtf8());
    EXPECT_EQ(info["system_threads"], std::to_string(Utils::getLogicalProcessorCount()));
    EXPECT_EQ(info["filename"], "C:/scenes/box.max") << "paths with \"/\"";
    EXPECT_EQ(info["outputFile"], "C:/out/box.exr");
    EXPECT_EQ(info["frame"], "12");
    EXPECT_EQ(info["camera"], "Camera001");
    // The stamp "Passes: %pp" is expanded with the four passes of the finished frame.
    EXPECT_EQ(info["renderstamp"], "Passes: 4");
    EXPECT_EQ(info["legacy_build"], "0");
    EXPECT_EQ(info["build_type"], "release");
    EXPECT_GT(std::stoull(info["phys_memory_size"]), 0u);

    const std::vector<const XmlReaderNode*> times = children(*report.getChild(u"times"));
    const std::vector<std::string> stages = {"parsing", "displacement", "geometry", "light", "secondary",
                                             "primary",  "render",       "cleanup",  "total"};
    // Fatal, because the loop below indexes times by position. That loop also fixes the order,
    // with total last.
    ASSERT_EQ(times.size(), stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(attribute(*times[i], u"name"), stages[i]);
    }

    std::map<std::string, std::string> stats = named(*report.getChild(u"stats"));
    // Fifteen counters, four rates and embree_elements make 20.
    EXPECT_EQ(stats.size(), 20u);
    EXPECT_EQ(stats["passes"], "4");
    EXPECT_EQ(stats["geometry_groups"], "2");
    EXPECT_EQ(stats["instances"], "4");
    // Counted once a group: two triangles of the quad and one sphere.
    EXPECT_EQ(stats["unique_primitives"], "3");
    EXPECT_EQ(stats["primitives"], "5") << "placed: two triangles once, one sphere three times";
    // The sample count is read from the report itself, so the rates are checked against it and not
    // against a fixed number.
    const double samples = std::stod(stats["samples"]);
    // Rates are computed in float: equal to six digits.
    EXPECT_NEAR(std::stod(stats["samples_per_pixel"]), samples / 48.0, 1e-6 * samples / 48.0);
    const double raysPerSample = std::stod(stats["rays"]) / samples;
    EXPECT_NEAR(std::stod(stats["rays_per_sample"]), raysPerSample, 1e-6 * raysPerSample);

    // Groups with fewer instances first; each instance at mid-shutter.
    const XmlReaderNode& scene = *report.getChild(u"scene");
    const std::vector<const XmlReaderNode*> groups = children(*scene.getChild(u"geometry"));
    ASSERT_EQ(groups.size(), 2u);
    // The quad comes first although it has more primitives, 2 against 1, because the instance
    // count is compared before them.
    EXPECT_EQ(attribute(*groups[0], u"num_instances"), "1");
    EXPECT_EQ(attribute(*groups[0], u"num_primitives"), "2");
    EXPECT_EQ(attribute(*groups[0], u"bbox"), "-1 -1 0 1 1 0");
    EXPECT_EQ(attribute(*groups[1], u"id"), "3");
    const std::vector<const XmlReaderNode*> instances = children(*groups[1]);
    ASSERT_EQ(instances.size(), 3u);
    // Twelve numbers, row by row, with the translation as the fourth of each row: here x = 3 and z
    // = 2. Instances keep the order in which they were placed.
    EXPECT_EQ(instances[1]->getValue(), String(u"1 0 0 3 0 1 0 0 0 0 1 2"));
    EXPECT_EQ(attribute(*instances[1], u"animated"), "0");
    EXPECT_EQ(instances[2]->getValue(), String(u"1 0 0 2 0 1 0 0 0 0 1 4"));
    EXPECT_EQ(attribute(*instances[2], u"animated"), "1");
    EXPECT_EQ(attribute(*instances[2], u"num_materials"), "2");
    EXPECT_EQ(attribute(*scene.getChild(u"sun"), u"active"), "1");

    std::map<std::string, std::string> settings = named(*report.getChild(u"settings"));
    // The expected count comes from the descriptors' own flags, so adding a reported setting does
    // not break the test.
    int reported = 0;
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        reported += (PropertyDescriptor::getNth(i)->flags & PropertyDescriptor::REPORTED) ? 1 : 0;
    }
    EXPECT_EQ(int(settings.size()), reported);
    EXPECT_EQ(settings["image.width"], "8");
    EXPECT_EQ(settings["progressive.passLimit"], "4");

    // The host's elements, whole.
    const std::vector<const XmlReaderNode*> hostElements = children(*report.getChild(u"host"));
    // Both top-level elements must arrive; gamma is then checked for its attribute and its nested
    // child.
    ASSERT_EQ(hostElements.size(), 2u);
    EXPECT_EQ(hostElements[1]->getName(), String(u"gamma"));
    EXPECT_EQ(attribute(*hostElements[1], u"in"), "2.2");
    EXPECT_EQ(hostElements[1]->getChild(u"out")->getValue(), String(u"1"));
}

TEST_F(SceneReportTest, HostXmlThatDoesNotParseGivesAnEmptyHostElementAndNoneGivesNone) {
    // The host element must exist here, since its child count is read through the returned
    // pointer.
    EXPECT_EQ(render(u"<unclosed>").getChild(u"host")->getNumChildren(), 0);
    // The session is ended before the same core begins the next one.
    host.core->endSession();
    EXPECT_EQ(render(String()).getChild(u"host"), nullptr);
}

TEST_F(SceneReportTest, AReportThatCannotBeWrittenIsAWarningAndTheFrameStaysGood) {
    // The parent folders do not exist, so the file cannot be created.
    host.settings.set(Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue((dir / u"no/such/folder/report.xml").str()));
    // Uses begin() and not the fixture's render(), which would go on to read a report that was
    // never written.
    host.begin();
    EXPECT_NO_THROW(host.core->renderFrame());
    EXPECT_TRUE(host.logger->has(LogMessage::WARNING, u"no/such/folder/report.xml"));
    EXPECT_TRUE(host.logger->has(LogMessage::WARNING, u"No such file or directory"));
    EXPECT_FALSE(host.logger->has(LogMessage::ERROR, u""));
}

TEST_F(SceneReportTest, AGroupListsAtMostTenThousandInstances) {
    IGeometryGroup* many = host.scene->createGeometryGroup(9);
    many->addPrimitive(SphereData());
    const SharedPtr<IMaterial> grey = Testing::diffuseMaterial(Rgb(0.5f, 0.5f, 0.5f));
    // One instance more than the limit. They form a grid 100 wide: number 250 lies at x = 50, y =
    // 2, and the last, number 10000, at x = 0, y = 100.
    for (int i = 0; i < 10001; ++i) {
        host.place(many, AffineTm(0.01f, 0, 0, float(i % 100), 0, 0.01f, 0, float(i / 100), 0, 0, 0.01f, 0), grey);
    }
    // An exported frame writes its report too (and renders nothing).
    host.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue((dir / u"export/").str()));
    const XmlReaderNode& report = render(String());
    const std::vector<const XmlReaderNode*> groups = children(*report.getChild(u"scene")->getChild(u"geometry"));
    // The two groups of the fixture and this one, which sorts last because it has the most
    // instances.
    ASSERT_EQ(groups.size(), 3u);
    const std::vector<const XmlReaderNode*> listed = children(*groups[2]);
    // 10000 instances and one marker also make 10001 children, the same number as the instances
    // placed, so the name of the last child has to be checked too.
    ASSERT_EQ(listed.size(), 10001u);
    EXPECT_EQ(listed.back()->getName(), String(u"rest_of_instances_omitted"));
    // No pass was rendered, yet the report was still written.
    EXPECT_EQ(named(*report.getChild(u"stats"))["passes"], "0");
}

} // namespace
} // namespace Velmix
