/*
 * Exercises the plug-in as the host sees it: classes are reached by index through the library's
 * exported functions or by their own accessors, created through their descriptors, and checked
 * against the class table. The tests go from the descriptors alone, to created objects with their
 * parameter blocks and clones, to the slots of two maps, and last to saving and loading a scene.
 * Objects made outside a scene are deleted by the test that made them.
 */
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/MultiMapTex/MultiMapTex.h"

#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "hostutils/AoTex/AoTex.h"
#include "hostutils/contract/PluginContract.h"

extern "C" {
// Declared by hand with C linkage, so these signatures must be kept equal to the library's
// definitions; the linker matches names only.
int LibNumberClasses();
Velmix::Host::ClassDesc* LibClassDesc(int i);
const Velmix::Host::MCHAR* LibDescription();
}

namespace Velmix {
namespace {

using Host::Testing::HostFixture;

class UtilityClassesTest : public HostFixture {};

TEST_F(UtilityClassesTest, TheClassTableAnswersTheHostAndTheBrowser) {
    EXPECT_EQ(Host::MSTR(LibDescription()), u"Velmix renderer utilities library");
    // The count given to the host is smaller than the table: indices 28 and 29 are not counted,
    // yet LibClassDesc still answers them, which is why the loop runs to 30.
    EXPECT_EQ(LibNumberClasses(), 28);
    struct Case {
        int index;
        const char16_t* category;
    };
    const Case categories[] = {{0, u"Velmix"},          {4, Host::TEXMAP_CAT_ENV},  {5, Host::TEXMAP_CAT_3D},
                               {13, Host::TEXMAP_CAT_COMP}, {15, u"Camera Modifiers"}, {16, Host::TEXMAP_CAT_COLMOD},
                               {18, Host::TEXMAP_CAT_COMP}, {20, Host::TEXMAP_CAT_COMP}, {28, Host::TEXMAP_CAT_2D}};
    int materials = 0, maps = 0;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        Host::ClassDesc* desc = LibClassDesc(i);
        ASSERT_NE(desc, nullptr);
        const Contract::UtilityClass& row = Contract::UTILITY_CLASSES[i];
        EXPECT_EQ(Host::MSTR(desc->ClassName()), row.internalName);
        EXPECT_EQ(Host::MSTR(desc->InternalName()), row.internalName);
        EXPECT_EQ(desc->SuperClassID(), row.superClass);
        EXPECT_EQ(desc->ClassID(), row.id);
        EXPECT_EQ(desc->IsPublic(), 1);
        Host::BaseInterface* entry = desc->GetInterface(Host::IMaterialBrowserEntryInfo::ID);
        const bool browsed = row.superClass == Host::MATERIAL_CLASS_ID || row.superClass == Host::TEXMAP_CLASS_ID;
        ASSERT_EQ(entry != nullptr, browsed);
        if (browsed) {
            auto* info = static_cast<Host::IMaterialBrowserEntryInfo*>(entry);
            EXPECT_EQ(Host::MSTR(info->GetEntryCategory()),
                      row.superClass == Host::MATERIAL_CLASS_ID ? u"Materials\\Velmix" : u"Maps\\Velmix");
            EXPECT_FALSE(info->HasCustomThumbnail());
            (row.superClass == Host::MATERIAL_CLASS_ID ? materials : maps) += 1;
        }
    }
    // 7 materials and 15 maps make 22 browsed classes, so the other 8 of the 30 must have answered
    // null for the browser interface.
    EXPECT_EQ(materials, 7);
    EXPECT_EQ(maps, 15);
    for (const Case& c : categories) {
        EXPECT_EQ(Host::MSTR(LibClassDesc(c.index)->Category()), c.category) << c.index;
    }
    // An index outside the table is reported and answered with nothing.
    EXPECT_EQ(LibClassDesc(30), nullptr);
    EXPECT_EQ(LibClassDesc(-1), nullptr);
    // One message box for each of the two bad indices, so the valid queries above raised none.
    // ASSERT ends the test before element 0 could be read from an empty list.
    ASSERT_EQ(host->messageBoxes().size(), 2u);
    EXPECT_EQ(host->messageBoxes()[0], u"Velmix error: STOP@LibClassDesc");
}

TEST_F(UtilityClassesTest, EveryClassIsItsTemplateOverItsOwnBlock) {
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        // Create returns a void* made from an Animatable*, so it must be cast back to exactly that
        // type before any other cast; going straight to a derived class could give a wrong
        // address.
        auto* object = static_cast<Host::Animatable*>(LibClassDesc(i)->Create(0));
        ASSERT_TRUE(object->IsRefTarget());
        auto* target = static_cast<Host::ReferenceTarget*>(object);
        Host::IParamBlock2* block = target->GetParamBlock(0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(target->GetParamBlock(5), block);
        EXPECT_EQ(target->GetParamBlockByID(7), block);
        EXPECT_EQ(target->GetReference(0), block);
        // The bitmap and fractal maps also hold their UV generators; the scatter watches its four maps.
        const Host::Class_ID id = Contract::UTILITY_CLASSES[i].id;
        EXPECT_EQ(target->NumRefs(), id == Contract::utilityClassId(u"VelmixBitmap") ||
                                             id == Contract::utilityClassId(u"VelmixFractal2D")
                                         ? 2
                                     : id == Contract::SCATTER_CLASS_ID ? 5
                                                                        : 1);
        EXPECT_EQ(target->SubAnimName(0), u"Pblock");
        EXPECT_EQ(target->ClassID(), Contract::UTILITY_CLASSES[i].id);
        // The renderer reaches the template's validity through its interface.
        Host::BaseInterface* templateInterface = target->GetInterface(Contract::TemplateInterface::ID);
        ASSERT_NE(templateInterface, nullptr);
        EXPECT_EQ(static_cast<Contract::TemplateInterface*>(templateInterface)->Validity(0), Host::FOREVER);
        Host::ReferenceTarget* clone = Host::CloneRefHierarchy(target);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->ClassID(), target->ClassID());
        // A clone with a block of its own can be changed or deleted without touching the
        // original's parameters.
        EXPECT_NE(clone->GetParamBlock(0), block);
        clone->DeleteMe();
        target->DeleteMe();
    }
}

TEST_F(UtilityClassesTest, MapsListTheirSlotsAndDeclareThreadSafety) {
    auto* multiMap = static_cast<MultiMapTex*>(static_cast<Host::Animatable*>(getMultiMapTexCd()->Create(0)));
    // As many slots as items; the default material-id mode numbers them from 1.
    ASSERT_EQ(multiMap->NumSubTexmaps(), 6);
    EXPECT_EQ(multiMap->GetSubTexmapSlotName(0), u"Color 1");
    // The name is formed from the index plus one, with no check against the six slots, so 99 gives
    // Color 100; SubTexmapOn likewise answers for 42.
    EXPECT_EQ(multiMap->GetSubTexmapSlotName(99), u"Color 100");
    EXPECT_EQ(multiMap->SubTexmapOn(42), 1);
    // The qualified name turns off virtual dispatch and calls the version ReferenceTarget has; the
    // browser filter check below uses the plain call.
    auto* threadSafe = static_cast<Host::TexmapThreadSafe*>(multiMap->Host::ReferenceTarget::GetInterface(Host::TexmapThreadSafe::ID));
    ASSERT_NE(threadSafe, nullptr);
    EXPECT_TRUE(threadSafe->IsThreadSafe(1));
    EXPECT_TRUE(threadSafe->IsThreadSafe(2));
    EXPECT_NE(multiMap->GetInterface(Host::ISubMtlMap_BrowserFilter::ID), nullptr);
    multiMap->DeleteMe();
    auto* ao = static_cast<AoTex*>(static_cast<Host::Animatable*>(getAoTexCd()->Create(0)));
    ASSERT_EQ(ao->NumSubTexmaps(), 3);
    EXPECT_EQ(ao->GetSubTexmapSlotName(2), u"AO Distance");
    ao->DeleteMe();
}

TEST_F(UtilityClassesTest, ObjectsSaveTheirTemplateChunkAndReopen) {
    auto* proxy = static_cast<Host::Object*>(static_cast<Host::Animatable*>(getProxyCd()->Create(0)));
    host->CreateObjectNode(proxy, u"P");
    auto* material = static_cast<Host::Mtl*>(static_cast<Host::Animatable*>(getMtlCd()->Create(0)));
    material->SetName(u"physical");
    host->GetINodeByName(u"P")->SetMtl(material);
    // Both descriptors are in the class directory before the file is read, since loading needs
    // them to recreate objects from stored class ids.
    Host::GetClassDirectory().AddClass(getProxyCd(), u"utilities");
    Host::GetClassDirectory().AddClass(getMtlCd(), u"utilities");
    const Host::MSTR path = Host::toHost((folder / "u.vxs").genericStr());
    ASSERT_TRUE(host->SaveToFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    // The node is looked up again by name after loading; the proxy and material pointers from
    // before are not used any more.
    Host::INode* node = host->GetINodeByName(u"P");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetMtl(), nullptr);
    EXPECT_EQ(node->GetMtl()->GetName(), u"physical");
    EXPECT_EQ(node->GetMtl()->ClassID(), Contract::PHYSICAL_MTL_CLASS_ID);
    // Clear the scene first, while the descriptors of its objects are still registered.
    host->resetScene();
    Host::GetClassDirectory().RemoveModule(u"utilities");
}

} // namespace
} // namespace Velmix
