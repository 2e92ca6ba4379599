/*
 * Turns a scene held as a graph of reference targets into bytes and back. Saving gives each
 * reachable object an id in the order it is met, writes the objects with their references as ids,
 * then the classes they used and a scene record that names the main objects by id. Loading
 * resolves the class list first, makes all objects, and only then turns ids back into pointers,
 * because an object may refer to one stored after it. Post-load callbacks, removal of unused
 * objects and attaching of bake elements follow in that order. A load that fails at any step
 * throws, after deleting the objects it had made.
 */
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
// The 8 magic bytes plus the 4-byte version. Chunk positions are counted from the end of this
// header, so the loader adds 12 to them wherever an error message names a byte of the file.
constexpr std::size_t FILE_HEADER_SIZE = 12;

// The loader looks chunks up by these ids, not by their order, and passes over ids it does not
// look for. The values are part of the file format, so changing one makes existing files
// unreadable.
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
    // Finds the id of an object, or lists the object and gives it the next free one. Being asked
    // for an id is thus what puts an object into the file. Null becomes -1, which the loader reads
    // back as null. The pointer is cast straight from void, so callers must pass the address of
    // the object's ReferenceTarget part.
    int refIdOf(void* target) override {
        if (!target) {
            return -1;
        }
        auto* object = static_cast<ReferenceTarget*>(target);
        auto found = m_ids.find(object);
        if (found != m_ids.end()) {
            return found->second;
        }
        // The id is the object's place in m_objects. writeObjects() writes in that order and the
        // loader counts objects in file order, so both sides agree without the id being stored
        // beside the object.
        const int id = int(m_objects.size());
        m_objects.push_back(object);
        m_ids.emplace(object, id);
        return id;
    }
    void recordBackpatch(int, void** where) override {}
    void registerPostLoadCallback(PostLoadCallback*) override {}

    // Holds the objects in id order, for writing. m_ids is the reverse lookup, and the two must
    // grow together.
    std::vector<ReferenceTarget*> m_objects;
    std::map<ReferenceTarget*, int> m_ids;
};

// Used for error messages only; an object without a class name shows as "?".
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

// Collects what objects ask for while they load: pointers to fill in later, callbacks to run at
// the end, and the reason for a failure. SceneLoader works through these lists once all objects
// exist.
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
    // The first reason is kept, as later ones are often only consequences of it. loadObjectData()
    // clears it before each object, so a reason is not carried over to the next one.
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

// Where a chunk's content lies. The start is relative to the range given to listChunks(), not to
// the file, so users of a nested span must add the starts of the chunks around it.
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
    // Only one level is listed: each chunk is opened and closed without entering it. The offset
    // plays no part in the spans and serves to name the byte in the error message.
    std::vector<ChunkSpan> chunks;
    Detail::ChunkReader reader(data, size);
    IOResult result;
    while ((result = reader.OpenChunk()) == IO_OK) {
        chunks.push_back({reader.CurChunkID(), reader.position(), std::size_t(reader.CurChunkLength())});
        reader.CloseChunk();
    }
    // The loop ends on any result other than IO_OK, so an error has to be told apart here from the
    // plain end of the range.
    if (result == IO_ERROR) {
        fail(fileName, "truncated or damaged chunk at byte " + toString(offset + reader.position()));
    }
    return chunks;
}

// Finds the one chunk with this id and fails if there is none or a second one. The result points
// into the given vector, which must therefore outlive it; a temporary list must not be passed.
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
    // All nodes are taken out of their tree before anything is deleted, so that deleting one node
    // does not reach others through the hierarchy while the list is still being worked through.
    for (ReferenceTarget* object : objects) {
        if (IsLiveTarget(object) && object->SuperClassID() == BASENODE_CLASS_ID) {
            static_cast<INode*>(object)->ForgetChildren();
            static_cast<INode*>(object)->Detach();
        }
    }
    for (ReferenceTarget* object : objects) {
        // Asked again for each object, because an earlier DeleteMe() in this loop may have taken
        // this one along. The check must come before the pointer is used.
        if (IsLiveTarget(object)) {
            object->DeleteMe();
        }
    }
    objects.clear();
}

// Reads plain values from a byte range in the machine's own byte order. A read past the end clears
// ok, which is never set again, so a caller can read a whole group of fields and test ok once
// afterwards.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    template <typename T>
    T value() {
        T v{};
        // Written as a subtraction because at never exceeds size, so it cannot wrap. With 3 bytes
        // left, a 4-byte read returns zero and moves to the end, which makes the following value
        // reads fail too.
        if (size - at < sizeof(T)) {
            ok = false;
            at = size;
            return v;
        }
        // Copied bytewise, since a value in the file need not be aligned for its type.
        std::memcpy(&v, data + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
    // Reads a 32-bit count of UTF-16 units, then the units. The count is checked against the bytes
    // left before the string is allocated: a count of 5 needs 10 bytes, and a damaged huge count
    // fails without a huge allocation.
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
        // Unused while saving. The loader sets this pointer, and node below, in
        // placeBakeElements(), once the ids can be resolved.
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
    // Nodes without bake elements get no record, and the baking settings of such nodes are not
    // written.
    if (properties && properties->GetNumBakeElements() > 0) {
        BakeRecord bake;
        bake.nodeId = context.refIdOf(node);
        bake.enabled = properties->GetBakeEnabled() != 0;
        bake.dilations = properties->GetNDilations();
        bake.channel = properties->GetBakeMapChannel();
        for (int i = 0; i < properties->GetNumBakeElements(); ++i) {
            MaxBakeElement* element = properties->GetBakeElement(i);
            // Empty entries are left out because the loader rejects an element id of -1.
            if (!element) {
                continue;
            }
            BakeRecord::Element entry;
            entry.id = context.refIdOf(element);
            entry.enabled = element->IsEnabled() != 0;
            element->GetOutputSz(entry.width, entry.height);
            // A missing file name is stored as an empty one, since a string cannot be built from a
            // null pointer.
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

namespace {

/// The ids the scene record names, taken before the objects are written (taking an id lists the
/// object for writing).
struct SceneIds {
    int root = -1;
    int renderer = -1;
    int map = -1;
    std::vector<int> effects;
    std::vector<int> elements;
    std::vector<BakeRecord> bakes;
};

// Takes ids in a fixed order, starting with the root. With a root, a renderer and a map that are
// all set and distinct, these get 0, 1 and 2; without a renderer, its id is -1 and the map gets 1.
SceneIds takeSceneIds(const SceneContents& scene, SaveContext& context) {
    SceneIds ids;
    ids.root = context.refIdOf(scene.root);
    ids.renderer = context.refIdOf(scene.renderer);
    ids.map = context.refIdOf(scene.environmentMap);
    for (ReferenceTarget* effect : scene.atmospherics) {
        ids.effects.push_back(context.refIdOf(effect));
    }
    for (ReferenceTarget* element : scene.renderElements) {
        ids.elements.push_back(context.refIdOf(element));
    }
    collectBakes(scene.root, context, ids.bakes);
    return ids;
}

/// The index of the object's class in the class list, added on its first use.
int classIndexOf(ReferenceTarget* object, std::vector<ClassDesc*>& classes) {
    ClassDesc* desc = GetClassDirectory().FindClass(object->SuperClassID(), object->ClassID());
    // The loader looks classes up by the same pair of ids, so an object whose class cannot be
    // found now could not be made again. Saving stops instead of writing such a file.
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
}

/// Every object listed so far and those its references list in turn: class, flags, data,
/// references.
void writeObjects(Detail::ChunkWriter& writer, SaveContext& context, std::vector<ClassDesc*>& classes) {
    writer.BeginChunk(CHUNK_OBJECTS);
    // The list grows while it is walked, because refIdOf() below appends objects it has not met.
    // Hence an index and a fresh size test on each round, where iterators would become invalid. A
    // list holding only the root, which refers to A and B, becomes root, A, B, and the loop goes
    // on to those. Cycles end because a listed object is not added again.
    for (std::size_t i = 0; i < context.m_objects.size(); ++i) {
        ReferenceTarget* object = context.m_objects[i];
        writer.BeginChunk(CHUNK_OBJECT);
        writer.BeginChunk(CHUNK_OBJECT_CLASS);
        WriteValue(&writer, std::int32_t(classIndexOf(object, classes)));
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
        // Read once, so that the count written and the number of ids after it agree.
        const int count = object->NumRefs();
        WriteValue(&writer, std::int32_t(count));
        for (int r = 0; r < count; ++r) {
            WriteValue(&writer, std::int32_t(context.refIdOf(object->GetReference(r))));
        }
        writer.EndChunk();
        writer.EndChunk();
    }
    writer.EndChunk();
}

// Must run after writeObjects(), which fills the list. A class's position here is the index its
// objects carry. The name and module are stored for readClass() to show when the class cannot be
// found.
void writeClasses(Detail::ChunkWriter& writer, const std::vector<ClassDesc*>& classes) {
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
}

// The fields carry no tags, so their order and widths must match readBakeList() exactly.
void writeBakeList(Detail::ChunkWriter& writer, const std::vector<BakeRecord>& bakes) {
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
}

/// The scene record: its settings, then its lists.
void writeSceneRecord(Detail::ChunkWriter& writer, const SceneContents& scene, const SceneIds& ids) {
    writer.BeginChunk(CHUNK_SCENE);
    WriteValue(&writer, std::int32_t(ids.root));
    WriteValue(&writer, std::int32_t(ids.renderer));
    WriteValue(&writer, std::int32_t(ids.map));
    WriteValue(&writer, std::int32_t(scene.useEnvironmentMap ? 1 : 0));
    WriteValue(&writer, scene.background);
    WriteValue(&writer, std::int32_t(scene.time));
    WriteValue(&writer, std::int32_t(scene.renderWidth));
    WriteValue(&writer, std::int32_t(scene.renderHeight));
    writer.WriteWString(scene.renderOutput.c_str());
    // Files without this tail hold no atmospheric effects.
    WriteValue(&writer, std::int32_t(ids.effects.size()));
    for (const int id : ids.effects) {
        WriteValue(&writer, std::int32_t(id));
    }
    // Files without this tail hold no render elements.
    WriteValue(&writer, std::int32_t(scene.renderElementsActive ? 1 : 0));
    WriteValue(&writer, std::int32_t(ids.elements.size()));
    for (std::size_t i = 0; i < ids.elements.size(); ++i) {
        WriteValue(&writer, std::int32_t(ids.elements[i]));
        // The list of files may be shorter than the list of elements. Each element still gets a
        // string, possibly empty, because the loader reads one after each id.
        writer.WriteWString(i < scene.renderElementFiles.size() ? scene.renderElementFiles[i].c_str() : u"");
    }
    // Files without this tail hold no bake elements.
    writeBakeList(writer, ids.bakes);
    writer.EndChunk();
}

} // namespace

// The order of the steps matters. takeSceneIds() provides the objects writeObjects() starts from,
// and writeObjects() fills the class list that writeClasses() stores. An id first taken after the
// objects are written would name an object that is not in the file.
std::vector<std::uint8_t> SaveSceneBytes(const SceneContents& scene) {
    SaveContext context;
    Detail::ChunkWriter writer(&context);
    writer.writeRaw(MAGIC, sizeof(MAGIC));
    writer.writeRaw(&FORMAT_VERSION, 4);
    const SceneIds ids = takeSceneIds(scene, context);
    std::vector<ClassDesc*> classes;
    writeObjects(writer, context, classes);
    writeClasses(writer, classes);
    writeSceneRecord(writer, scene, ids);
    // Objects write their data through the same writer, so one of them can break the chunk
    // structure; the result is checked before any bytes are handed out.
    if (!writer.isWellFormed()) {
        throw Exception("Cannot save the scene: an object wrote data and chunks into the same chunk");
    }
    return writer.takeBytes();
}

void SaveSceneFile(const FilePath& path, const SceneContents& scene) {
    // The whole scene is built in memory first. If an object cannot be saved, this throws before
    // the disk is touched and an existing file stays as it was.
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
    // errno is taken right away, because close() may overwrite it.
    int error = written ? 0 : errno;
    // The file is closed whether or not writing succeeded. A failure of close() counts as a failed
    // save, as some write errors are only reported there, but it does not replace an earlier
    // error.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // Only a completely written and closed file takes the target's name. Until then the target
    // keeps its old content.
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        std::remove(temporary.c_str());
        throw Exception::fileAccess(path, error);
    }
}

namespace {

/// One load of a scene file, by record kind: the class list (every class known before anything is
/// made), the objects (class, flags, data, references), the scene record with its lists, then the
/// links between them, the post-load callbacks and the clean-up of what the scene does not use.
/// A failed load deletes what it made.
class SceneLoader {
public:
    explicit SceneLoader(const MSTR& fileName) : m_fileName(fileName), m_context(fileName) {}

    SceneContents load(const std::uint8_t* data, std::size_t size);

private:
    // An object that has been read, with the ids of its references still to be resolved. Its place
    // in m_pending is its id.
    struct Pending {
        ReferenceTarget* object;
        std::vector<int> refs;
    };

    void readClass(const ChunkSpan& entry, std::size_t base);
    void readObject(const ChunkSpan& chunk, std::size_t base);
    ClassDesc* classOf(const ChunkSpan& classPart, std::size_t base, int index);
    ReferenceTarget* createObject(ClassDesc* desc);
    void loadObjectData(ReferenceTarget* object, ClassDesc* desc, const ChunkSpan& dataPart, std::size_t base,
                        int index);
    std::vector<int> readObjectRefs(const ChunkSpan& refsPart, std::size_t base, int index);
    void linkReferences();
    void readScene(const ChunkSpan& chunk, int& rootId, int& rendererId, int& mapId);
    void readEffectList(Reader& reader);
    void readElementList(Reader& reader);
    void readBakeList(Reader& reader);
    ReferenceTarget* objectAt(int id, SClass_ID superClass, const char* what);
    void placeSceneObjects(int rootId, int rendererId, int mapId);
    void placeBakeElements();
    void runPostLoad();
    void dropUnusedObjects();
    void attachBakeElements();

    // A reference, so the caller's string must outlive the loader.
    const MSTR& m_fileName;
    // The first byte after the file header; all chunk positions are added to this.
    const std::uint8_t* m_body = nullptr;
    std::vector<ClassDesc*> m_classes;
    // Holds each object from the moment it is made, while m_pending gets it only after it has been
    // read. An object whose own data fails to load is in this list alone, which is why the
    // clean-up uses this one.
    std::vector<ReferenceTarget*> m_created;
    std::vector<Pending> m_pending;
    // The number of object chunks in the file, known before the first is read, so that references
    // to later objects can be checked.
    int m_objectCount = 0;
    LoadContext m_context;
    SceneContents m_scene;
    std::vector<int> m_effectIds;
    std::vector<int> m_elementIds;
    std::vector<BakeRecord> m_bakes;
    // Bake elements of all nodes together. It shows elements named twice, and it keeps
    // dropUnusedObjects() from removing elements that no node holds yet.
    std::vector<ReferenceTarget*> m_bakeElements;
};

SceneContents SceneLoader::load(const std::uint8_t* data, std::size_t size) {
    // The size is tested first, so the comparison and the version read below stay within the data.
    if (size < FILE_HEADER_SIZE || std::memcmp(data, MAGIC, sizeof(MAGIC)) != 0) {
        fail(m_fileName, "not a scene file of this host");
    }
    std::uint32_t version = 0;
    std::memcpy(&version, data + 8, 4);
    if (version != FORMAT_VERSION) {
        fail(m_fileName, "unsupported format version " + toString(version));
    }
    m_body = data + FILE_HEADER_SIZE;
    // This list has to stay alive through the whole load, as the three chunk references below
    // point into it.
    const std::vector<ChunkSpan> top = listChunks(m_body, size - FILE_HEADER_SIZE, m_fileName, FILE_HEADER_SIZE);
    const ChunkSpan& classesChunk = onlyChunk(top, CHUNK_CLASSES, m_fileName, "class list");
    const ChunkSpan& objectsChunk = onlyChunk(top, CHUNK_OBJECTS, m_fileName, "object");
    const ChunkSpan& sceneChunk = onlyChunk(top, CHUNK_SCENE, m_fileName, "scene");

    // The classes are read outside the try block: no object exists yet, so a failure here leaves
    // nothing to delete.
    for (const ChunkSpan& entry : listChunks(m_body + classesChunk.start, classesChunk.length, m_fileName,
                                             FILE_HEADER_SIZE + classesChunk.start)) {
        if (entry.id == CHUNK_CLASS) {
            readClass(entry, classesChunk.start);
        }
    }

    const std::vector<ChunkSpan> objectChunks = listChunks(m_body + objectsChunk.start, objectsChunk.length,
                                                           m_fileName, FILE_HEADER_SIZE + objectsChunk.start);
    try {
        m_objectCount = int(std::count_if(objectChunks.begin(), objectChunks.end(),
                                          [](const ChunkSpan& c) { return c.id == CHUNK_OBJECT; }));
        for (const ChunkSpan& chunk : objectChunks) {
            if (chunk.id == CHUNK_OBJECT) {
                readObject(chunk, objectsChunk.start + chunk.start);
            }
        }
        // From here on all objects exist, so an id can be turned into a pointer whichever way it
        // points in the file.
        linkReferences();
        int rootId = -1, rendererId = -1, mapId = -1;
        readScene(sceneChunk, rootId, rendererId, mapId);
        placeSceneObjects(rootId, rendererId, mapId);
        placeBakeElements();
        // A root id of -1 passes placeSceneObjects() as null, so a missing root is caught here,
        // before it is used.
        if (!m_scene.root) {
            fail(m_fileName, "the scene has no root node");
        }
        m_scene.root->Detach();
        m_scene.root->SetRootNode(true);
        runPostLoad();
        dropUnusedObjects();
        attachBakeElements();
        // The scene is a member, which a plain return would copy; the move hands its lists over.
        return std::move(m_scene);
    } catch (...) {
        // Callbacks that will not run are the loader's to free.
        for (PostLoadCallback* callback : m_context.m_callbacks) {
            delete callback;
        }
        // Runs after the callbacks are freed. Objects that are already gone, for example after
        // dropUnusedObjects(), are skipped by discard().
        discard(m_created);
        throw;
    }
}

// The base is the start of the class list's content, to which the entry's own start is added.
void SceneLoader::readClass(const ChunkSpan& entry, std::size_t base) {
    Reader reader{m_body + base + entry.start, entry.length};
    const auto superClass = reader.value<std::uint32_t>();
    const auto partA = reader.value<std::uint32_t>();
    const auto partB = reader.value<std::uint32_t>();
    const MSTR name = reader.text();
    const MSTR module = reader.text();
    if (!reader.ok) {
        fail(m_fileName, "damaged class list");
    }
    // An unknown class ends the load even if no object uses it. Skipping it would shift the
    // indexes by which objects name their classes.
    ClassDesc* desc = GetClassDirectory().FindClass(superClass, Class_ID(partA, partB));
    if (!desc) {
        fail(m_fileName, "unknown class " + fromHost(name) + " " + Detail::classIdText(Class_ID(partA, partB)) +
                             " of superclass " + Detail::hexText(superClass) +
                             (module.empty() ? String() : " (from " + fromHost(module) + ")"));
    }
    m_classes.push_back(desc);
}

// The base is the start of this object's content, counted from m_body. If the object list starts
// at 100 and this object at 40 within it, base is 140; a part at 20 then lies at m_body + 160,
// which is byte 172 of the file.
void SceneLoader::readObject(const ChunkSpan& chunk, std::size_t base) {
    const std::vector<ChunkSpan> parts = listChunks(m_body + base, chunk.length, m_fileName, FILE_HEADER_SIZE + base);
    const ChunkSpan& classPart = onlyChunk(parts, CHUNK_OBJECT_CLASS, m_fileName, "object class");
    const ChunkSpan& dataPart = onlyChunk(parts, CHUNK_OBJECT_DATA, m_fileName, "object data");
    const ChunkSpan& refsPart = onlyChunk(parts, CHUNK_OBJECT_REFS, m_fileName, "object references");
    const int index = int(m_pending.size());

    ClassDesc* desc = classOf(classPart, base, index);
    ReferenceTarget* object = createObject(desc);
    // The flags are optional: an object without the chunk, or with one too short to read, keeps
    // those it was made with. They are applied before the object loads its own data.
    for (const ChunkSpan& part : parts) {
        if (part.id == CHUNK_OBJECT_FLAGS) {
            Reader flagsReader{m_body + base + part.start, part.length};
            const auto flags = flagsReader.value<std::uint32_t>();
            if (flagsReader.ok) {
                object->SetAFlag(flags);
            }
        }
    }
    loadObjectData(object, desc, dataPart, base, index);
    std::vector<int> refs = readObjectRefs(refsPart, base, index);
    // References are only noted here, since their targets may not have been made yet.
    m_pending.push_back(Pending{object, std::move(refs)});
}

ClassDesc* SceneLoader::classOf(const ChunkSpan& classPart, std::size_t base, int index) {
    Reader classReader{m_body + base + classPart.start, classPart.length};
    const auto classIndex = classReader.value<std::int32_t>();
    // Valid indexes run from 0 to one below the size of the class list; with 3 classes, 3 is
    // already rejected.
    if (!classReader.ok || classIndex < 0 || classIndex >= int(m_classes.size())) {
        fail(m_fileName, "object " + toString(index) + " names no class of the class list");
    }
    return m_classes[std::size_t(classIndex)];
}

ReferenceTarget* SceneLoader::createObject(ClassDesc* desc) {
    auto* made = static_cast<Animatable*>(desc->Create(1));
    // The kind is checked before the cast to ReferenceTarget below, which does no check itself.
    if (!made || !made->IsRefTarget()) {
        if (made) {
            // This object is not in m_created yet, so the clean-up after a failed load would not
            // find it; it has to be deleted here.
            made->DeleteThis();
        }
        fail(m_fileName, "class " + fromHost(desc->ClassName()) + " made no object");
    }
    auto* object = static_cast<ReferenceTarget*>(made);
    m_created.push_back(object);
    return object;
}

void SceneLoader::loadObjectData(ReferenceTarget* object, ClassDesc* desc, const ChunkSpan& dataPart,
                                 std::size_t base, int index) {
    Detail::ChunkReader dataReader(m_body + base + dataPart.start, dataPart.length, &m_context);
    m_context.m_error.clear();
    // Starts as an error, so that an exception from Load() ends in the same failure message as a
    // returned error.
    IOResult result = IO_ERROR;
    try {
        result = object->Load(&dataReader);
    } catch (const std::exception& e) {
        // If the object reported a reason before it threw, that reason stays and the exception's
        // text is dropped.
        m_context.setLoadError(toHost(String::fromUtf8(e.what())));
    }
    if (result != IO_OK) {
        fail(m_fileName, "object " + toString(index) + " of class " + fromHost(desc->ClassName()) + ": " +
                             (m_context.m_error.empty() ? String("damaged data") : fromHost(m_context.m_error)));
    }
}

std::vector<int> SceneLoader::readObjectRefs(const ChunkSpan& refsPart, std::size_t base, int index) {
    Reader refsReader{m_body + base + refsPart.start, refsPart.length};
    const auto count = refsReader.value<std::int32_t>();
    // Rejects absurd counts before the loop starts. It leaves out the 4 bytes of the count itself:
    // a count of 3 in a 12-byte chunk passes, and the third id then fails through refsReader.ok.
    if (!refsReader.ok || count < 0 || std::size_t(count) * 4 > refsPart.length) {
        fail(m_fileName, "damaged references of object " + toString(index));
    }
    std::vector<int> refs;
    for (int r = 0; r < count; ++r) {
        const auto id = refsReader.value<std::int32_t>();
        // With 5 objects, ids from -1 to 4 are accepted, where -1 stands for an empty slot.
        // linkReferences() relies on this range and does not check it again.
        if (!refsReader.ok || id < -1 || id >= m_objectCount) {
            fail(m_fileName, "object " + toString(index) + " refers to an object that does not exist");
        }
        refs.push_back(id);
    }
    return refs;
}

/// References, then backpatches.
void SceneLoader::linkReferences() {
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        ReferenceTarget* object = m_pending[i].object;
        for (std::size_t r = 0; r < m_pending[i].refs.size(); ++r) {
            const int id = m_pending[i].refs[r];
            ReferenceTarget* target = id < 0 ? nullptr : m_pending[std::size_t(id)].object;
            // A slot that does not take the target (another kind of object) means damage.
            if (target == object || object->ReplaceReference(int(r), target) != REF_SUCCEED ||
                object->GetReference(int(r)) != target) {
                fail(m_fileName, "object " + toString(int(i)) + " cannot hold reference " + toString(int(r)));
            }
        }
        // Called once all references of the block itself are in place, before the objects after it
        // are linked.
        if (object->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
            static_cast<IParamBlock2*>(object)->FinishLoadingReferences();
        }
    }
    // Backpatch ids were not checked when they were recorded. One that names no object gives null
    // here and does not fail the load, unlike a bad reference id.
    for (const Backpatch& patch : m_context.m_backpatches) {
        *patch.where = patch.id >= 0 && patch.id < int(m_pending.size())
                           ? static_cast<void*>(m_pending[std::size_t(patch.id)].object)
                           : nullptr;
    }
}

/// The scene record: its settings, then its lists as far as the record goes.
void SceneLoader::readScene(const ChunkSpan& chunk, int& rootId, int& rendererId, int& mapId) {
    // The lists that follow the settings, in file order; a file may end before any of them.
    using SceneList = void (SceneLoader::*)(Reader& reader);
    // The order must be that of writeSceneRecord(). Each reader starts where the one before it
    // stopped.
    static constexpr SceneList LISTS[] = {&SceneLoader::readEffectList, &SceneLoader::readElementList,
                                          &SceneLoader::readBakeList};
    Reader reader{m_body + chunk.start, chunk.length};
    // The ids are only read here. Whether they name objects of the right kind is checked in
    // placeSceneObjects().
    rootId = reader.value<std::int32_t>();
    rendererId = reader.value<std::int32_t>();
    mapId = reader.value<std::int32_t>();
    m_scene.useEnvironmentMap = reader.value<std::int32_t>() != 0;
    m_scene.background = reader.value<Point3>();
    m_scene.time = reader.value<std::int32_t>();
    m_scene.renderWidth = reader.value<std::int32_t>();
    m_scene.renderHeight = reader.value<std::int32_t>();
    m_scene.renderOutput = reader.text();
    for (const SceneList list : LISTS) {
        // A record that ends right after the settings has at equal to size, so all three lists are
        // skipped and stay empty. A list that breaks off in the middle clears ok and stops the
        // later ones.
        if (reader.ok && reader.at < reader.size) {
            (this->*list)(reader);
        }
    }
    // A single test covers the settings and the lists, because ok stays false after any failed
    // read. The image size must be positive in both directions.
    if (!reader.ok || m_scene.renderWidth <= 0 || m_scene.renderHeight <= 0) {
        fail(m_fileName, "damaged scene settings");
    }
}

void SceneLoader::readEffectList(Reader& reader) {
    const auto count = reader.value<std::int32_t>();
    // An effect may be listed only once, so a valid list cannot be longer than the number of
    // objects. This bounds the loop before it trusts a count from the file.
    if (count < 0 || std::size_t(count) > m_pending.size()) {
        fail(m_fileName, "damaged list of atmospheric effects");
    }
    for (int i = 0; i < count && reader.ok; ++i) {
        m_effectIds.push_back(reader.value<std::int32_t>());
    }
}

void SceneLoader::readElementList(Reader& reader) {
    m_scene.renderElementsActive = reader.value<std::int32_t>() != 0;
    const auto count = reader.value<std::int32_t>();
    if (count < 0 || std::size_t(count) > m_pending.size()) {
        fail(m_fileName, "damaged list of render elements");
    }
    for (int i = 0; i < count && reader.ok; ++i) {
        m_elementIds.push_back(reader.value<std::int32_t>());
        // Ids and file names are added in pairs. placeSceneObjects() keeps the order and drops no
        // entry, so index i means the same element in renderElements and in renderElementFiles.
        m_scene.renderElementFiles.push_back(reader.text());
    }
}

void SceneLoader::readBakeList(Reader& reader) {
    const auto count = reader.value<std::int32_t>();
    if (count < 0 || std::size_t(count) > m_pending.size()) {
        fail(m_fileName, "damaged list of bake elements");
    }
    for (int i = 0; i < count && reader.ok; ++i) {
        BakeRecord bake;
        bake.nodeId = reader.value<std::int32_t>();
        bake.enabled = reader.value<std::int32_t>() != 0;
        bake.dilations = reader.value<std::int32_t>();
        bake.channel = reader.value<std::int32_t>();
        const auto elements = reader.value<std::int32_t>();
        // The count of each node is bounded like that of the whole list; a negative one is
        // rejected before the cast would turn it into a huge number.
        if (elements < 0 || std::size_t(elements) > m_pending.size()) {
            fail(m_fileName, "damaged list of bake elements");
        }
        for (int e = 0; e < elements && reader.ok; ++e) {
            BakeRecord::Element element;
            element.id = reader.value<std::int32_t>();
            element.enabled = reader.value<std::int32_t>() != 0;
            element.width = reader.value<std::int32_t>();
            element.height = reader.value<std::int32_t>();
            element.file = reader.text();
            bake.elements.push_back(std::move(element));
        }
        // A record cut short is added as well. That does no harm, as readScene() fails on
        // reader.ok before the records are used.
        m_bakes.push_back(std::move(bake));
    }
}

/// The object of an id of the scene record: none for -1, else one of the given kind.
ReferenceTarget* SceneLoader::objectAt(int id, SClass_ID superClass, const char* what) {
    if (id == -1) {
        return nullptr;
    }
    // The check of the superclass is what lets callers cast the result to the type they need. Only
    // -1 means no object; -2 fails like any other bad id.
    if (id < 0 || id >= int(m_pending.size()) || m_pending[std::size_t(id)].object->SuperClassID() != superClass) {
        fail(m_fileName, String("the scene's ") + what + " is not an object of its kind");
    }
    return m_pending[std::size_t(id)].object;
}

// The root, renderer and environment map may be absent at this point, and load() then insists on
// the root. In the two lists an empty entry fails, and so does one named twice.
void SceneLoader::placeSceneObjects(int rootId, int rendererId, int mapId) {
    m_scene.root = static_cast<INode*>(objectAt(rootId, BASENODE_CLASS_ID, "root node"));
    m_scene.renderer = static_cast<Renderer*>(objectAt(rendererId, RENDERER_CLASS_ID, "renderer"));
    m_scene.environmentMap = static_cast<Texmap*>(objectAt(mapId, TEXMAP_CLASS_ID, "environment map"));
    std::vector<ReferenceTarget*>& effects = m_scene.atmospherics;
    for (const int id : m_effectIds) {
        ReferenceTarget* effect = objectAt(id, ATMOSPHERIC_CLASS_ID, "atmospheric effect");
        if (!effect || std::find(effects.begin(), effects.end(), effect) != effects.end()) {
            fail(m_fileName, "damaged list of atmospheric effects");
        }
        effects.push_back(effect);
    }
    std::vector<ReferenceTarget*>& elements = m_scene.renderElements;
    for (const int id : m_elementIds) {
        ReferenceTarget* element = objectAt(id, RENDER_ELEMENT_CLASS_ID, "render element");
        if (!element || std::find(elements.begin(), elements.end(), element) != elements.end()) {
            fail(m_fileName, "damaged list of render elements");
        }
        elements.push_back(element);
    }
}

void SceneLoader::placeBakeElements() {
    for (BakeRecord& bake : m_bakes) {
        bake.node = static_cast<INode*>(objectAt(bake.nodeId, BASENODE_CLASS_ID, "baked node"));
        if (!bake.node) {
            fail(m_fileName, "damaged list of bake elements");
        }
        for (BakeRecord::Element& element : bake.elements) {
            ReferenceTarget* object = objectAt(element.id, BAKE_ELEMENT_CLASS_ID, "bake element");
            // The superclass id has been checked by now, yet the cast is checked as well: an
            // object that is no MaxBakeElement gives null and fails the load.
            element.object = dynamic_cast<MaxBakeElement*>(object);
            if (!element.object ||
                std::find(m_bakeElements.begin(), m_bakeElements.end(), object) != m_bakeElements.end()) {
                fail(m_fileName, "damaged list of bake elements");
            }
            m_bakeElements.push_back(object);
        }
    }
}

/// Post-load callbacks, lowest priority first, in registration order among equals. Callbacks
/// registered by callbacks run after them.
void SceneLoader::runPostLoad() {
    // There is nothing left to read; the empty reader gives the callbacks access to the load
    // context, through which they can register further ones.
    Detail::ChunkReader none(nullptr, 0, &m_context);
    while (!m_context.m_callbacks.empty()) {
        // Sorted again on each round, as the last callback may have added some. Priorities 5, 1, 5
        // run as 1, then the first 5, then the second; the stable sort keeps the two fives in
        // order.
        std::stable_sort(m_context.m_callbacks.begin(), m_context.m_callbacks.end(),
                         [](PostLoadCallback* a, PostLoadCallback* b) { return a->Priority() < b->Priority(); });
        PostLoadCallback* callback = m_context.m_callbacks.front();
        // Taken off the list before it runs. If proc() throws, the clean-up in load() thus deletes
        // only callbacks that were not started, and a callback may add to the list while it runs.
        m_context.m_callbacks.erase(m_context.m_callbacks.begin());
        callback->proc(&none);
    }
    for (Pending& entry : m_pending) {
        // A callback may have deleted objects, so each one is checked before it is used. Parameter
        // blocks finish only after all callbacks are done.
        if (IsLiveTarget(entry.object) && entry.object->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
            static_cast<IParamBlock2*>(entry.object)->FinishPostLoad();
        }
    }
}

/// Nodes outside the tree and objects nothing uses are not part of the scene.
void SceneLoader::dropUnusedObjects() {
    const auto listed = [](const std::vector<ReferenceTarget*>& list, ReferenceTarget* object) {
        return std::find(list.begin(), list.end(), object) != list.end();
    };
    for (Pending& entry : m_pending) {
        ReferenceTarget* object = entry.object;
        // Whatever the scene record names is kept even if no other object refers to it. Liveness
        // is tested first, because removing one object may have removed others that come later in
        // the list.
        if (!IsLiveTarget(object) || object == m_scene.root || object == m_scene.renderer ||
            object == m_scene.environmentMap || listed(m_scene.atmospherics, object) ||
            listed(m_scene.renderElements, object) || listed(m_bakeElements, object)) {
            continue;
        }
        if (object->SuperClassID() == BASENODE_CLASS_ID) {
            auto* node = static_cast<INode*>(object);
            // The root has no parent either, but it was passed over above. Nodes that have a
            // parent are left alone here.
            if (!node->GetParentNode()) {
                node->DeleteMe();
            }
        } else {
            object->MaybeAutoDelete();
        }
    }
}

/// The nodes take their bake elements last: nothing can fail after this.
void SceneLoader::attachBakeElements() {
    for (const BakeRecord& bake : m_bakes) {
        // dropUnusedObjects() may have deleted the node, so this test must come before any use of
        // the pointer.
        if (!IsLiveTarget(bake.node)) {
            // A node outside the tree is gone, and with it its elements.
            for (const BakeRecord::Element& element : bake.elements) {
                // dropUnusedObjects() spared these elements because they are listed in
                // m_bakeElements. With their node gone nobody would take them over, so they are
                // deleted here.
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
}

} // namespace

// The file name is used for messages and is passed to the load context; nothing is opened here.
SceneContents LoadSceneBytes(const std::uint8_t* data, std::size_t size, const MSTR& fileName) {
    return SceneLoader(fileName).load(data, size);
}

SceneContents LoadSceneFile(const FilePath& path) {
    Io::RegularFileContent content;
    try {
        content = Io::readRegularFile(path, MAX_SCENE_FILE_BYTES, Io::LinkRule::FOLLOW);
    } catch (const std::bad_alloc&) {
        content.status = Io::RegularFileStatus::UNREADABLE;
        content.reason = "does not fit into memory";
    }
    // A missing file is reported as a file access error, while other failures carry the reason
    // given by the reader.
    if (content.status == Io::RegularFileStatus::MISSING) {
        throw Exception::fileAccess(path);
    }
    if (content.status != Io::RegularFileStatus::READ) {
        throw Exception(u"Cannot read the scene file '" + path.genericStr() + u"': " + String::fromUtf8(content.reason));
    }
    // The converted name is a temporary that lives until this call returns, which is long enough
    // for the reference the loader keeps.
    return LoadSceneBytes(reinterpret_cast<const std::uint8_t*>(content.bytes.data()), content.bytes.size(),
                          toHost(path.genericStr()));
}

// Deletes the root first, then the other objects named by the scene if they are still there and
// nothing depends on them. An object that something else still uses is left alone.
void DeleteSceneContents(SceneContents& scene) {
    if (scene.root) {
        scene.root->DeleteMe();
    }
    // Deleting the tree may have taken the renderer along, so liveness has to be tested before its
    // dependents are asked for. The same holds for the objects below.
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
    // Clears the pointers to the deleted objects, so a second call on the same scene finds nothing
    // to delete.
    scene = SceneContents();
}

} // namespace Velmix::Host
