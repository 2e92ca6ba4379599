#pragma once
// Fixtures of the layer's tests: a host application per test and three small classes (a scene
// object with a parameter block of every type, a material and a map), registered with the class
// directory while a test runs.

#include "base/io/TestDirectory.h"
#include "host/app/HostApplication.h"
#include "host/materials/MtlBase.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/objects/ParamBlock2.h"
#include "host/scene/SaveLoad.h"
#include "host/ui/GraphicsWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmix {
class Image;
}

namespace Velmix::Host::Testing {

/// Cells of 16 x 16 pixels whose mean display colour differs between two pictures of the same
/// size by more than tolerance (0 to 255) in a channel, listed in where; -1 when the sizes differ.
int differingCells(const Image& picture, const Image& reference, double tolerance, std::string& where);

constexpr Class_ID THING_CID(0x7e570001, 0x1);
constexpr Class_ID TEST_MTL_CID(0x7e570002, 0x1);
constexpr Class_ID TEST_TEX_CID(0x7e570003, 0x1);
constexpr int THING_BLOCK_VERSION = 7;

// Parameter ids of the test object's block: one per type.
enum ThingParam : ParamID {
    P_FLOAT = 1, P_INT, P_RGBA, P_POINT3, P_BOOL, P_ANGLE, P_PCNT, P_WORLD, P_STRING, P_FILENAME, P_TIME,
    P_RADIO, P_MTL, P_TEXMAP, P_NODE, P_REFTARG, P_INDEX, P_MATRIX, P_POINT4, P_FRGBA,
    P_FLOAT_TAB, P_INT_TAB, P_RGBA_TAB, P_POINT3_TAB, P_BOOL_TAB, P_WORLD_TAB, P_STRING_TAB, P_FILENAME_TAB,
    P_MTL_TAB, P_TEXMAP_TAB, P_NODE_TAB, P_REFTARG_TAB, P_INDEX_TAB, P_FRGBA_TAB,
    P_ANIMATED,
};

/// A material with a name only.
class TestMtl : public Mtl {
public:
    Class_ID ClassID() override { return TEST_MTL_CID; }
    void GetClassName(MSTR& name) override { name = u"TestMtl"; }
    ReferenceTarget* Clone(RemapDir& remap) override;
};

/// A map with a name only.
class TestTex : public Texmap {
public:
    Class_ID ClassID() override { return TEST_TEX_CID; }
    void GetClassName(MSTR& name) override { name = u"TestTex"; }
    ReferenceTarget* Clone(RemapDir& remap) override;
};

/// A geometry object whose reference 0 is a block with a parameter of every type. Its Load
/// registers a post-load callback that records what the block says then.
class Thing : public GeomObject {
public:
    Thing();
    Class_ID ClassID() override { return THING_CID; }
    void GetClassName(MSTR& name) override { name = u"Thing"; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle target) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Load(ILoad* iload) override;

    IParamBlock2* pblock = nullptr;
    /// Set by the post-load callback: the saved block version (-1: no information).
    int postLoadVersion = -2;
    /// A copy of the float parameter as the callback saw it.
    float postLoadFloat = 0.f;

    static ParamBlockDesc2& blockDesc();
};

/// The descriptors of the three classes.
ClassDesc2& thingDesc();
ClassDesc2& testMtlDesc();
ClassDesc2& testTexDesc();

/// A host for one test: quiet, no output, the test classes listed; a temporary folder.
class HostFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    /// A node of a new Thing under the root.
    INode* addThing(const MCHAR* name);

    std::unique_ptr<TestDirectory> directory;
    std::unique_ptr<HostApplication> host;
    FilePath folder;

private:
    /// The plug-in classes listed before the test; TearDown lists exactly these again.
    std::vector<ClassDirectory::Entry> m_classesBefore;
};

/// Lists exactly the plug-in classes of before (the layer's own classes stay as they are).
void restorePluginClasses(const std::vector<ClassDirectory::Entry>& before);

/// The host's views redrawn at time 0: the primitives their recording holds for node.
std::vector<ViewportPrimitive> redrawnPrimitivesOf(HostApplication& host, INode* node);
/// How many of the primitives are of the kind.
int countOfKind(const std::vector<ViewportPrimitive>& primitives, ViewportPrimitive::Kind kind);

/// Turns the view to look from eye at target, z up, width x height pixels with a vertical field
/// of view of fov radians (60 degrees unless given).
void lookAt(HostViewport& view, const Point3& eye, const Point3& target, int width, int height,
            float fov = 1.0471976f);

/// A node of desc's class made with the mouse the way a user drags one out: pressed at from,
/// moved to to and released there. Null with the reason in error when the class makes none.
INode* createByDragging(HostApplication& host, ClassDesc* desc, IPoint2 from, IPoint2 to, MSTR& error);

} // namespace Velmix::Host::Testing
