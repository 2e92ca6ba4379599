// The copies a modifier stack works on: the stack asks its base object for a shallow copy of the
// channels its enabled modifiers change, works on that copy and leaves the base object as it was;
// an object that gives no copy is shown unmodified.

#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/testing/HostTesting.h"

#include <gtest/gtest.h>

namespace Velmix::Host {
namespace {

using namespace Testing;

/// A Thing that records the shallow copies asked of it; with refuse set it gives none.
class CopyCountingThing : public Thing {
public:
    Object* ShallowCopy(ChannelMask channels) override {
        asked.push_back(channels);
        return refuse ? nullptr : CopySharingReferencedTargets(this);
    }
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* copy = new Thing();
        copy->ReplaceReference(0, remap.CloneRef(pblock));
        BaseClone(this, copy, remap);
        return copy;
    }
    std::vector<ChannelMask> asked;
    bool refuse = false;
};

/// Writes its amount into the float parameter of the Thing it works on.
class SetFloatModifier : public Modifier {
public:
    explicit SetFloatModifier(ChannelMask changes) : changes(changes) {}
    Class_ID ClassID() override { return Class_ID(0x7e570020, 1); }
    ChannelMask ChannelsChanged() override { return changes; }
    void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
        if (auto* thing = dynamic_cast<Thing*>(os->obj)) {
            thing->pblock->SetValue(Thing::blockDesc().IndextoID(floatIndex()), 0, 9.f);
        }
    }
    ReferenceTarget* Clone(RemapDir&) override { return new SetFloatModifier(changes); }
    static int floatIndex() {
        for (int i = 0; i < Thing::blockDesc().Count(); ++i) {
            if (Thing::blockDesc().GetParamDef(Thing::blockDesc().IndextoID(i)).type == TYPE_FLOAT) {
                return i;
            }
        }
        return -1;
    }
    ChannelMask changes;
};

class ObjectCopyTest : public HostFixture {};

TEST_F(ObjectCopyTest, TheStackWorksOnAShallowCopyOfTheChannelsItsModifiersChange) {
    ASSERT_GE(SetFloatModifier::floatIndex(), 0);
    const ParamID id = Thing::blockDesc().IndextoID(SetFloatModifier::floatIndex());
    auto* base = new CopyCountingThing();
    base->pblock->SetValue(id, 0, 1.f);
    IDerivedObject* derived = CreateDerivedObject(base);
    INode* node = host->CreateObjectNode(derived, u"Node");
    derived->AddModifier(new SetFloatModifier(GEOM_CHANNEL));
    derived->AddModifier(new SetFloatModifier(TOPO_CHANNEL));
    auto* disabled = new SetFloatModifier(MTL_CHANNEL);
    disabled->SetAFlag(Modifier::A_MOD_DISABLED);
    derived->AddModifier(disabled);

    Object* shown = node->EvalWorldState(0).obj;
    ASSERT_EQ(base->asked.size(), 1u);
    EXPECT_EQ(base->asked[0], GEOM_CHANNEL | TOPO_CHANNEL);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown, base);
    ASSERT_NE(dynamic_cast<Thing*>(shown), nullptr);
    EXPECT_FLOAT_EQ(static_cast<Thing*>(shown)->pblock->GetFloat(id, 0), 9.f);
    EXPECT_FLOAT_EQ(base->pblock->GetFloat(id, 0), 1.f);

    // No copy: the base object shows as it is, unmodified.
    auto* refusing = new CopyCountingThing();
    refusing->refuse = true;
    refusing->pblock->SetValue(id, 0, 1.f);
    IDerivedObject* other = CreateDerivedObject(refusing);
    INode* otherNode = host->CreateObjectNode(other, u"Other");
    other->AddModifier(new SetFloatModifier(GEOM_CHANNEL));
    EXPECT_EQ(otherNode->EvalWorldState(0).obj, refusing);
    EXPECT_EQ(refusing->asked.size(), 1u);
    EXPECT_FLOAT_EQ(refusing->pblock->GetFloat(id, 0), 1.f);
}

} // namespace
} // namespace Velmix::Host
