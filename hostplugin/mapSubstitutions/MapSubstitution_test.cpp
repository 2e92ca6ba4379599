// The substitution pass over private copies of host map trees: the user's tree is untouched, maps
// are replaced at any depth and once per map, the hold records nothing, and the map bridge
// evaluates the result (or the user's tree when the copy cannot be made whole).

#include "base/io/FilePath.h"
#include "host/materials/ProceduralMaps.h"
#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "host/objects/SuspendAll.h"
#include "hostplugin/mapSubstitutions/FalloffSubstituteTex.h"
#include "hostplugin/mapSubstitutions/MapSubstitution.h"
#include "hostplugin/mapSubstitutions/ParticleAgeSubstituteTex.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/MapParams.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace Velmix {
namespace {

/// The utilities plug-in's normal map under its class name: its parameter ids.
using NormalTex = Contract::NormalTexParams;

/// A host map that cannot be cloned.
class Uncloneable : public Host::Texmap {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e571003, 3); }
};

/// Every object of the tree under target with its class, dependents, parameters (values and
/// keys) and references, each object once.
void describe(Host::ReferenceTarget* target, std::ostringstream& out, std::set<Host::ReferenceTarget*>& seen) {
    if (!target) {
        out << "null\n";
        return;
    }
    out << target << " " << target->ClassID().PartA() << "/" << target->ClassID().PartB() << " dependents "
        << target->Dependents().size();
    if (!seen.insert(target).second) {
        out << " (again)\n";
        return;
    }
    out << "\n";
    if (target->SuperClassID() == Host::PARAMETER_BLOCK2_CLASS_ID) {
        auto* block = static_cast<Host::IParamBlock2*>(target);
        for (int i = 0; i < block->NumParams(); ++i) {
            const Host::ParamDef& def = block->GetDesc()->GetParamDefByIndex(i);
            out << "  param " << def.ID << " float " << block->GetFloat(def.ID, 480) << " int "
                << block->GetInt(def.ID, 480) << " colour " << block->GetColor(def.ID, 480).r << ","
                << block->GetColor(def.ID, 480).g << "," << block->GetColor(def.ID, 480).b << " keys";
            for (Host::TimeValue t : block->KeyTimes(def.ID)) {
                out << " " << t;
            }
            out << "\n";
        }
    }
    for (int i = 0; i < target->NumRefs(); ++i) {
        out << "ref " << i << ": ";
        describe(target->GetReference(i), out, seen);
    }
}

std::string describe(Host::ReferenceTarget* target) {
    std::ostringstream out;
    std::set<Host::ReferenceTarget*> seen;
    describe(target, out, seen);
    return out.str();
}

class MapSubstitutionTest : public Testing::RendererFixture {
public:
    Host::Texmap* substitutedCopy(Host::Texmap* tree, SubstitutionCache& cache) {
        auto* copy = static_cast<Host::Texmap*>(Host::CloneRefHierarchyComplete(tree));
        EXPECT_NE(copy, nullptr);
        return substituteMaps(copy, cache);
    }
    void loadUtilities() {
        Host::MSTR error;
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
    }
};

TEST_F(MapSubstitutionTest, ReplacesSharedAndNestedMapsInTheCopyAndLeavesTheUsersTreeAsItWas) {
    // A Mix whose two slots hold one Falloff, whose map 1 is a Particle Age; the Falloff animated.
    auto* user = new Host::MixTex();
    auto* falloff = new Host::FalloffTex();
    auto* aged = new Host::ParticleAgeTex();
    falloff->SetSubTexmap(0, aged);
    Host::SetAnimateMode(true);
    falloff->GetParamBlock(0)->SetValue(Host::FalloffTex::COLOR2, 960, Host::Color(0.2f, 0.4f, 0.6f));
    Host::SetAnimateMode(false);
    user->SetSubTexmap(0, falloff);
    user->SetSubTexmap(1, falloff);
    user->SetSubTexmap(2, new Host::NoiseTex());
    const std::string before = describe(user);

    SubstitutionCache cache;
    Host::Texmap* root = substitutedCopy(user, cache);
    EXPECT_EQ(describe(user), before);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, user);
    EXPECT_EQ(root->ClassID(), Host::MIX_TEXMAP_CID);
    // The one Falloff became one stand-in in both slots, and its Particle Age another below it.
    Host::Texmap* first = root->GetSubTexmap(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ClassID(), FalloffSubstituteTex::CLASS_ID);
    EXPECT_EQ(root->GetSubTexmap(1), first);
    ASSERT_NE(first->GetSubTexmap(0), nullptr);
    EXPECT_EQ(first->GetSubTexmap(0)->ClassID(), ParticleAgeSubstituteTex::CLASS_ID);
    EXPECT_EQ(root->GetSubTexmap(2)->ClassID(), Host::NOISE_TEXMAP_CID);
    EXPECT_NE(root->GetSubTexmap(2), user->GetSubTexmap(2));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(first->GetParamBlock(0)->KeyTimes(FalloffSubstituteTex::COLOR2), (std::vector<Host::TimeValue>{0, 960}));
    // The replaced copies are gone with their last slot.
    for (const auto& [original, replacement] : cache) {
        EXPECT_FALSE(Host::IsLiveTarget(original));
        EXPECT_TRUE(Host::IsLiveTarget(replacement));
    }
    // Releasing the copy leaves the user's tree as it was.
    root->MaybeAutoDelete();
    EXPECT_EQ(describe(user), before);
    user->MaybeAutoDelete();
}

TEST_F(MapSubstitutionTest, ARootIsReplacedAndReleasedAndATreeWithoutSuchMapsComesBackUnchanged) {
    auto* falloff = new Host::FalloffTex();
    auto* copy = static_cast<Host::Texmap*>(Host::CloneRefHierarchy(falloff));
    SubstitutionCache cache;
    Host::Texmap* root = substituteMaps(copy, cache);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ClassID(), FalloffSubstituteTex::CLASS_ID);
    EXPECT_FALSE(Host::IsLiveTarget(copy));
    root->MaybeAutoDelete();
    falloff->MaybeAutoDelete();

    auto* plain = new Host::MixTex();
    plain->SetSubTexmap(0, new Host::CheckerTex());
    const std::string before = describe(plain);
    SubstitutionCache none;
    EXPECT_EQ(substituteMaps(plain, none), plain);
    EXPECT_EQ(describe(plain), before);
    EXPECT_TRUE(none.empty());
    plain->MaybeAutoDelete();
    EXPECT_EQ(substituteMaps(nullptr, none), nullptr);
}

TEST_F(MapSubstitutionTest, NormalBumpBecomesTheUtilitiesNormalMapOnlyWhenThatPlugInIsLoaded) {
    auto* bump = new Host::NormalBumpTex();
    Host::IParamBlock2* b = bump->GetParamBlock(0);
    auto* normal = new Host::CheckerTex();
    auto* extra = new Host::NoiseTex();
    bump->SetSubTexmap(0, normal);
    bump->SetSubTexmap(1, extra);
    b->SetValue(Host::NormalBumpTex::MULTIPLIER, 0, 0.7f);
    b->SetValue(Host::NormalBumpTex::BUMP_MULTIPLIER, 0, 0.3f);
    b->SetValue(Host::NormalBumpTex::NORMAL_ON, 0, 0);
    b->SetValue(Host::NormalBumpTex::BUMP_ON, 0, 1);
    b->SetValue(Host::NormalBumpTex::FLIP_GREEN, 0, 1);
    b->SetValue(Host::NormalBumpTex::SWAP_RED_GREEN, 0, 1);

    // Without the utilities plug-in the Normal Bump stays.
    SubstitutionCache cache;
    Host::Texmap* kept = substitutedCopy(bump, cache);
    EXPECT_EQ(kept->ClassID(), Host::NORMALBUMP_TEXMAP_CID);
    EXPECT_TRUE(cache.empty());
    kept->MaybeAutoDelete();

    loadUtilities();
    Host::Texmap* root = substitutedCopy(bump, cache);
    ASSERT_EQ(root->ClassID(), Contract::utilityClassId(u"VelmixNormal"));
    Host::IParamBlock2* n = root->GetParamBlock(0);
    // The normal map was switched off: the replacement has none, but the additional bump.
    EXPECT_EQ(root->GetSubTexmap(0), nullptr);
    ASSERT_NE(root->GetSubTexmap(1), nullptr);
    EXPECT_EQ(root->GetSubTexmap(1)->ClassID(), Host::NOISE_TEXMAP_CID);
    EXPECT_FLOAT_EQ(n->GetFloat(NormalTex::MULTIPLIER), 0.7f);
    EXPECT_FLOAT_EQ(n->GetFloat(NormalTex::ADDITIONAL_BUMP_STRENGTH), 0.3f);
    EXPECT_EQ(n->GetInt(NormalTex::ADDITIONAL_BUMP_ON), 1);
    EXPECT_EQ(n->GetInt(NormalTex::FLIP_RED), 0);
    EXPECT_EQ(n->GetInt(NormalTex::FLIP_GREEN), 1);
    EXPECT_EQ(n->GetInt(NormalTex::SWAP_RED_GREEN), 1);
    root->MaybeAutoDelete();

    // Switched on, the normal map comes along.
    b->SetValue(Host::NormalBumpTex::NORMAL_ON, 0, 1);
    SubstitutionCache again;
    root = substitutedCopy(bump, again);
    ASSERT_NE(root->GetSubTexmap(0), nullptr);
    EXPECT_EQ(root->GetSubTexmap(0)->ClassID(), Host::CHECKER_TEXMAP_CID);
    EXPECT_NE(root->GetSubTexmap(0), normal);
    root->MaybeAutoDelete();
    bump->MaybeAutoDelete();
}

TEST_F(MapSubstitutionTest, ThePassRecordsNoUndoAndLeavesASuspensionAsItFoundIt) {
    auto* user = new Host::MixTex();
    user->SetSubTexmap(0, new Host::FalloffTex());
    Host::Texmap* copy = static_cast<Host::Texmap*>(Host::CloneRefHierarchy(user));
    Host::theHold.Begin();
    SubstitutionCache cache;
    EXPECT_EQ(substituteMaps(copy, cache), copy);
    EXPECT_FALSE(Host::theHold.IsSuspended());
    // Undoing the open record would have put the copied Falloff back.
    Host::theHold.Cancel();
    EXPECT_EQ(copy->GetSubTexmap(0)->ClassID(), FalloffSubstituteTex::CLASS_ID);
    {
        Host::SuspendAll suspended(true);
        copy->SetSubTexmap(1, new Host::FalloffTex());
        substituteMaps(copy, cache);
        EXPECT_TRUE(Host::theHold.IsSuspended());
        EXPECT_EQ(copy->GetSubTexmap(1)->ClassID(), FalloffSubstituteTex::CLASS_ID);
    }
    EXPECT_FALSE(Host::theHold.IsSuspended());
    copy->MaybeAutoDelete();
    user->MaybeAutoDelete();
}

TEST_F(MapSubstitutionTest, TheMapBridgeEvaluatesTheSubstitutedCopyOrTheUsersTreeWhenItCannotCopyIt) {
    RenderParams params;
    params.cloneMaps = true;
    auto* user = new Host::MixTex();
    user->SetSubTexmap(0, new Host::FalloffTex());
    const std::string before = describe(user);
    {
        MaxMap map(params, nullptr, user, 0);
        EXPECT_TRUE(map.ownsTexmap());
        ASSERT_NE(map.texmap(), user);
        EXPECT_EQ(map.texmap()->GetSubTexmap(0)->ClassID(), FalloffSubstituteTex::CLASS_ID);
        EXPECT_EQ(describe(user), before);
    }
    EXPECT_EQ(describe(user), before);
    // A part that cannot be cloned: the user's tree itself is evaluated, and nothing is left over.
    auto* odd = new Uncloneable();
    user->SetSubTexmap(1, odd);
    {
        MaxMap map(params, nullptr, user, 0);
        EXPECT_FALSE(map.ownsTexmap());
        EXPECT_EQ(map.texmap(), user);
        EXPECT_EQ(user->GetSubTexmap(0)->ClassID(), Host::FALLOFF_TEXMAP_CID);
    }
    EXPECT_EQ(odd->Dependents().size(), 1u);
    user->MaybeAutoDelete();
}

} // namespace
} // namespace Velmix
