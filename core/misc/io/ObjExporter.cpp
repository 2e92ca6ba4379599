#include "core/misc/io/ObjExporter.h"

#include "core/api/ConfParser.h"
#include "core/api/ExportText.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SceneExport.h"
#include "core/api/SettingIds.h"
#include "core/api/Settings.h"
#include "core/components/renderElements/RenderElement.h"
#include "core/misc/io/CameraExport.h"
#include "core/misc/io/GeometryExport.h"
#include "core/misc/io/ResourceManager.h"
#include "core/scene/Scene.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/materials/Material.h"
#include "core/structs/FrameContext.h"

#include "base/io/FileSystem.h"
#include "base/io/TextFileWriter.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "base/xml/XmlWriterNode.h"

#include <algorithm>
#include <vector>

namespace Velmix {

namespace {

/// Where the format of the exported files is described.
const char16_t DOCUMENTATION[] = u"docs/scene-files.md of Velmix Renderer";

/// The host's settings without the two that say where this render writes: the export's settings
/// file holds the scene's settings, not its destination.
class SceneSettings final : public Abstract::Settings {
public:
    explicit SceneSettings(const Abstract::Settings& host) : m_host(host) {}

    PropertyValue get(int id) const override {
        if (id == Setting::SYSTEM_SCENE_EXPORT_PATH || id == Setting::SYSTEM_SCENE_REPORT_FILE) {
            return PropertyDescriptor::get(id)->defaultValue;
        }
        return m_host.get(id);
    }
    void set(int, const PropertyValue&) override {}

private:
    const Abstract::Settings& m_host;
};

void writeLibraryHead(TextFileWriter& file, const char16_t* title, const char16_t* contents) {
    file << u"<mtlLib>" << EOL << u"<!-- " << EOL << title << EOL << contents << EOL
         << String(u"    see ") + DOCUMENTATION + u" for details on file format" << EOL << u"-->" << Eol{3};
}

void log(Abstract::Logger* logger, int type, const String& text) {
    if (logger != nullptr) {
        logger->log(LogMessage(type, LogMessage::NO_CODE, text, String()));
    }
}

} // namespace

Optional<FilePath> sceneExportFile(const String& exportPath) {
    String path = exportPath;
    path.trim();
    if (path.isEmpty()) {
        return Optional<FilePath>();
    }
    const ObjExporter::Target target = ObjExporter::target(path);
    return target.directory / (target.name + u".scn");
}

ObjExporter::Target ObjExporter::target(const String& path) {
    String rest = path;
    if (rest.endsWith(u".scn")) {
        rest = rest.substr(0, rest.length() - 4);
    }
    const FilePath file(rest);
    Target target;
    target.name = file.fileName();
    if (target.name.isEmpty()) {
        target.name = u"export";
    }
    const String parent = file.parentDirectory();
    // A path without a folder writes beside the current directory; one directly below the root
    // has an empty parent too.
    if (!parent.isEmpty()) {
        target.directory = FilePath(parent + u"/");
    } else if (rest.startsWith(u"/") || rest.startsWith(u"\\")) {
        target.directory = FilePath(u"/");
    } else {
        target.directory = FilePath(u"./");
    }
    return target;
}

void ObjExporter::exportScene(const Target& target) {
    Abstract::Logger* logger = m_frame.logger();
    const Scene& scene = *m_frame.scene();
    const FrameSettings::System& system = m_frame.frameSettings().system;
    const FilePath& d = target.directory;
    const String& n = target.name;
    if (logger != nullptr) {
        logger->log(LogMessage(LogMessage::PASS_TEXT, LogMessage::NO_CODE, u"Exporting scene", String()));
    }
    // A folder that cannot be made shows as the failure to write the first file in it.
    Io::createDirs(d / u"assets");
    Io::createDirs(d / u"geometry");

    TextFileWriter maps;
    maps.open(d / (n + u"-maps.mtl"), TextFileWriter::REPLACE_WHEN_CLOSED);
    writeLibraryHead(maps, u"    Velmix automatic scene export", u"    This file contains all maps used in the scene");
    TextFileWriter materials;
    materials.open(d / (n + u".mtl"), TextFileWriter::REPLACE_WHEN_CLOSED);
    writeLibraryHead(materials, u"    Velmix automatic scene export. ",
                     u"    This file contains all materials used in the scene");
    ResourceManager resources(logger, d, maps, materials);

    TextFileWriter file;
    file.open(d / (n + u".scn"), TextFileWriter::REPLACE_WHEN_CLOSED);
    file << u"<scene>" << EOL << u"<!-- Velmix automatic scene export" << EOL
         << u"     This file contains overall scene description" << EOL
         << String(u"     see ") + DOCUMENTATION + u" for details on file format" << EOL << u"-->" << EOL << EOL
         << u"<!-- Include settings and all maps and materials -->" << EOL
         << u"<conffile>" + n + u".conf</conffile>" << EOL << u"<mtllib>" + n + u"-maps.mtl</mtllib>" << EOL
         << u"<mtllib>" + n + u".mtl</mtllib>" << EOL << EOL;

    file << u"<!-- Define camera settings -->" << EOL << CameraExport::write(scene.camera, logger).toString(true);

    const Sun& sun = scene.sun;
    if (sun.active && sun.enabled) {
        XmlWriterNode element(u"sun");
        element.addChild(u"dirTo", ExportText::xyz(sun.dirTo.asFloat4()));
        element.addChild(u"color", ExportText::rgb(sun.color));
        element.addChild(u"sizeMult", ExportText::number(sun.sizeMult));
        const struct {
            const char16_t* name;
            bool visible;
        } FLAGS[] = {{u"visibleDirect", sun.visibleDirect},
                     {u"visibleReflect", sun.visibleReflect},
                     {u"visibleRefract", sun.visibleRefract}};
        for (const auto& flag : FLAGS) {
            if (!flag.visible) {
                element.addChild(flag.name, u"0");
            }
        }
        if (sun.textured) {
            element.addChild(u"textured", u"1");
        }
        file << u"<!-- Setup physical sun -->" << EOL << element.toString(true);
    }

    // The host's own light and volume shaders are host code: the scene file has no form for them.
    // The counts take the scene's own locks.
    Scene& counted = const_cast<Scene&>(scene);
    const int lightShaders = counted.lightShaderCount();
    const int volumeShaders = counted.volumeShaderCount();
    if (lightShaders > 0) {
        log(logger, LogMessage::WARNING,
            toString(lightShaders) +
                u" host light(s) have no form in the scene file and are left out of the export");
    }
    if (volumeShaders > 0) {
        log(logger, LogMessage::WARNING,
            toString(volumeShaders) +
                u" host atmospheric effect(s) have no form in the scene file and are left out of the export");
    }

    XmlWriterNode environment(u"environment");
    resources.exportMap(scene.environment, false, environment);
    file << environment.toString(false) << Eol{2};

    const ExcludedList& selection = scene.globalExcludeList;
    if (selection.isInForce()) {
        XmlWriterNode element(u"renderSelected");
        const char16_t* kind = selection.included ? u"included" : u"excluded";
        for (const void* node : selection.nodes) {
            element.addChild(kind, ExportText::nodeName(std::uint64_t(reinterpret_cast<std::uintptr_t>(node))));
        }
        // An include list without entries renders nothing: one entry that names no instance
        // (every transform is named by sixteen digits) says so in the form the reader takes.
        if (selection.nodes.empty()) {
            element.addChild(kind);
        }
        file << element.toString(true) << EOL;
    }

    if (scene.globalMedium) {
        XmlWriterNode element(u"globalMedium");
        resources.exportMaterial(*scene.globalMedium, element.addChild(u"material"));
        file << element.toString(true) << EOL;
    }
    file << EOL;

    // The host's elements; the side elements follow from the settings.
    const int hostElements = m_frame.frameBuffer() != nullptr ? m_frame.frameBuffer()->getElementCount() : 0;
    const auto& elements = m_frame.renderElements();
    for (int i = 0; i < std::min(hostElements, elements.size()); ++i) {
        String xml;
        if (elements[i] && elements[i]->exportXml(resources, xml)) {
            file << xml;
        }
        file << EOL;
    }
    file << EOL;

    // Groups in the order of their ids, each written whole, whichever worker finished first.
    std::vector<const GeometryGroup*> groups(scene.geometryGroups.begin(), scene.geometryGroups.end());
    std::sort(groups.begin(), groups.end(), [](const GeometryGroup* a, const GeometryGroup* b) { return a->id < b->id; });
    std::vector<String> written(groups.size());
    const GeometryExport::Options options{system.exportVxgeo, system.exportMapChannel};
    const auto body = [&](int i) {
        if (m_frame.isRunning()) {
            written[std::size_t(i)] = GeometryExport::write(*groups[std::size_t(i)], resources, d, options, logger);
        }
    };
    parallelFor(0, int(groups.size()), 1, TASK_PRIORITY_DEFAULT, *m_frame.scheduler(), Optional<int>(), body);
    if (!m_frame.isRunning()) {
        // The files of the earlier export (if any) stay; the unfinished ones are removed.
        log(logger, LogMessage::WARNING,
            u"The scene export was stopped before its end: '" + (d / (n + u".scn")).genericStr() + u"' was not written");
        return;
    }
    for (const String& group : written) {
        file << group;
    }

    const SceneSettings settings(*m_frame.settings());
    ConfParser::save(&settings, d / (n + u".conf"), true);
    file << u"</scene>";
    materials << u"</mtlLib>";
    maps << u"</mtlLib>";
    maps.close();
    materials.close();
    file.close();
    log(logger, LogMessage::INFO, u"Scene exported to '" + (d / (n + u".scn")).genericStr() + u"' instead of rendered");
}

} // namespace Velmix
