#include "host/scene/SceneFile.h"

#include "base/common/Exception.h"
#include "base/io/FileSystem.h"
#include "host/app/RenderElements.h"
#include "host/app/Renderer.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

namespace Velmix::Host {

namespace {

constexpr char MAGIC[8] = {'V', 'X', 'H', 'S', 'C', 'E', 'N', 'E'};
constexpr std::uint32_t FORMAT_VERSION = 1;
constexpr std::size_t FILE_HEADER_SIZE = 12;

constexpr std::uint16_t CHUNK_OBJECTS = 0x0100;
constexpr std::uint16_t CHUNK_OBJECT = 0x0101;
constexpr std::uint16_t CHUNK_OBJECT_CLASS = 0x0102;
constexpr std::uint16_t CHUNK_OBJECT_DATA = 0x0103;
constexpr std::uint16_t CHUNK_OBJECT_REFS = 0x0104;
constexpr std::uint16_t CHUNK_OBJECT_FLAGS = 0x0105;
constexpr std::uint16_t CHUNK_CLASSES = 0x0200;
constexpr std::uint16_t CHUNK_CLASS = 0x0201;
constexpr std::uint16_t CHUNK_SCENE = 0x0300;

// Saving ------------------------------------------------------------------------------------

class SaveContext : public Detail::ChunkContext {
public:
    int refIdOf(void* target) override {
        if (!target) {
            return -1;
        }
        auto* object = static_cast<ReferenceTarget*>(target);
        auto found = m_ids.find(object);
        if (found != m_ids.end()) {
            return found->second;
        }
        const int id = int(m_objects.size());
        m_objects.push_back(object);
        m_ids.emplace(object, id);
        return id;
    }
    void recordBackpatch(int, void** where) override {}
    void registerPostLoadCallback(PostLoadCallback*) override {}

    std::vector<ReferenceTarget*> m_objects;
    std::map<ReferenceTarget*, int> m_ids;
};

MSTR classNameOf(ReferenceTarget* object) {
    MSTR name;
    object->GetClassName(name);
    return name.empty() ? MSTR(u"?") : name;
}

// Loading -----------------------------------------------------------------------------------

struct Backpatch {
    int id;
    void** where;
};

class LoadContext : public Detail::ChunkContext {
public:
    explicit LoadContext(const MSTR& fileName) : m_fileName(fileName) {}
    int refIdOf(void*) override { return -1; }
    void recordBackpatch(int id, void** where) override {
        if (where) {
            *where = nullptr;
            m_backpatches.push_back({id, where});
        }
    }
    void registerPostLoadCallback(PostLoadCallback* callback) override {
        if (callback) {
            m_callbacks.push_back(callback);
        }
    }
    const MCHAR* fileName() override { return m_fileName.c_str(); }
    void setLoadError(const MSTR& reason) override {
        if (m_error.empty()) {
            m_error = reason;
        }
    }

    MSTR m_fileName;
    MSTR m_error;
    std::vector<Backpatch> m_backpatches;
    std::vector<PostLoadCallback*> m_callbacks;
};

struct ChunkSpan {
    std::uint16_t id;
    std::size_t start;
    std::size_t length;
};

[[noreturn]] void fail(const MSTR& fileName, const String& reason) {
    throw Exception("Cannot read scene file '" + fromHost(fileName) + "': " + reason);
}

/// The top-level chunks of a range, each checked to fit.
std::vector<ChunkSpan> listChunks(const std::uint8_t* data, std::size_t size, const MSTR& fileName,
                                  std::size_t offset) {
    std::vector<ChunkSpan> chunks;
    Detail::ChunkReader reader(data, size);
    IOResult result;
    while ((result = reader.OpenChunk()) == IO_OK) {
        chunks.push_back({reader.CurChunkID(), reader.position(), std::size_t(reader.CurChunkLength())});
        reader.CloseChunk();
    }
    if (result == IO_ERROR) {
        fail(fileName, "truncated or damaged chunk at byte " + toString(offset + reader.position()));
    }
    return chunks;
}

const ChunkSpan& onlyChunk(const std::vector<ChunkSpan>& chunks, std::uint16_t id, const MSTR& fileName,
                           const char* what) {
    const ChunkSpan* found = nullptr;
    for (const ChunkSpan& chunk : chunks) {
        if (chunk.id == id) {
            if (found) {
                fail(fileName, String("more than one ") + what + " chunk");
            }
            found = &chunk;
        }
    }
    if (!found) {
        fail(fileName, String("the ") + what + " chunk is missing");
    }
    return *found;
}

/// Deletes objects made by a load that did not finish; none may be deleted twice.
void discard(std::vector<ReferenceTarget*>& objects) {
    for (ReferenceTarget* object : objects) {
        if (IsLiveTarget(object) && object->SuperClassID() == BASENODE_CLASS_ID) {
            static_cast<INode*>(object)->ForgetChildren();
            static_cast<INode*>(object)->Detach();
        }
    }
    for (ReferenceTarget* object : objects) {
        if (IsLiveTarget(object)) {
            object->DeleteMe();
        }
    }
    objects.clear();
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    template <typename T>
    T value() {
        T v{};
        if (size - at < sizeof(T)) {
            ok = false;
            at = size;
            return v;
        }
        std::memcpy(&v, data + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
    MSTR text() {
        const std::uint32_t units = value<std::uint32_t>();
        if (!ok || std::size_t(units) * 2 > size - at) {
            ok = false;
            return MSTR();
        }
        MSTR result(units, u'\0');
        std::memcpy(result.data(), data + at, std::size_t(units) * 2);
        at += std::size_t(units) * 2;
        return result;
    }
};

/// A node's texture-baking properties with its bake elements, as the scene chunk keeps them. The
/// element's object holds its own parameters; enabled, size and file are the host's part.
struct BakeRecord {
    struct Element {
        int id = -1;
        bool enabled = true;
        int width = 0;
        int height = 0;
        MSTR file;
        MaxBakeElement* object = nullptr;
    };
    int nodeId = -1;
    bool enabled = false;
    int dilations = 0;
    int channel = 1;
    std::vector<Element> elements;
    INode* node = nullptr;
};

/// The nodes of the tree that have bake elements, parents first.
void collectBakes(INode* node, SaveContext& context, std::vector<BakeRecord>& bakes) {
    if (!node) {
        return;
    }
    auto* properties = static_cast<INodeBakeProperties*>(node->GetInterface(INodeBakeProperties::ID));
    if (properties && properties->GetNumBakeElements() > 0) {
        BakeRecord bake;
        bake.nodeId = context.refIdOf(node);
        bake.enabled = properties->GetBakeEnabled() != 0;
        bake.dilations = properties->GetNDilations();
        bake.channel = properties->GetBakeMapChannel();
        for (int i = 0; i < properties->GetNumBakeElements(); ++i) {
            MaxBakeElement* element = properties->GetBakeElement(i);
            if (!element) {
                continue;
            }
            BakeRecord::Element entry;
            entry.id = context.refIdOf(element);
            entry.enabled = element->IsEnabled() != 0;
            element->GetOutputSz(entry.width, entry.height);
            entry.file = element->GetFileName() ? element->GetFileName() : u"";
            bake.elements.push_back(std::move(entry));
        }
        bakes.push_back(std::move(bake));
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i) {
        collectBakes(node->GetChildNode(i), context, bakes);
    }
}

} // namespace

std::vector<std::uint8_t> SaveSceneBytes(const SceneContents& scene) {
    SaveContext context;
    Detail::ChunkWriter writer(&context);
    writer.writeRaw(MAGIC, sizeof(MAGIC));
    writer.writeRaw(&FORMAT_VERSION, 4);

    const int rootId = context.refIdOf(scene.root);
    const int rendererId = context.refIdOf(scene.renderer);
    const int mapId = context.refIdOf(scene.environmentMap);
    std::vector<int> effectIds;
    for (ReferenceTarget* effect : scene.atmospherics) {
        effectIds.push_back(context.refIdOf(effect));
    }
    std::vector<int> elementIds;
    for (ReferenceTarget* element : scene.renderElements) {
        elementIds.push_back(context.refIdOf(element));
    }
    std::vector<BakeRecord> bakes;
    collectBakes(scene.root, context, bakes);

    std::vector<ClassDesc*> classes;
    auto classIndex = [&](ReferenceTarget* object) {
        ClassDesc* desc = GetClassDirectory().FindClass(object->SuperClassID(), object->ClassID());
        if (!desc) {
            throw Exception("Cannot save an object of class " + fromHost(classNameOf(object)) + " " +
                            Detail::classIdText(object->ClassID()) + ": the class is not listed");
        }
        auto found = std::find(classes.begin(), classes.end(), desc);
        if (found != classes.end()) {
            return int(found - classes.begin());
        }
        classes.push_back(desc);
        return int(classes.size()) - 1;
    };

    writer.BeginChunk(CHUNK_OBJECTS);
    for (std::size_t i = 0; i < context.m_objects.size(); ++i) {
        ReferenceTarget* object = context.m_objects[i];
        writer.BeginChunk(CHUNK_OBJECT);
        writer.BeginChunk(CHUNK_OBJECT_CLASS);
        WriteValue(&writer, std::int32_t(classIndex(object)));
        writer.EndChunk();
        writer.BeginChunk(CHUNK_OBJECT_FLAGS);
        WriteValue(&writer, std::uint32_t(object->GetAFlags()));
        writer.EndChunk();
        writer.BeginChunk(CHUNK_OBJECT_DATA);
        if (object->Save(&writer) != IO_OK) {
            throw Exception("Cannot save an object of class " + fromHost(classNameOf(object)));
        }
        writer.EndChunk();
        writer.BeginChunk(CHUNK_OBJECT_REFS);
        const int count = object->NumRefs();
        WriteValue(&writer, std::int32_t(count));
        for (int r = 0; r < count; ++r) {
            WriteValue(&writer, std::int32_t(context.refIdOf(object->GetReference(r))));
        }
        writer.EndChunk();
        writer.EndChunk();
    }
    writer.EndChunk();

    writer.BeginChunk(CHUNK_CLASSES);
    for (ClassDesc* desc : classes) {
        writer.BeginChunk(CHUNK_CLASS);
        WriteValue(&writer, std::uint32_t(desc->SuperClassID()));
        WriteValue(&writer, desc->ClassID().PartA());
        WriteValue(&writer, desc->ClassID().PartB());
        writer.WriteWString(desc->ClassName());
        writer.WriteWString(GetClassDirectory().ModuleOf(desc->SuperClassID(), desc->ClassID()).c_str());
        writer.EndChunk();
    }
    writer.EndChunk();

    writer.BeginChunk(CHUNK_SCENE);
    WriteValue(&writer, std::int32_t(rootId));
    WriteValue(&writer, std::int32_t(rendererId));
    WriteValue(&writer, std::int32_t(mapId));
    WriteValue(&writer, std::int32_t(scene.useEnvironmentMap ? 1 : 0));
    WriteValue(&writer, scene.background);
    WriteValue(&writer, std::int32_t(scene.time));
    WriteValue(&writer, std::int32_t(scene.renderWidth));
    WriteValue(&writer, std::int32_t(scene.renderHeight));
    writer.WriteWString(scene.renderOutput.c_str());
    // Files without this tail hold no atmospheric effects.
    WriteValue(&writer, std::int32_t(effectIds.size()));
    for (const int id : effectIds) {
        WriteValue(&writer, std::int32_t(id));
    }
    // Files without this tail hold no render elements.
    WriteValue(&writer, std::int32_t(scene.renderElementsActive ? 1 : 0));
    WriteValue(&writer, std::int32_t(elementIds.size()));
    for (std::size_t i = 0; i < elementIds.size(); ++i) {
        WriteValue(&writer, std::int32_t(elementIds[i]));
        writer.WriteWString(i < scene.renderElementFiles.size() ? scene.renderElementFiles[i].c_str() : u"");
    }
    // Files without this tail hold no bake elements.
    WriteValue(&writer, std::int32_t(bakes.size()));
    for (const BakeRecord& bake : bakes) {
        WriteValue(&writer, std::int32_t(bake.nodeId));
        WriteValue(&writer, std::int32_t(bake.enabled ? 1 : 0));
        WriteValue(&writer, std::int32_t(bake.dilations));
        WriteValue(&writer, std::int32_t(bake.channel));
        WriteValue(&writer, std::int32_t(bake.elements.size()));
        for (const BakeRecord::Element& element : bake.elements) {
            WriteValue(&writer, std::int32_t(element.id));
            WriteValue(&writer, std::int32_t(element.enabled ? 1 : 0));
            WriteValue(&writer, std::int32_t(element.width));
            WriteValue(&writer, std::int32_t(element.height));
            writer.WriteWString(element.file.c_str());
        }
    }
    writer.EndChunk();

    if (!writer.isWellFormed()) {
        throw Exception("Cannot save the scene: an object wrote data and chunks into the same chunk");
    }
    return writer.takeBytes();
}

void SaveSceneFile(const FilePath& path, const SceneContents& scene) {
    const std::vector<std::uint8_t> bytes = SaveSceneBytes(scene);
    const std::string target = path.nativeUtf8();
    // A fresh name beside the target, created exclusively: a file or link planted under a name
    // this process would take is never written through, and the rename replaces the target whole.
    std::string temporary;
    const int fd = Io::createExclusiveFile(target + ".saving-", temporary, 0666);
    if (fd < 0) {
        throw Exception::fileAccess(path, errno);
    }
    const bool written = Io::writeAll(fd, bytes.data(), bytes.size());
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        std::remove(temporary.c_str());
        throw Exception::fileAccess(path, error);
    }
}

SceneContents LoadSceneBytes(const std::uint8_t* data, std::size_t size, const MSTR& fileName) {
    if (size < FILE_HEADER_SIZE || std::memcmp(data, MAGIC, sizeof(MAGIC)) != 0) {
        fail(fileName, "not a scene file of this host");
    }
    std::uint32_t version = 0;
    std::memcpy(&version, data + 8, 4);
    if (version != FORMAT_VERSION) {
        fail(fileName, "unsupported format version " + toString(version));
    }
    const std::uint8_t* body = data + FILE_HEADER_SIZE;
    const std::size_t bodySize = size - FILE_HEADER_SIZE;
    const std::vector<ChunkSpan> top = listChunks(body, bodySize, fileName, FILE_HEADER_SIZE);
    const ChunkSpan& classesChunk = onlyChunk(top, CHUNK_CLASSES, fileName, "class list");
    const ChunkSpan& objectsChunk = onlyChunk(top, CHUNK_OBJECTS, fileName, "object");
    const ChunkSpan& sceneChunk = onlyChunk(top, CHUNK_SCENE, fileName, "scene");

    // Classes: every one must be known before anything is created.
    std::vector<ClassDesc*> classes;
    for (const ChunkSpan& entry : listChunks(body + classesChunk.start, classesChunk.length, fileName,
                                             FILE_HEADER_SIZE + classesChunk.start)) {
        if (entry.id != CHUNK_CLASS) {
            continue;
        }
        Reader reader{body + classesChunk.start + entry.start, entry.length};
        const auto superClass = reader.value<std::uint32_t>();
        const auto partA = reader.value<std::uint32_t>();
        const auto partB = reader.value<std::uint32_t>();
        const MSTR name = reader.text();
        const MSTR module = reader.text();
        if (!reader.ok) {
            fail(fileName, "damaged class list");
        }
        ClassDesc* desc = GetClassDirectory().FindClass(superClass, Class_ID(partA, partB));
        if (!desc) {
            fail(fileName, "unknown class " + fromHost(name) + " " + Detail::classIdText(Class_ID(partA, partB)) +
                               " of superclass " + Detail::hexText(superClass) +
                               (module.empty() ? String() : " (from " + fromHost(module) + ")"));
        }
        classes.push_back(desc);
    }

    // Objects.
    struct Pending {
        ReferenceTarget* object;
        std::vector<int> refs;
    };
    const std::vector<ChunkSpan> objectChunks = listChunks(body + objectsChunk.start, objectsChunk.length, fileName,
                                                           FILE_HEADER_SIZE + objectsChunk.start);
    std::vector<ReferenceTarget*> created;
    std::vector<Pending> pending;
    LoadContext context(fileName);
    try {
        const int objectCount = int(std::count_if(objectChunks.begin(), objectChunks.end(),
                                                  [](const ChunkSpan& c) { return c.id == CHUNK_OBJECT; }));
        for (const ChunkSpan& chunk : objectChunks) {
            if (chunk.id != CHUNK_OBJECT) {
                continue;
            }
            const std::size_t base = objectsChunk.start + chunk.start;
            const std::vector<ChunkSpan> parts =
                listChunks(body + base, chunk.length, fileName, FILE_HEADER_SIZE + base);
            const ChunkSpan& classPart = onlyChunk(parts, CHUNK_OBJECT_CLASS, fileName, "object class");
            const ChunkSpan& dataPart = onlyChunk(parts, CHUNK_OBJECT_DATA, fileName, "object data");
            const ChunkSpan& refsPart = onlyChunk(parts, CHUNK_OBJECT_REFS, fileName, "object references");
            const int index = int(pending.size());

            Reader classReader{body + base + classPart.start, classPart.length};
            const auto classIndex = classReader.value<std::int32_t>();
            if (!classReader.ok || classIndex < 0 || classIndex >= int(classes.size())) {
                fail(fileName, "object " + toString(index) + " names no class of the class list");
            }
            ClassDesc* desc = classes[std::size_t(classIndex)];
            auto* made = static_cast<Animatable*>(desc->Create(1));
            if (!made || !made->IsRefTarget()) {
                if (made) {
                    made->DeleteThis();
                }
                fail(fileName, "class " + fromHost(desc->ClassName()) + " made no object");
            }
            auto* object = static_cast<ReferenceTarget*>(made);
            created.push_back(object);
            for (const ChunkSpan& part : parts) {
                if (part.id == CHUNK_OBJECT_FLAGS) {
                    Reader flagsReader{body + base + part.start, part.length};
                    const auto flags = flagsReader.value<std::uint32_t>();
                    if (flagsReader.ok) {
                        object->SetAFlag(flags);
                    }
                }
            }

            Detail::ChunkReader dataReader(body + base + dataPart.start, dataPart.length, &context);
            context.m_error.clear();
            IOResult result = IO_ERROR;
            try {
                result = object->Load(&dataReader);
            } catch (const std::exception& e) {
                context.setLoadError(toHost(String::fromUtf8(e.what())));
            }
            if (result != IO_OK) {
                fail(fileName, "object " + toString(index) + " of class " + fromHost(desc->ClassName()) + ": " +
                                   (context.m_error.empty() ? String("damaged data") : fromHost(context.m_error)));
            }

            Reader refsReader{body + base + refsPart.start, refsPart.length};
            const auto count = refsReader.value<std::int32_t>();
            if (!refsReader.ok || count < 0 || std::size_t(count) * 4 > refsPart.length) {
                fail(fileName, "damaged references of object " + toString(index));
            }
            Pending entry{object, {}};
            for (int r = 0; r < count; ++r) {
                const auto id = refsReader.value<std::int32_t>();
                if (!refsReader.ok || id < -1 || id >= objectCount) {
                    fail(fileName, "object " + toString(index) + " refers to an object that does not exist");
                }
                entry.refs.push_back(id);
            }
            pending.push_back(std::move(entry));
        }

        // References, then backpatches.
        for (std::size_t i = 0; i < pending.size(); ++i) {
            ReferenceTarget* object = pending[i].object;
            for (std::size_t r = 0; r < pending[i].refs.size(); ++r) {
                const int id = pending[i].refs[r];
                ReferenceTarget* target = id < 0 ? nullptr : pending[std::size_t(id)].object;
                // A slot that does not take the target (another kind of object) means damage.
                if (target == object || object->ReplaceReference(int(r), target) != REF_SUCCEED ||
                    object->GetReference(int(r)) != target) {
                    fail(fileName, "object " + toString(int(i)) + " cannot hold reference " + toString(int(r)));
                }
            }
            if (object->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
                static_cast<IParamBlock2*>(object)->FinishLoadingReferences();
            }
        }
        for (const Backpatch& patch : context.m_backpatches) {
            *patch.where = patch.id >= 0 && patch.id < int(pending.size())
                               ? static_cast<void*>(pending[std::size_t(patch.id)].object)
                               : nullptr;
        }

        // The scene.
        Reader sceneReader{body + sceneChunk.start, sceneChunk.length};
        const auto rootId = sceneReader.value<std::int32_t>();
        const auto rendererId = sceneReader.value<std::int32_t>();
        const auto mapId = sceneReader.value<std::int32_t>();
        SceneContents scene;
        scene.useEnvironmentMap = sceneReader.value<std::int32_t>() != 0;
        scene.background = sceneReader.value<Point3>();
        scene.time = sceneReader.value<std::int32_t>();
        scene.renderWidth = sceneReader.value<std::int32_t>();
        scene.renderHeight = sceneReader.value<std::int32_t>();
        scene.renderOutput = sceneReader.text();
        auto objectAt = [&](int id, SClass_ID superClass, const char* what) -> ReferenceTarget* {
            if (id == -1) {
                return nullptr;
            }
            if (id < 0 || id >= int(pending.size()) || pending[std::size_t(id)].object->SuperClassID() != superClass) {
                fail(fileName, String("the scene's ") + what + " is not an object of its kind");
            }
            return pending[std::size_t(id)].object;
        };
        std::vector<int> effectIds;
        if (sceneReader.ok && sceneReader.at < sceneReader.size) {
            const auto count = sceneReader.value<std::int32_t>();
            if (count < 0 || std::size_t(count) > pending.size()) {
                fail(fileName, "damaged list of atmospheric effects");
            }
            for (int i = 0; i < count && sceneReader.ok; ++i) {
                effectIds.push_back(sceneReader.value<std::int32_t>());
            }
        }
        std::vector<int> elementIds;
        if (sceneReader.ok && sceneReader.at < sceneReader.size) {
            scene.renderElementsActive = sceneReader.value<std::int32_t>() != 0;
            const auto count = sceneReader.value<std::int32_t>();
            if (count < 0 || std::size_t(count) > pending.size()) {
                fail(fileName, "damaged list of render elements");
            }
            for (int i = 0; i < count && sceneReader.ok; ++i) {
                elementIds.push_back(sceneReader.value<std::int32_t>());
                scene.renderElementFiles.push_back(sceneReader.text());
            }
        }
        std::vector<BakeRecord> bakes;
        if (sceneReader.ok && sceneReader.at < sceneReader.size) {
            const auto count = sceneReader.value<std::int32_t>();
            if (count < 0 || std::size_t(count) > pending.size()) {
                fail(fileName, "damaged list of bake elements");
            }
            for (int i = 0; i < count && sceneReader.ok; ++i) {
                BakeRecord bake;
                bake.nodeId = sceneReader.value<std::int32_t>();
                bake.enabled = sceneReader.value<std::int32_t>() != 0;
                bake.dilations = sceneReader.value<std::int32_t>();
                bake.channel = sceneReader.value<std::int32_t>();
                const auto elements = sceneReader.value<std::int32_t>();
                if (elements < 0 || std::size_t(elements) > pending.size()) {
                    fail(fileName, "damaged list of bake elements");
                }
                for (int e = 0; e < elements && sceneReader.ok; ++e) {
                    BakeRecord::Element element;
                    element.id = sceneReader.value<std::int32_t>();
                    element.enabled = sceneReader.value<std::int32_t>() != 0;
                    element.width = sceneReader.value<std::int32_t>();
                    element.height = sceneReader.value<std::int32_t>();
                    element.file = sceneReader.text();
                    bake.elements.push_back(std::move(element));
                }
                bakes.push_back(std::move(bake));
            }
        }
        if (!sceneReader.ok || scene.renderWidth <= 0 || scene.renderHeight <= 0) {
            fail(fileName, "damaged scene settings");
        }
        scene.root = static_cast<INode*>(objectAt(rootId, BASENODE_CLASS_ID, "root node"));
        scene.renderer = static_cast<Renderer*>(objectAt(rendererId, RENDERER_CLASS_ID, "renderer"));
        scene.environmentMap = static_cast<Texmap*>(objectAt(mapId, TEXMAP_CLASS_ID, "environment map"));
        for (const int id : effectIds) {
            ReferenceTarget* effect = objectAt(id, ATMOSPHERIC_CLASS_ID, "atmospheric effect");
            if (!effect || std::find(scene.atmospherics.begin(), scene.atmospherics.end(), effect) !=
                               scene.atmospherics.end()) {
                fail(fileName, "damaged list of atmospheric effects");
            }
            scene.atmospherics.push_back(effect);
        }
        for (const int id : elementIds) {
            ReferenceTarget* element = objectAt(id, RENDER_ELEMENT_CLASS_ID, "render element");
            if (!element || std::find(scene.renderElements.begin(), scene.renderElements.end(), element) !=
                                scene.renderElements.end()) {
                fail(fileName, "damaged list of render elements");
            }
            scene.renderElements.push_back(element);
        }
        std::vector<ReferenceTarget*> bakeElements;
        for (BakeRecord& bake : bakes) {
            bake.node = static_cast<INode*>(objectAt(bake.nodeId, BASENODE_CLASS_ID, "baked node"));
            if (!bake.node) {
                fail(fileName, "damaged list of bake elements");
            }
            for (BakeRecord::Element& element : bake.elements) {
                ReferenceTarget* object = objectAt(element.id, BAKE_ELEMENT_CLASS_ID, "bake element");
                element.object = dynamic_cast<MaxBakeElement*>(object);
                if (!element.object ||
                    std::find(bakeElements.begin(), bakeElements.end(), object) != bakeElements.end()) {
                    fail(fileName, "damaged list of bake elements");
                }
                bakeElements.push_back(object);
            }
        }
        if (!scene.root) {
            fail(fileName, "the scene has no root node");
        }
        scene.root->Detach();
        scene.root->SetRootNode(true);

        // Post-load callbacks, lowest priority first, in registration order among equals.
        // Callbacks registered by callbacks run after them.
        Detail::ChunkReader none(nullptr, 0, &context);
        while (!context.m_callbacks.empty()) {
            std::stable_sort(context.m_callbacks.begin(), context.m_callbacks.end(),
                             [](PostLoadCallback* a, PostLoadCallback* b) { return a->Priority() < b->Priority(); });
            PostLoadCallback* callback = context.m_callbacks.front();
            context.m_callbacks.erase(context.m_callbacks.begin());
            callback->proc(&none);
        }
        for (Pending& entry : pending) {
            if (IsLiveTarget(entry.object) && entry.object->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
                static_cast<IParamBlock2*>(entry.object)->FinishPostLoad();
            }
        }

        // Nodes outside the tree and objects nothing uses are not part of the scene.
        for (Pending& entry : pending) {
            ReferenceTarget* object = entry.object;
            if (!IsLiveTarget(object) || object == scene.root || object == scene.renderer ||
                object == scene.environmentMap ||
                std::find(scene.atmospherics.begin(), scene.atmospherics.end(), object) != scene.atmospherics.end() ||
                std::find(scene.renderElements.begin(), scene.renderElements.end(), object) !=
                    scene.renderElements.end() ||
                std::find(bakeElements.begin(), bakeElements.end(), object) != bakeElements.end()) {
                continue;
            }
            if (object->SuperClassID() == BASENODE_CLASS_ID) {
                auto* node = static_cast<INode*>(object);
                if (!node->GetParentNode()) {
                    node->DeleteMe();
                }
            } else {
                object->MaybeAutoDelete();
            }
        }
        // The nodes take their bake elements last: nothing can fail after this.
        for (const BakeRecord& bake : bakes) {
            if (!IsLiveTarget(bake.node)) {
                // A node outside the tree is gone, and with it its elements.
                for (const BakeRecord::Element& element : bake.elements) {
                    element.object->DeleteMe();
                }
                continue;
            }
            auto* properties = static_cast<INodeBakeProperties*>(bake.node->GetInterface(INodeBakeProperties::ID));
            properties->SetBakeEnabled(bake.enabled);
            properties->SetNDilations(bake.dilations);
            properties->SetBakeMapChannel(bake.channel);
            for (const BakeRecord::Element& element : bake.elements) {
                element.object->SetEnabled(element.enabled);
                element.object->SetOutputSz(element.width, element.height);
                element.object->SetFileName(element.file.c_str());
                properties->AddBakeElement(element.object);
            }
        }
        return scene;
    } catch (...) {
        // Callbacks that will not run are the loader's to free.
        for (PostLoadCallback* callback : context.m_callbacks) {
            delete callback;
        }
        discard(created);
        throw;
    }
}

SceneContents LoadSceneFile(const FilePath& path) {
    const std::string name = path.nativeUtf8();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        throw Exception::fileAccess(path);
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + read);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        throw Exception::fileAccess(path);
    }
    return LoadSceneBytes(bytes.data(), bytes.size(), toHost(path.genericStr()));
}

void DeleteSceneContents(SceneContents& scene) {
    if (scene.root) {
        scene.root->DeleteMe();
    }
    if (scene.renderer && IsLiveTarget(scene.renderer) && scene.renderer->Dependents().empty()) {
        scene.renderer->DeleteMe();
    }
    if (scene.environmentMap && IsLiveTarget(scene.environmentMap) && scene.environmentMap->Dependents().empty()) {
        scene.environmentMap->DeleteMe();
    }
    for (ReferenceTarget* effect : scene.atmospherics) {
        if (IsLiveTarget(effect) && effect->Dependents().empty()) {
            effect->DeleteMe();
        }
    }
    for (ReferenceTarget* element : scene.renderElements) {
        if (IsLiveTarget(element) && element->Dependents().empty()) {
            element->DeleteMe();
        }
    }
    scene = SceneContents();
}

} // namespace Velmix::Host
