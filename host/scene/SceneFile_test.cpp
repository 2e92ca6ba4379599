/*
 * Sends small scenes through SaveSceneBytes and LoadSceneBytes, or through the host's SaveToFile
 * and LoadFromFile, and checks either what comes back or the reason given for a refusal. Most of
 * the byte-level tests start from sampleBytes, damage a copy and pass it to messageOf, which turns
 * the outcome of a load into a string. The file-level tests work in the fixture's temporary folder
 * and read the host's last file error. A scene loaded from bytes belongs to the test, which hands
 * it to DeleteSceneContents, while the host keeps its own scene throughout.
 */
#include "host/scene/SceneFile.h"

#include "base/common/Exception.h"
#include "host/app/RenderElements.h"
#include "host/app/RenderToTexture.h"
#include "host/app/Renderer.h"
#include "host/materials/Atmospherics.h"
#include "host/objects/HostText.h"
#include "host/scene/SaveLoad.h"
#include "host/testing/HostTesting.h"
#include "host/testing/TestShadeContext.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <functional>

namespace Velmix::Host {
namespace {

using namespace Testing;

class SceneFileTest : public HostFixture {
protected:
    /// A scene of two things, a material, a child node and a renderer, as bytes.
    std::vector<std::uint8_t> sampleBytes() {
        // B moves from the root to A, so the root is left with the single child A that the
        // round-trip test expects.
        INode* a = addThing(u"A");
        INode* b = addThing(u"B");
        a->AttachChild(b);
        auto* mtl = new TestMtl();
        mtl->SetName(u"red");
        a->SetMtl(mtl);
        // B is now reachable twice, as A's child and through A's parameter block, so a load has to
        // resolve both paths to one object.
        static_cast<Thing*>(a->GetObjectRef())->pblock->SetValue(P_NODE, 0, b);
        MSTR error;
        // Width and height differ on purpose: with 8 by 4, values swapped on the way through the
        // file would show.
        EXPECT_NE(AddBakeElement(b, u"DiffuseMap", 8, 4, u"b.png", error), nullptr);
        // The call with true comes before the one with false, whose result is saved; the
        // round-trip test needs that renderer to be non-null.
        host->GetCurrentRenderer(true);
        SceneContents scene;
        scene.root = host->GetRootNode();
        scene.renderer = host->GetCurrentRenderer(false);
        return SaveSceneBytes(scene);
    }

    // An empty result means that the bytes loaded and the scene was deleted again. Only Velmix's
    // Exception is turned into text; anything else thrown escapes and fails the test. For an empty
    // vector data() may be null, so the loader also meets that with size 0.
    std::string messageOf(const std::vector<std::uint8_t>& bytes) {
        try {
            SceneContents scene = LoadSceneBytes(bytes.data(), bytes.size(), u"test.vxs");
            DeleteSceneContents(scene);
        } catch (const Exception& e) {
            return e.what();
        }
        return "";
    }
};

/// The last place of needle (the class list is written after the objects).
std::size_t findLastBytes(const std::vector<std::uint8_t>& haystack, const void* needle, std::size_t size) {
    // i is the end of the candidate, not its start, so i - size cannot wrap below zero. With 10
    // bytes and a needle of 4 the offsets tried run from 6 down to 0; a haystack shorter than the
    // needle skips the loop and gives npos.
    for (std::size_t i = haystack.size(); i >= size; --i) {
        if (std::memcmp(haystack.data() + i - size, needle, size) == 0) {
            return i - size;
        }
    }
    return std::string::npos;
}

TEST_F(SceneFileTest, ObjectsNodesAndReferencesComeBack) {
    const std::vector<std::uint8_t> bytes = sampleBytes();
    SceneContents scene = LoadSceneBytes(bytes.data(), bytes.size(), u"test.vxs");
    // ASSERT is used where the following lines dereference the result, so that a failed load ends
    // the test instead of crashing it.
    ASSERT_NE(scene.root, nullptr);
    ASSERT_EQ(scene.root->NumberOfChildren(), 1);
    INode* a = scene.root->GetChildNode(0);
    EXPECT_EQ(MSTR(a->GetName()), u"A");
    ASSERT_EQ(a->NumberOfChildren(), 1);
    INode* b = a->GetChildNode(0);
    EXPECT_EQ(MSTR(b->GetName()), u"B");
    ASSERT_NE(a->GetMtl(), nullptr);
    EXPECT_EQ(a->GetMtl()->GetName(), u"red");
    // Compares pointers, not names: the node parameter must hold the loaded B itself, neither a
    // second copy nor the node of the host's scene.
    EXPECT_EQ(static_cast<Thing*>(a->GetObjectRef())->pblock->GetINode(P_NODE), b);
    // The child's bake element, with its size and file.
    auto* baking = static_cast<INodeBakeProperties*>(b->GetInterface(INodeBakeProperties::ID));
    ASSERT_EQ(baking->GetNumBakeElements(), 1);
    int width = 0, height = 0;
    baking->GetBakeElement(0)->GetOutputSz(width, height);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(MSTR(baking->GetBakeElement(0)->GetFileName()), u"b.png");
    EXPECT_TRUE(baking->GetBakeEnabled());
    // A was saved without bake elements, so this catches bake properties that were given to the
    // wrong node.
    EXPECT_EQ(static_cast<INodeBakeProperties*>(a->GetInterface(INodeBakeProperties::ID))->GetNumBakeElements(), 0);
    ASSERT_NE(scene.renderer, nullptr);
    // Nobody has taken the renderer yet, which is the condition under which DeleteSceneContents
    // deletes it.
    EXPECT_TRUE(scene.renderer->Dependents().empty());
    DeleteSceneContents(scene);
}

// Every way a file can be cut short or damaged ends in an Exception that names the problem, and
// the host's scene stays as it was.
TEST_F(SceneFileTest, HostileFilesAreRefusedWithAReasonAndChangeNothing) {
    const std::vector<std::uint8_t> good = sampleBytes();
    const std::uint32_t thingA = THING_CID.PartA();
    // damage edits a fresh copy of the good bytes in place, and reason is a part of the expected
    // message, not the whole of it.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
    };
    // The magic fills bytes 0 to 7 and the version bytes 8 to 11, so the first chunk header starts
    // at 12. Cutting to 12 leaves no chunk at all, and cutting to 18 leaves six bytes of a header,
    // hence the "byte 12" in that message. Bytes 14 and 16 to 18 lie in the same header.
    const std::vector<Case> cases = {
        {"empty file", [](auto& b) { b.clear(); }, "not a scene file"},
        {"other magic", [](auto& b) { b[0] = 'X'; }, "not a scene file"},
        {"other version", [](auto& b) { b[8] = 9; }, "unsupported format version 9"},
        {"header only", [](auto& b) { b.resize(12); }, "chunk is missing"},
        {"cut in a chunk header", [](auto& b) { b.resize(18); }, "truncated or damaged chunk at byte 12"},
        {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }, "truncated or damaged chunk"},
        {"last byte missing", [](auto& b) { b.pop_back(); }, "truncated or damaged chunk"},
        {"chunk longer than the file", [](auto& b) { b[16] = 0xff; b[17] = 0xff; b[18] = 0xff; }, "truncated or damaged chunk"},
        {"bad chunk kind", [](auto& b) { b[14] = 7; }, "truncated or damaged chunk"},
        {"unknown class id",
         [&](auto& b) {
             const std::size_t at = findLastBytes(b, &thingA, 4);
             // A failed ASSERT_NE leaves only this lambda. The bytes then stay good, the load
             // succeeds and the message checks in the loop fail too.
             ASSERT_NE(at, std::string::npos);
             // Changes one byte of the id and leaves the class name alone, so the message can
             // still say Thing. On a little-endian machine 0x7e570001 becomes 0x7e570054.
             b[at] ^= 0x55;
         },
         "unknown class Thing"},
    };
    // Taken before the loop, because every case is compared with this same root and child count.
    INode* root = host->GetRootNode();
    const int children = root->NumberOfChildren();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const std::string message = messageOf(bytes);
        EXPECT_NE(message.find("Cannot read scene file 'test.vxs'"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;

        // Through the host: the open fails with the same reason and the scene is untouched.
        const FilePath path = folder / "damaged.vxs";
        // The cases share one file name; "wb" empties the file first, so a short case keeps no
        // tail of a longer one.
        std::FILE* file = std::fopen(path.nativeUtf8().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        EXPECT_FALSE(host->LoadFromFile(toHost(path.genericStr()).c_str()));
        EXPECT_NE(fromHost(host->GetLastFileError()).toUtf8().find(c.reason), std::string::npos);
        EXPECT_EQ(host->GetRootNode(), root);
        EXPECT_EQ(root->NumberOfChildren(), children);
    }
}

TEST_F(SceneFileTest, EveryTruncationIsRefusedAndNoByteFlipCrashes) {
    const std::vector<std::uint8_t> good = sampleBytes();
    // Stops one short of the full size, since the uncut file is the one length that must load.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        EXPECT_NE(messageOf(cut), "") << "cut at " << size;
    }
    // Each byte changed in turn: the load either succeeds or says why not.
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::vector<std::uint8_t> flipped = good;
        // The exclusive or with a non-zero value guarantees that the byte really changes, whatever
        // it was.
        flipped[at] ^= 0xa5;
        // The message is ignored because both outcomes are allowed. What would fail here is a
        // crash or an exception of a type that messageOf does not catch.
        messageOf(flipped);
    }
}

// A file whose reference points at an object of another kind (a node where the transform
// controller belongs) is refused, not taken for a controller.
TEST_F(SceneFileTest, AReferenceToTheWrongKindOfObjectIsRefused) {
    host->CreateObjectNode(new Thing(), u"A");
    host->CreateObjectNode(new Thing(), u"B");
    SceneContents scene;
    scene.root = host->GetRootNode();
    std::vector<std::uint8_t> bytes = SaveSceneBytes(scene);
    // Objects are numbered in save order: the root 0, its children A 1 and B 2. Node A's
    // references are (controller, object, no material).
    bool patched = false;
    // Looks for the reference list as four 32-bit values: the count 3, a controller id above the
    // node ids, the object's id right after it, and -1 for no material. The search moves byte by
    // byte, hence memcpy instead of a cast that would need alignment. A list of 3, 5, 6, -1 would
    // become 3, 2, 6, -1.
    for (std::size_t at = 0; at + 16 <= bytes.size() && !patched; ++at) {
        std::int32_t v[4];
        std::memcpy(v, bytes.data() + at, 16);
        if (v[0] == 3 && v[1] > 2 && v[2] == v[1] + 1 && v[3] == -1) {
            const std::int32_t nodeB = 2;
            // The offset of 4 skips the count and lands on the first id, which is reference 0 in
            // the expected message.
            std::memcpy(bytes.data() + at + 4, &nodeB, 4);
            patched = true;
        }
    }
    // If the layout changes and the pattern is no longer found, the test stops here instead of
    // loading an undamaged file.
    ASSERT_TRUE(patched);
    const std::string message = messageOf(bytes);
    EXPECT_NE(message.find("cannot hold reference 0"), std::string::npos) << message;
}

TEST_F(SceneFileTest, AClassThatLeftTheHostIsNamedWithItsModule) {
    const std::vector<std::uint8_t> bytes = sampleBytes();
    // The bytes were saved while the classes were listed, so only the load meets the gap. The
    // three classes are listed again before the check, which leaves the directory as SetUp made it
    // even when the check fails.
    GetClassDirectory().RemoveModule(u"tests");
    const std::string message = messageOf(bytes);
    GetClassDirectory().AddClass(&thingDesc(), u"tests");
    GetClassDirectory().AddClass(&testMtlDesc(), u"tests");
    GetClassDirectory().AddClass(&testTexDesc(), u"tests");
    EXPECT_NE(message.find("unknown class Thing (0x7e570001, 0x00000001) of superclass 0x00000010 (from tests)"),
              std::string::npos)
        << message;
}

// A scene's fog comes back from its file as it was; a reset or another scene leaves none behind.
TEST_F(SceneFileTest, AtmosphericEffectsComeBackAndGoWithTheirScene) {
    // Reduces an effect to four numbers, by shading a 50 unit path from black with full
    // transparency. The loaded effect is a new object, so it is compared by what it does and not
    // by its address.
    auto shade = [](ReferenceTarget* effect) {
        TestShadeContext sc;
        Color colour(0.f, 0.f, 0.f), trans(1.f, 1.f, 1.f);
        static_cast<Atmospheric*>(effect)->Shade(sc, Point3(0.f, 0.f, 0.f), Point3(0.f, 0.f, 50.f), colour, trans);
        return std::vector<float>{colour.r, colour.g, colour.b, trans.r};
    };
    addThing(u"A");
    host->addAtmospheric(new FogAtmospheric(Color(0.2f, 0.4f, 0.6f), 0.03f));
    // Computed before the reset, which takes this effect out of the scene.
    const std::vector<float> expected = shade(host->GetAtmospheric(0));
    const std::string foggy = (directory->native() / "foggy.vxs").string();
    ASSERT_TRUE(host->SaveToFile(toHost(String::fromUtf8(foggy)).c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    host->resetScene();
    EXPECT_EQ(host->NumAtmospheric(), 0);
    EXPECT_EQ(host->GetAtmospheric(0), nullptr);
    const std::string clear = (directory->native() / "clear.vxs").string();
    ASSERT_TRUE(host->SaveToFile(toHost(String::fromUtf8(clear)).c_str()));

    ASSERT_TRUE(host->LoadFromFile(toHost(String::fromUtf8(foggy)).c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_EQ(host->NumAtmospheric(), 1);
    ASSERT_NE(host->GetAtmospheric(0), nullptr);
    EXPECT_EQ(host->GetAtmospheric(0)->ClassID(), FOG_CID);
    EXPECT_EQ(shade(host->GetAtmospheric(0)), expected);
    // Loaded over the foggy scene, this shows that a load replaces the effects instead of adding
    // to them.
    ASSERT_TRUE(host->LoadFromFile(toHost(String::fromUtf8(clear)).c_str()));
    EXPECT_EQ(host->NumAtmospheric(), 0);
}

TEST_F(SceneFileTest, AFailedSaveKeepsTheOldFile) {
    addThing(u"A");
    const FilePath path = folder / "keep.vxs";
    ASSERT_TRUE(host->SaveToFile(toHost(path.genericStr()).c_str()));
    const std::int64_t size = std::filesystem::file_size(path.nativeUtf8());
    // An object of a class the host does not list cannot be saved.
    struct Stranger : GeomObject {
        Class_ID ClassID() override { return Class_ID(0x51, 0x52); }
    };
    // The stranger has to hang on a node, because a save only covers objects that can be reached
    // from the scene.
    host->CreateObjectNode(new Stranger(), u"S");
    EXPECT_FALSE(host->SaveToFile(toHost(path.genericStr()).c_str()));
    EXPECT_NE(fromHost(host->GetLastFileError()).toUtf8().find("is not listed"), std::string::npos);
    EXPECT_EQ(std::int64_t(std::filesystem::file_size(path.nativeUtf8())), size);
    EXPECT_FALSE(host->SaveToFile(toHost((folder / "missing/dir/x.vxs").genericStr()).c_str()));
}

// Links planted under the names a save would write first, to a file outside the scene's folder:
// the save writes through none of them, leaves them as they were and still replaces the scene.
TEST_F(SceneFileTest, ASaveNeverWritesThroughALinkPlantedUnderItsTemporaryName) {
    addThing(u"A");
    const std::filesystem::path outside = std::filesystem::path(folder.nativeUtf8()) / "outside";
    std::filesystem::create_directories(outside);
    const std::string victim = (outside / "victim").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // save runs.
    std::ofstream(victim) << "precious";
    const std::string scene = (folder / "planted.vxs").nativeUtf8();
    // Mirrors the names a save tries, built from the scene's path and the process id: the bare
    // prefix, then the prefix with .0 to .199, 201 links in all.
    const std::string prefix = scene + ".saving-" + std::to_string(::getpid());
    std::vector<std::string> links{prefix};
    for (int n = 0; n < 200; ++n) {
        links.push_back(prefix + "." + std::to_string(n));
    }
    for (const std::string& link : links) {
        std::filesystem::create_symlink(victim, link);
    }
    ASSERT_TRUE(host->SaveToFile(toHost(String::fromUtf8(scene)).c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    std::ifstream in(victim);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "precious");
    for (const std::string& link : links) {
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
    }
    // Had a planted link been renamed over the scene, the scene itself would now be a link.
    EXPECT_FALSE(std::filesystem::is_symlink(scene));
    EXPECT_GT(std::filesystem::file_size(scene), 0u);
    ASSERT_TRUE(host->LoadFromFile(toHost(String::fromUtf8(scene)).c_str()));
}

} // namespace
} // namespace Velmix::Host
