#include "standalone/ScenePack.h"

#include "base/common/Exception.h"
#include "base/io/FileInputStream.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TextInputStream.h"
#include "base/io/VirtualFileSystem.h"
#include "base/xml/XmlWriterNode.h"
#include "standalone/PackFileWriter.h"

#include <algorithm>
#include <set>

namespace Velmix::ScenePack {

namespace {

/// Formats whose files are compressed already: stored as they are.
bool isCompressed(const FilePath& name) {
    const String extension = name.extension().toLower();
    for (const char16_t* e : {u"png", u"jpg", u"jpeg", u"gif", u"exr", u"vxgeo", u"vxproxy", u"vxzmesh", u"gz", u"zip"}) {
        if (extension == String(e)) {
            return true;
        }
    }
    return false;
}

std::string readAll(Io::BinaryInputStream& in) {
    std::string bytes;
    char buffer[65536];
    for (std::int64_t n; (n = in.read(buffer, sizeof(buffer))) > 0;) {
        bytes.append(buffer, std::size_t(n));
    }
    return bytes;
}

String settingsEntry(int index) {
    return "velmix-master-" + toString(index + 1) + ".conf";
}

} // namespace

std::string withSettingsFiles(const std::string& sceneText, const Stack<String>& names) {
    if (names.isEmpty()) {
        return sceneText;
    }
    // The text in whatever encoding the scene reader takes, as UTF-8.
    Io::TextInputStream in(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(sceneText.data(),
                                                                                       std::int64_t(sceneText.size()))),
                           Io::TextEncoding::DETECT);
    std::string text = in.readAll().toUtf8();
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    const std::size_t end = lower.rfind("</scene");
    if (end == std::string::npos) {
        throw Exception(u"The scene file has no end of its 'scene' element");
    }
    std::string elements;
    for (const String& name : names) {
        elements += XmlWriterNode(u"confFile", name).toString(false).toUtf8() + "\n";
    }
    text.insert(end, elements);
    return text;
}

Summary write(const Io::Abstract::VirtualFileSystem& files, const FilePath& sceneFile, const Stack<FilePath>& names,
              const Stack<FilePath>& confFiles, const FilePath& pack) {
    std::set<String> taken{String(SCENE_ENTRY)};
    // A pack packed again (or a scene unpacked from one) names the settings entries of its own
    // master: they stay files of the scene, and this master's settings take the numbers after them.
    std::set<String> named;
    for (const FilePath& name : names) {
        named.insert(name.genericStr());
    }
    Stack<String> settingsNames;
    for (int n = 0; settingsNames.size() < confFiles.size(); ++n) {
        if (named.count(settingsEntry(n)) == 0) {
            settingsNames.push(settingsEntry(n));
            taken.insert(settingsNames.top());
        }
    }
    PackFileWriter writer(pack);
    const auto failure = [&](const String& what, const Exception& e) {
        return Exception(what + " cannot be packed for the render nodes: " + e.getMessage());
    };
    try {
        AutoPtr<Io::SeekableBinaryInputStream> in = files.openForReading(sceneFile);
        writer.add(SCENE_ENTRY, withSettingsFiles(readAll(*in), settingsNames), true);
    } catch (const Exception& e) {
        throw failure("The scene file '" + sceneFile.genericStr() + "'", e);
    }
    const String scene = sceneFile.genericStr();
    std::set<String> added;
    for (const FilePath& name : names) {
        const String generic = name.genericStr();
        if (generic == scene || !added.insert(generic).second) {
            continue;
        }
        if (taken.count(generic) != 0) {
            throw Exception("The scene refers to a file named '" + generic +
                            "', a name the pack for the render nodes keeps for its own: rename that file");
        }
        try {
            AutoPtr<Io::SeekableBinaryInputStream> in = files.openForReading(name);
            writer.add(generic, *in, !isCompressed(name));
        } catch (const Exception& e) {
            throw failure("The scene's file '" + generic + "'", e);
        }
    }
    for (int i = 0; i < confFiles.size(); ++i) {
        try {
            Io::FileInputStream in(confFiles[i], Io::FileInputStream::SHARE_READ);
            writer.add(settingsNames[i], in, true);
        } catch (const Exception& e) {
            throw failure("The settings file '" + confFiles[i].genericStr() + "'", e);
        }
    }
    Summary summary;
    summary.files = writer.entryCount();
    summary.bytes = writer.close();
    return summary;
}

} // namespace Velmix::ScenePack
