// The render-element framework and catalogue without a render: the class lists, an element's
// state in its block, what each element tells the core, and the elements' own maps at single
// shading points.

#include "core/api/RenderElementData.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/ui/Dialogs.h"
#include "host/scene/SaveLoad.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/MaxInstanceData.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/testing/CorePoint.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;
using Data = RenderElementData;
using Colour = std::array<float, 3>;

// Tests the render elements inside the process, without rendering. Elements are made through their
// class descriptors, their parameter block rows are set by number, and describe then has each
// element fill in the record that the core would receive. Where that record carries a map, the map
// is evaluated at shading points put together by hand. The fixture's render parameters feed each
// description, so a test changes them before describing, and the fixture keeps the elements it
// made and deletes them before the base fixture is taken down.
class RenderElementsTest : public RendererFixture {
public:
    /// A new element of catalogue row index.
    VelmixRenderElement* make(int index) {
        auto* element = asVelmixRenderElement(
            static_cast<Host::ReferenceTarget*>(static_cast<Host::Animatable*>(renderElementClassDesc(index)->Create(0))));
        // The element is recorded before it is returned, so TearDown deletes it even when the test
        // stops early at a failed assertion.
        made.push_back(element);
        return element;
    }
    /// The element's description after the render job's common part: its own fields.
    Data describe(VelmixRenderElement& element) {
        Data data;
        // The type name is filled in first because an element may replace it or clear it in
        // getAdditionalSettings. Alpha leaves the lower-case name alone, a mask turns it into
        // "Texmap", and an element that wants no core element empties it.
        data.typeName = element.classDesc()->coreTypeName().toLower();
        element.getAdditionalSettings(params, data);
        return data;
    }
    void TearDown() override {
        // The elements go before the base class takes down its own set-up. They are host objects
        // and are deleted through DeleteThis, not with delete.
        for (VelmixRenderElement* element : made) {
            element->DeleteThis();
        }
        RendererFixture::TearDown();
    }

    RenderParams params;
    std::vector<VelmixRenderElement*> made;
};

// Row indices of the catalogue.
enum : int {
    // The values are positions in the list behind renderElementClassDesc and must follow its
    // order; the class list test confirms some of them, such as 8 for the mask and 17 for the
    // depth. The numbers jump where no test needs a name for the class.
    DIRECT = 0,
    INDIRECT = 1,
    REFLECT = 2,
    EMISSION = 5,
    WIRE_COLOR = 6,
    ID = 7,
    MASK = 8,
    ALPHA = 9,
    COMPONENTS = 10,
    TEXMAP = 12,
    NORMALS_GEOMETRY = 14,
    ZDEPTH = 17,
    UVW = 18,
    SOURCE_COLOR = 19,
    RAW_COMPONENT = 21,
    VOLUMETRICS = 22,
    BEAUTY = 25,
    FOCUS = 26,
    VELOCITY = 27,
};

TEST_F(RenderElementsTest, TheClassListsHoldEveryClassInOrderAndRefuseOtherIndices) {
    const struct {
        int index;
        const char* name;
        const char* coreType;
    } rows[] = {{0, "VxESSENTIAL_Direct", "components"}, {8, "VxMasking_Mask", "texmap"},
                {10, "VxShading_Components", "Components"}, {17, "VxGeometry_ZDepth", "zdepth"},
                {25, "VxShading_Beauty", "VirtualBeauty"}, {29, "VxGeometry_NormalsDiscrepancy", "NormalsDiscrepancy"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* desc = static_cast<RenderElementClassDescBase*>(renderElementClassDesc(row.index));
        EXPECT_EQ(Host::fromHost(desc->ClassName()), row.name);
        EXPECT_EQ(Host::fromHost(desc->InternalName()), row.name);
        EXPECT_EQ(Host::fromHost(desc->Category()), "Velmix");
        EXPECT_EQ(desc->SuperClassID(), RENDER_ELEMENT_SUPERCLASS);
        EXPECT_EQ(desc->coreTypeName(), String(row.coreType));
    }
    // Every pair of ids is unique.
    for (int i = 0; i < 30; ++i) {
        for (int j = i + 1; j < 30; ++j) {
            EXPECT_NE(renderElementClassDesc(i)->ClassID(), renderElementClassDesc(j)->ClassID()) << i << " " << j;
        }
    }
    EXPECT_EQ(bakeElementClassCount(), 9);
    // The valid indices are 0 to 29, and 0 to 8 for the bake list; the first index past the end
    // and a negative one must throw.
    EXPECT_ANY_THROW(renderElementClassDesc(30));
    EXPECT_ANY_THROW(renderElementClassDesc(-1));
    EXPECT_ANY_THROW(bakeElementClassDesc(9));
}

TEST_F(RenderElementsTest, EveryRowsControlIsInItsClasssOwnRolloutTemplate) {
    // A row bound to a control its rollout's template lacks shows nothing, and two classes with
    // one template id show one class's controls for the other's rows.
    std::set<int> templates;
    // Counted so that the test cannot pass merely because classes lost their rollout and took the
    // other branch.
    int withRollout = 0;
    for (int i = 0; i < 30; ++i) {
        auto* desc = static_cast<RenderElementClassDescBase*>(renderElementClassDesc(i));
        SCOPED_TRACE(Host::fromHost(desc->ClassName()).toUtf8());
        ASSERT_EQ(desc->NumParamBlockDescs(), 1);
        const Host::ParamBlockDesc2& block = *desc->GetParamBlockDesc(0);
        // The set is new for each class and stays empty for one without a rollout, where a row
        // bound to any control therefore fails below.
        std::set<int> controls;
        // A block has one rollout or none, and its flags must say the same.
        if (block.NumRollouts() == 1) {
            ++withRollout;
            EXPECT_EQ(block.flags, ElementBlock::FLAGS_WITH_ROLLOUT);
            const int id = block.GetRollout(0).dialogTemplate;
            // insert reports false in second when the id is already there, which is how a template
            // shared by two classes is found.
            EXPECT_TRUE(templates.insert(id).second) << "template " << id << " of two classes";
            const Host::DialogTemplate* found = Host::FindDialogTemplate(desc->HInstance(), id);
            // Has to be an ASSERT, as the template is used right after it.
            ASSERT_NE(found, nullptr) << "template " << id;
            EXPECT_EQ(found->title, block.GetRollout(0).title);
            for (const Host::DialogControl& control : found->controls) {
                controls.insert(control.id);
            }
        } else {
            EXPECT_EQ(block.NumRollouts(), 0);
            EXPECT_EQ(block.flags, ElementBlock::FLAGS);
        }
        for (int r = 0; r < block.Count(); ++r) {
            const Host::ParamDef& row = block.GetParamDefByIndex(r);
            for (int id : row.ctrlIds) {
                // A control id of -1 means that the row is bound to no control; any other id must
                // be in the template gathered above.
                EXPECT_TRUE(id == -1 || controls.count(id) != 0)
                    << "row " << Host::fromHost(row.int_name).toUtf8() << " control " << id;
            }
        }
    }
    EXPECT_EQ(withRollout, 12);
}

TEST_F(RenderElementsTest, AnElementKeepsItsStateInItsBlockAndSavesItsNameAsTheEffectsName) {
    VelmixRenderElement* element = make(20);
    // A new element is named after its class until it is given another name.
    EXPECT_EQ(Host::fromHost(element->ElementName()), "VxShading_Albedo");
    EXPECT_TRUE(element->IsEnabled());
    EXPECT_TRUE(element->IsFilterEnabled());
    EXPECT_TRUE(element->ShadowsApplied());
    EXPECT_FALSE(element->AtmosphereApplied());
    EXPECT_EQ(element->NumRefs(), 1);
    EXPECT_EQ(element->GetParamBlock(0), element->GetReference(0));
    EXPECT_EQ(Host::fromHost(element->SubAnimName(0)), "Pblock");
    // Asked for its own interface id, the element must return its own address, as callers turn the
    // untyped pointer straight back into an element.
    EXPECT_EQ(element->GetInterface(Host::ULONG(ELEMENT_INTERFACE)), static_cast<void*>(element));

    element->SetEnabled(0);
    element->SetFilterEnabled(0);
    element->SetElementName(u"Walls");
    // The setters are checked in the block itself and not through the matching getters, since the
    // block is what holds the state.
    EXPECT_EQ(element->paramBlock()->GetInt(ELEMENT_ENABLED), 0);
    EXPECT_EQ(element->paramBlock()->GetInt(ELEMENT_FILTER), 0);
    EXPECT_EQ(Host::fromHost(element->paramBlock()->GetStr(ELEMENT_NAME)), "Walls");

    Host::Detail::ChunkWriter writer;
    ASSERT_EQ(element->Save(&writer), Host::IO_OK);
    // The effect's name is looked at only after Save, because it is Save that is expected to bring
    // it in line with the element's name.
    EXPECT_EQ(Host::fromHost(element->FxName()), "Walls");

    // A clone has its own block with the same values.
    Host::RemapDir remap;
    auto* copy = asVelmixRenderElement(element->Clone(remap));
    // The check comes before the copy is recorded, so TearDown never meets a null pointer.
    ASSERT_NE(copy, nullptr);
    made.push_back(copy);
    EXPECT_NE(copy->paramBlock(), element->paramBlock());
    EXPECT_EQ(Host::fromHost(copy->ElementName()), "Walls");
    // The original was switched off above, so an enabled copy would mean that the clone took the
    // defaults and not the values.
    EXPECT_FALSE(copy->IsEnabled());
}

/// Exactly the listed component switches are on.
void onlyComponents(const Data& d, std::vector<int> on) {
    // Runs over all switches and not only the listed ones, so a switch that is on by mistake fails
    // as well as one that is missing.
    for (int i = 0; i < Data::COMPONENT_SWITCH_COUNT; ++i) {
        EXPECT_EQ(d.components[i], std::find(on.begin(), on.end(), i) != on.end()) << "switch " << i;
    }
}

TEST_F(RenderElementsTest, EachElementTellsTheCoreItsOwnFields) {
    struct Case {
        int index;
        // Values are given as floats for all rows and are turned into the row's own type when they
        // are set.
        std::vector<std::pair<Host::ParamID, float>> rows;
        void (*expect)(const Data&);
    };
    // Rows that a case does not set keep their defaults. In the two COMPONENTS cases the component
    // rows are 610 to 620: the first case turns off all but 618 and is left with emission, the
    // second all but 613 and is left with direct translucency. That shows both that the switches
    // start on and that each reaches the right field.
    const Case cases[] = {
        {DIRECT, {}, [](const Data& d) { onlyComponents(d, {Data::DIRECT_DIFFUSE}); }},
        {INDIRECT, {}, [](const Data& d) { onlyComponents(d, {Data::INDIRECT_DIFFUSE}); }},
        {REFLECT, {}, [](const Data& d) { onlyComponents(d, {Data::DIRECT_REFLECT, Data::INDIRECT_REFLECT}); }},
        {EMISSION, {}, [](const Data& d) { onlyComponents(d, {Data::EMISSION}); }},
        {VOLUMETRICS, {}, [](const Data& d) { onlyComponents(d, {Data::VOLUMETRIC_DIRECT, Data::VOLUMETRIC_INDIRECT}); }},
        // Only "addEmission" left on: exactly one switch.
        {COMPONENTS,
         {{610, 0}, {611, 0}, {612, 0}, {613, 0}, {614, 0}, {615, 0}, {616, 0}, {617, 0}, {619, 0}, {620, 0}},
         [](const Data& d) { onlyComponents(d, {Data::EMISSION}); }},
        {COMPONENTS,
         {{610, 0}, {611, 0}, {612, 0}, {614, 0}, {615, 0}, {616, 0}, {617, 0}, {618, 0}, {619, 0}, {620, 0}},
         [](const Data& d) { onlyComponents(d, {Data::DIRECT_TRANSLUCENCY}); }},
        {ID, {}, [](const Data& d) { EXPECT_EQ(d.idMode, 2); }},
        {ID, {{600, 3}}, [](const Data& d) { EXPECT_EQ(d.idMode, 3); }},
        {UVW, {{202, 7}}, [](const Data& d) { EXPECT_EQ(d.mapChannel, 7); }},
        {NORMALS_GEOMETRY, {}, [](const Data& d) { EXPECT_FALSE(d.shadingNormals); }},
        {SOURCE_COLOR, {{605, 4}}, [](const Data& d) { EXPECT_EQ(d.sourceComponent, 4); }},
        {RAW_COMPONENT, {{607, 2}}, [](const Data& d) { EXPECT_EQ(d.rawComponent, 2); }},
        {BEAUTY, {}, [](const Data& d) { EXPECT_EQ(d.virtualBlend, 0.f); }},
        {BEAUTY, {{700, 0.75f}}, [](const Data& d) { EXPECT_EQ(d.virtualBlend, 0.75f); }},
        {FOCUS, {}, [](const Data& d) { EXPECT_FLOAT_EQ(d.focusScale, 0.3f); }},
        {ZDEPTH, {{200, 5}, {201, 50}, {199, 0}, {1204, 1}, {1203, 900}},
         [](const Data& d) {
             // The values differ from each other and, for the far end, from the default of 100, so
             // a row written into the wrong field is noticed.
             EXPECT_EQ(d.depthMin, 5.f);
             EXPECT_EQ(d.depthMax, 50.f);
             EXPECT_FALSE(d.depthClamp);
             EXPECT_TRUE(d.useMissDepth);
             EXPECT_EQ(d.missDepth, 900.f);
         }},
        // Without a view node the camera's range is not asked for.
        {ZDEPTH, {{198, 1}}, [](const Data& d) { EXPECT_EQ(d.depthMax, 100.f); }},
        {ALPHA, {}, [](const Data& d) { EXPECT_EQ(d.typeName, String("alpha")); }},
        // A texmap element without a map makes no core element.
        {TEXMAP, {}, [](const Data& d) { EXPECT_TRUE(d.typeName.isEmpty()); }},
        {MASK, {},
         [](const Data& d) {
             EXPECT_EQ(d.typeName, String("Texmap"));
             EXPECT_TRUE(d.missUsesColor);
             // The fourth component counts too: where nothing is hit, the mask gives zero in all
             // four.
             for (int c = 0; c < 4; ++c) {
                 EXPECT_EQ(d.otherColor[c], 0.f);
             }
             // A mask has a map of its own even with no row set, unlike the texmap element, which
             // depends on one being assigned.
             ASSERT_TRUE(d.map);
             EXPECT_EQ(d.map->getName(), String("MaskTexmap"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        VelmixRenderElement* element = make(c.index);
        for (const auto& [id, value] : c.rows) {
            const int type = element->paramBlock()->GetParamDef(id).type;
            // SetValue must be called with the type of the row: 0.75 for the blend row goes in as
            // a float, while 7 for the map channel is converted and goes in as an int.
            if (type == Host::TYPE_FLOAT || type == Host::TYPE_WORLD) {
                element->paramBlock()->SetValue(id, 0, value);
            } else {
                element->paramBlock()->SetValue(id, 0, int(value));
            }
        }
        c.expect(describe(*element));
    }
}

TEST_F(RenderElementsTest, TheDepthRangeComesFromTheCameraWhenAsked) {
    Host::INode* cameraNode = addCamera(*host, u"Cam", Host::Point3(0, -10, 0), Host::Point3(0, 0, 0));
    auto* camera = static_cast<Host::GenCamera*>(cameraNode->GetObjectRef());
    // The second argument picks the end of the range, 0 for near and 1 for far.
    camera->SetEnvRange(0, 0, 10.f);
    camera->SetEnvRange(0, 1, 500.f);
    VelmixRenderElement* element = make(ZDEPTH);
    params.viewNode = cameraNode;
    // The camera is already the view node here, but row 198 is off, so the element's own far value
    // of 100 still counts.
    EXPECT_EQ(describe(*element).depthMax, 100.f);
    element->paramBlock()->SetValue(198, 0, 1);
    const Data data = describe(*element);
    EXPECT_EQ(data.depthMin, 10.f);
    EXPECT_EQ(data.depthMax, 500.f);
    // A view whose object is no camera keeps the rows.
    params.viewNode = addBox(*host, u"Box", 1.f, Host::Point3(0, 0, 0));
    EXPECT_EQ(describe(*element).depthMax, 100.f);
}

TEST_F(RenderElementsTest, AVelocityElementWithMotionBlurMakesNoCoreElement) {
    VelmixRenderElement* element = make(VELOCITY);
    const std::string warning = "Velocity render element cannot be combined with motion blur effect.";
    params.velocityWithoutBlur = false;
    EXPECT_TRUE(describe(*element).typeName.isEmpty());
    // The log count runs on through the test, so the second count of 1 further down means that the
    // interactive description added no warning.
    EXPECT_EQ(logged(warning), 1);
    params.interactive = true;
    EXPECT_TRUE(describe(*element).typeName.isEmpty());
    EXPECT_EQ(logged(warning), 1);
    params.interactive = false;
    // With the blur conflict gone, the same element gives a core element again; nothing is
    // remembered from the refused descriptions.
    params.velocityWithoutBlur = true;
    element->paramBlock()->SetValue(70, 0, 2.f);
    element->paramBlock()->SetValue(71, 0, 0.5f);
    element->paramBlock()->SetValue(72, 0, 0);
    const Data data = describe(*element);
    EXPECT_EQ(data.typeName, String("velocity"));
    EXPECT_EQ(data.velocityScale, 2.f);
    EXPECT_EQ(data.velocityOffset, 0.5f);
    EXPECT_FALSE(data.velocityScreenSpace);
}

TEST_F(RenderElementsTest, TheMaskAndWireColourMapsAnswerAtShadingPoints) {
    Host::INode* listed = addBox(*host, u"Listed", 1.f, Host::Point3(0, 0, 0));
    Host::INode* other = addBox(*host, u"Other", 1.f, Host::Point3(3, 0, 0));
    // The two instances differ in object id (3 and 4), in wire colour and in node, so each
    // selector in the cases below can tell them apart.
    MaxInstanceData objectThree(listed, 3, Float4(0.25f, 0.5f, 0.75f, 0.f), -1, listed, {});
    MaxInstanceData objectFour(other, 4, Float4(1.f, 0.f, 0.f, 0.f), -1, other, {});
    // Builds a point by hand with what the maps look at: the kind of hit, the instance's data and
    // the node. The node's address is passed as a 64-bit number, by way of uintptr_t.
    const auto at = [&](const Abstract::Map& map, MaxInstanceData& data, Host::INode* node, int hitKind) {
        CorePoint point;
        point.hitKind = hitKind;
        point.instanceData = &data;
        point.instanceValue = std::uint64_t(reinterpret_cast<std::uintptr_t>(node));
        float alpha = 0.f;
        const Rgb c = map.evalColor(point, nullptr, alpha);
        // The alpha is 1 for each answer, also where nothing was hit and the colour is black.
        EXPECT_EQ(alpha, 1.f);
        return Colour{c.r(), c.g(), c.b()};
    };
    constexpr int SURFACE = IShadeContext::HIT_KIND_SURFACE;
    constexpr int NONE = IShadeContext::HIT_KIND_NONE;

    const Data wire = describe(*make(WIRE_COLOR));
    ASSERT_TRUE(wire.map);
    EXPECT_EQ(at(*wire.map, objectThree, listed, SURFACE), (Colour{0.25f, 0.5f, 0.75f}));
    // The point still carries the instance's data, so it is the kind of hit that makes the answer
    // black.
    EXPECT_EQ(at(*wire.map, objectThree, listed, NONE), (Colour{0.f, 0.f, 0.f}));
    CorePoint point;
    float alpha = 0.f;
    // The wire colour map answers colour requests only; asking it for a single value or a bump
    // must throw rather than give a made-up result.
    EXPECT_ANY_THROW(wire.map->evalMono(point, nullptr, alpha));
    EXPECT_ANY_THROW(wire.map->evalBump(point, nullptr));

    struct Case {
        const char* what;
        // Rows 205 and 204 switch on and set the object id, 209 switches on the node list of row
        // 208, 232 at 0 turns that list into an exclusion, and 228 at 1 asks for both selectors to
        // match. With id 4 and the listed node, object three passes only the list and object four
        // only the id, so both give 0.
        std::vector<std::pair<Host::ParamID, int>> rows;
        /// Node list entries of row 208.
        std::vector<Host::INode*> nodes;
        float onThree;
        float onFour;
    } cases[] = {
        {"every switch off", {}, {}, 0.f, 0.f},
        {"object id 3", {{205, 1}, {204, 3}}, {}, 1.f, 0.f},
        {"an empty node list", {{209, 1}}, {}, 0.f, 0.f},
        {"an included node", {{209, 1}}, {listed}, 1.f, 0.f},
        {"an excluded node", {{209, 1}, {232, 0}}, {listed}, 0.f, 1.f},
        {"object 4 or the listed node", {{205, 1}, {204, 4}, {209, 1}}, {listed}, 1.f, 1.f},
        {"object 4 and the listed node", {{228, 1}, {205, 1}, {204, 4}, {209, 1}}, {listed}, 0.f, 0.f},
        {"object 3 and the listed node", {{228, 1}, {205, 1}, {204, 3}, {209, 1}}, {listed}, 1.f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VelmixRenderElement* element = make(MASK);
        for (const auto& [id, value] : c.rows) {
            element->paramBlock()->SetValue(id, 0, value);
        }
        for (Host::INode* node : c.nodes) {
            element->paramBlock()->Append(208, 1, &node);
        }
        // Described after the rows and the node list are set, so the map answers for the finished
        // set-up of the case.
        const Data data = describe(*element);
        const float three = c.onThree, four = c.onFour;
        EXPECT_EQ(at(*data.map, objectThree, listed, SURFACE), (Colour{three, three, three}));
        EXPECT_EQ(at(*data.map, objectFour, other, SURFACE), (Colour{four, four, four}));
        // A miss is black whatever the mask selects, even in the cases where this same instance
        // gives 1 on a surface.
        EXPECT_EQ(at(*data.map, objectThree, listed, NONE), (Colour{0.f, 0.f, 0.f}));
    }
    // The node lists repaint the rollout when they change.
    VelmixRenderElement* withLists = make(MASK);
    Host::ParamBlockDesc2* desc = withLists->paramBlock()->GetDesc();
    const int repaints = desc->InvalidateUICount();
    withLists->paramBlock()->Append(540, 1, &other);
    const int afterList = desc->InvalidateUICount();
    // Compared with "greater" and not with an exact number, so it stays open how many repaints one
    // change causes.
    EXPECT_GT(afterList, repaints);
    // Changing the include switch of a list must repaint as well, not only a change to its
    // entries.
    withLists->paramBlock()->SetValue(560, 0, 0);
    EXPECT_GT(desc->InvalidateUICount(), afterList);

    // RGB mode with only the green channel set up.
    VelmixRenderElement* rgb = make(MASK);
    // Row 203 at 1 selects RGB mode, 511 switches on the green channel's object id and 501 sets it
    // to 4. Object four must then be pure green: the red and blue channels have no selector and
    // stay at 0.
    rgb->paramBlock()->SetValue(203, 0, 1);
    rgb->paramBlock()->SetValue(511, 0, 1);
    rgb->paramBlock()->SetValue(501, 0, 4);
    const Data data = describe(*rgb);
    EXPECT_EQ(at(*data.map, objectFour, other, SURFACE), (Colour{0.f, 1.f, 0.f}));
    EXPECT_EQ(at(*data.map, objectThree, listed, SURFACE), (Colour{0.f, 0.f, 0.f}));
}

} // namespace
} // namespace Velmix
