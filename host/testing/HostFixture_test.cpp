// The fixture lists exactly the plug-in classes it found, whatever a test registered or removed.

#include "host/testing/HostTesting.h"

namespace Velmix::Host {
namespace {

using namespace Testing;

struct Kept : Thing {};
struct Added : Thing {};
SimpleClassDesc<Kept> keptDesc(u"Kept", GEOMOBJECT_CLASS_ID, Class_ID(0x7e57f1, 1));
SimpleClassDesc<Added> addedDesc(u"Added", GEOMOBJECT_CLASS_ID, Class_ID(0x7e57f1, 2));

TEST(HostFixtureClasses, RestoringListsExactlyThePluginClassesOfBefore) {
    ClassDirectory& classes = GetClassDirectory();
    ASSERT_TRUE(classes.AddClass(&keptDesc, u"kept-module"));
    std::vector<ClassDirectory::Entry> before;
    for (int i = 0; i < classes.Count(); ++i) {
        before.push_back(classes.Get(i));
    }
    const int count = classes.Count();

    // A test registers a class under another module and removes one that was listed.
    ASSERT_TRUE(classes.AddClass(&addedDesc, u"other-module"));
    classes.RemoveModule(u"kept-module");
    restorePluginClasses(before);

    EXPECT_EQ(classes.Count(), count);
    EXPECT_EQ(classes.FindClass(GEOMOBJECT_CLASS_ID, Class_ID(0x7e57f1, 2)), nullptr);
    EXPECT_EQ(classes.FindClass(GEOMOBJECT_CLASS_ID, Class_ID(0x7e57f1, 1)), &keptDesc);
    EXPECT_EQ(classes.ModuleOf(GEOMOBJECT_CLASS_ID, Class_ID(0x7e57f1, 1)), MSTR(u"kept-module"));
    EXPECT_TRUE(classes.RemoveClass(&keptDesc));
    EXPECT_FALSE(classes.RemoveClass(&keptDesc));
}

} // namespace
} // namespace Velmix::Host
