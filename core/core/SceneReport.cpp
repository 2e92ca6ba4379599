/*
 * Turns one frame's statistics, session and scene into an XML tree and saves it as text. build()
 * runs the section functions one after another, and they append their elements to the shared root,
 * so the order of those calls is the order of the sections in the file. write() wraps building and
 * saving in one try block, and its handlers pass the reason for a failure to warn(), which sends
 * it to the session's logger.
 */
#include "core/core/SceneReport.h"

#include "core/api/ExportText.h"
#include "core/api/ICore.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/Settings.h"
#include "core/api/SettingText.h"
#include "core/common/Stats.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/core/RenderSession.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"

#include "base/common/Exception.h"
#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/io/TextFileWriter.h"
#include "base/system/SystemInfo.h"
#include "base/thread/ThreadUtils.h"
#include "base/xml/XmlReaderNode.h"

#include <algorithm>
#include <vector>

namespace Velmix::SceneReport {

namespace {

/// Groups listed with at most this many instances each.
constexpr int MAX_LISTED_INSTANCES = 10000;

// Gives six numbers, the minimum corner before the maximum: a flat square from (-1, -1, 0) to (1,
// 1, 0) becomes "-1 -1 0 1 1 0".
String box(const BBox& b) {
    return ExportText::xyz(b.minimum) + u" " + ExportText::xyz(b.maximum);
}

/// The value as the settings files write it; a value without a type stops the report.
String settingText(const PropertyValue& value) {
    if (!value.hasValue()) {
        VELMIX_STOP();
    }
    return Detail::formatSettingValue(value);
}

void info(XmlWriterNode& report, const Stats& stats, const RenderSession& session) {
    XmlWriterNode& info = report.addChild(u"info");
    const HostRenderInfo& host = session.renderInfo();
    const SystemProcessorInformation processors = getSystemProcessorInformation();
    // The frame buffer's stamp with the finished frame's figures: the host expanded it last at
    // some refresh during the render (or before it).
    String renderStamp;
    // The stamp stays empty when the cast yields null, and the renderstamp element is still added.
    if (const auto* frameBuffer = dynamic_cast<const FrameBuffer*>(session.frameBuffer())) {
        renderStamp = stats.formatRenderStamp(frameBuffer->stampFormat(), false);
    }
    const Expected<String, String> os = getOsInfoString();
#ifdef VELMIX_LEGACY_CPU
    const char16_t* legacy = u"1";
#else
    const char16_t* legacy = u"0";
#endif
    // The values are all computed before the first child is added, and array order becomes element
    // order. A failed system query does not drop os_info: its text is then "Undetected: " and the
    // error.
    const struct {
        const char16_t* name;
        String value;
    } ITEMS[] = {
        {u"timestamp", Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME)},
        {u"build_name", ICore::getLibVersion()},
        {u"build_timestamp", String(__DATE__ " " __TIME__)},
        {u"devel_enviro", String(Utils::isDevelopmentEnviro() ? u"1" : u"0")},
        {u"cpu_type", getCpuInfo()},
        {u"system_threads", toString(Utils::getLogicalProcessorCount())},
        {u"filename", FilePath(host.sceneFile).genericStr()},
        {u"frame", host.frameName},
        {u"camera", host.cameraName},
        {u"outputFile", FilePath(host.outputFile).genericStr()},
        {u"renderstamp", renderStamp},
        {u"phys_memory_size", toString(getPhysicalMemorySize())},
        {u"processors", toString(processors.processorPackages)},
        {u"logical_cores", toString(processors.logicalProcessors)},
        {u"physical_cores", toString(processors.physicalCores)},
        {u"os_info", os.hasValue() ? os.value() : u"Undetected: " + os.error()},
        {u"legacy_build", String(legacy)},
        {u"build_type", String(u"release")},
    };
    for (const auto& item : ITEMS) {
        info.addChild(item.name, item.value);
    }
}

void times(XmlWriterNode& report, const Stats& stats) {
    XmlWriterNode& times = report.addChild(u"times");
    // Pairs a stage with the name written to the file, which need not match the constant:
    // STAGE_SAVING appears as cleanup. Row order is element order.
    const struct {
        int stage;
        const char16_t* name;
    } STAGES[] = {{IStats::STAGE_SCENE_PARSING, u"parsing"}, {IStats::STAGE_DISPLACEMENT, u"displacement"},
                  {IStats::STAGE_GEOMETRY, u"geometry"},     {IStats::STAGE_LIGHTS, u"light"},
                  {IStats::STAGE_SECONDARY_GI, u"secondary"}, {IStats::STAGE_PRIMARY_GI, u"primary"},
                  {IStats::STAGE_RENDERING, u"render"},       {IStats::STAGE_SAVING, u"cleanup"}};
    for (const auto& s : STAGES) {
        times.addChild(u"time", toString(stats.getStageTime(s.stage))).addAttribute(u"name", s.name);
    }
    // The total is read from the statistics, not summed from the rows above, so it may differ from
    // their sum.
    times.addChild(u"time", toString(stats.getTotalTime())).addAttribute(u"name", u"total");
}

void statistics(XmlWriterNode& report, const Stats& stats, const RenderSession& session) {
    XmlWriterNode& list = report.addChild(u"stats");
    const auto c = [&stats](int id) { return stats.getCounter(id); };
    const auto t = [&stats](int stage) { return stats.getStageTime(stage); };
    const auto counter = [&](const char16_t* name, int id) {
        list.addChild(u"stat", toString(c(id))).addAttribute(u"name", name);
    };
    const auto real = [&](const char16_t* name, float value) {
        list.addChild(u"stat", ExportText::number(value)).addAttribute(u"name", name);
    };
    counter(u"unique_primitives", IStats::UNIQUE_PRIMITIVES);
    counter(u"primitives", IStats::PRIMITIVES);
    counter(u"materials", IStats::MATERIALS);
    counter(u"instances", IStats::INSTANCES);
    counter(u"geometry_groups", IStats::GEOMETRY_GROUPS);
    counter(u"samples", IStats::SAMPLES);
    counter(u"passes", IStats::PASSES);
    counter(u"rays", IStats::RAYS);
    counter(u"portals", IStats::PORTALS);
    counter(u"light_shaders", IStats::LIGHT_SHADERS);
    counter(u"lights", IStats::LIGHTS);
    counter(u"light_groups", IStats::LIGHT_GROUPS);
    // The three hd_ names are fed by counters whose constants start with UHD_.
    counter(u"hd_records", IStats::UHD_RECORDS);
    counter(u"hd_interpolations", IStats::UHD_INTERPOLATIONS);
    counter(u"hd_rejected", IStats::UHD_REJECTED);
    Pixel region[2];
    session.frameSettings().image.region(region);
    // The upper corner counts as exclusive, so an 8 by 6 image gives 48. Both sides become float
    // before the product, which keeps it out of integer range limits.
    const float area = float(region[1].y - region[0].y) * float(region[1].x - region[0].x);
    const float samples = float(c(IStats::SAMPLES));
    real(u"samples_per_pixel", samples / area);
    real(u"rays_per_sample", float(c(IStats::RAYS)) * (1.f / samples));
    // Rays are set against these four stages together, while the sample rate below uses the
    // rendering stage alone.
    const int busy = t(IStats::STAGE_RENDERING) + t(IStats::STAGE_PRIMARY_GI) + t(IStats::STAGE_SECONDARY_GI) +
                     t(IStats::STAGE_LIGHTS);
    // Stage times are in milliseconds, hence the factor 1000: 5000 rays in 250 ms are 20 per ms,
    // or 20000 per second. The lower bound of 1 avoids a division by zero when no time was
    // measured.
    real(u"rays_per_second", float(c(IStats::RAYS)) / float(std::max(1, busy)) * 1000.f);
    real(u"samples_per_second", samples / float(std::max(1, t(IStats::STAGE_RENDERING))) * 1000.f);
    counter(u"embree_elements", IStats::EMBREE_ELEMENTS);
}

void sceneContents(XmlWriterNode& report, const Scene& scene) {
    XmlWriterNode& element = report.addChild(u"scene");
    XmlWriterNode& geometry = element.addChild(u"geometry");
    // Sorting works on a copied list of pointers, so the scene keeps its own order.
    std::vector<const GeometryGroup*> groups(scene.geometryGroups.begin(), scene.geometryGroups.end());
    // The primitive count matters only between groups with equal instance counts: one instance of
    // 2 primitives comes before three instances of 1. The id settles the remaining ties, because
    // std::sort does not keep equal elements in their earlier order.
    std::sort(groups.begin(), groups.end(), [](const GeometryGroup* a, const GeometryGroup* b) {
        if (a->instanceCount() != b->instanceCount()) {
            return a->instanceCount() < b->instanceCount();
        }
        if (a->primitiveCount() != b->primitiveCount()) {
            return a->primitiveCount() < b->primitiveCount();
        }
        return a->id < b->id;
    });
    for (const GeometryGroup* group : groups) {
        XmlWriterNode& g = geometry.addChild(u"geometry_group");
        g.addAttribute(u"num_instances", toString(group->instanceCount()));
        g.addAttribute(u"num_primitives", toString(group->primitiveCount()));
        g.addAttribute(u"bbox", box(group->localBounds));
        g.addAttribute(u"id", toString(group->id));
        for (int i = 0; i < group->instanceCount(); ++i) {
            // Reached only when an instance beyond the limit exists: 10000 instances are listed
            // with no marker, while 10001 give 10000 entries and one marker. The num_instances
            // attribute keeps the full count either way.
            if (i == MAX_LISTED_INSTANCES) {
                g.addChild(u"rest_of_instances_omitted");
                break;
            }
            const SceneInstance& instance = *group->instance(i);
            // Time 0.5 is the middle of the shutter: a move sampled at x = 0, 2 and 4 is written
            // with x = 2.
            XmlWriterNode& entry = g.addChild(u"instance", ExportText::matrix(instance.objectToWorld(0.5f)));
            entry.addAttribute(u"num_materials", toString(instance.materialCount()));
            // The number of transform samples decides, not their values, so two equal samples
            // still count as animated.
            entry.addAttribute(u"animated", String(instance.transform.getSamplesCount() >= 2 ? u"1" : u"0"));
        }
    }
    element.addChild(u"sun").addAttribute(u"active", String(scene.sun.active ? u"1" : u"0"));
}

void settings(XmlWriterNode& report, const Abstract::Settings& values) {
    XmlWriterNode& list = report.addChild(u"settings");
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        const PropertyDescriptor& d = *PropertyDescriptor::getNth(i);
        // The flag is tested before the value is read, so a value without a type matters only for
        // a reported setting.
        if (d.flags & PropertyDescriptor::REPORTED) {
            list.addChild(u"property", settingText(values.get(d.id))).addAttribute(u"name", d.key);
        }
    }
}

void hostXml(XmlWriterNode& report, const String& text) {
    if (text.isEmpty()) {
        return;
    }
    // Added before the text is parsed, so the element's presence tells that the host gave some
    // text, readable or not.
    XmlWriterNode& host = report.addChild(u"host");
    // A text that does not parse leaves the element empty.
    const XmlReaderNode document(text);
    if (!document.isValid()) {
        return;
    }
    // Walks the top level of the text, so several elements side by side are copied without needing
    // a single root.
    for (const XmlReaderNode* child = document.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        host.addTree(*child);
    }
}

// With no logger the reason is dropped, and the caller of write() gets no other sign of the
// failure.
void warn(const RenderSession& session, const String& reason) {
    if (Abstract::Logger* logger = session.logger()) {
        logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE, u"The scene report was not written: " + reason,
                               String()));
    }
}

} // namespace

XmlWriterNode build(const Stats& stats, const RenderSession& session) {
    XmlWriterNode report(u"velmix_report");
    info(report, stats, session);
    times(report, stats);
    statistics(report, stats, session);
    // The session must have a scene and settings by now, since both are dereferenced.
    sceneContents(report, *session.scene());
    settings(report, *session.settings());
    hostXml(report, session.renderInfo().hostXml);
    return report;
}

void write(const Stats& stats, const RenderSession& session, const FilePath& path) {
    try {
        // The whole text exists before the file is opened, so a failure while building leaves the
        // path untouched.
        const String text = build(stats, session).toString(true);
        TextFileWriter file;
        file.open(path, TextFileWriter::REPLACE_WHEN_CLOSED);
        file << u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << EOL << text;
        // Closed inside the try block, so an exception thrown at this step also ends as a warning.
        file.close();
    } catch (const Exception& e) {
        warn(session, e.getMessage());
    } catch (const std::exception& e) {
        warn(session, String::fromUtf8(e.what()));
    }
}

} // namespace Velmix::SceneReport
