// Constraints as a user makes them through the host's published functions: where each puts its
// node, which changes of the nodes it follows reach the constrained node's dependents, and a
// scene file that keeps them.

#include "host/app/FunctionPublishing.h"
#include "host/app/HostApplication.h"
#include "host/objects/Constraints.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/scene/SceneFile.h"
#include "host/testing/HostTesting.h"

#include <string>
#include <vector>

namespace Velmix::Host {
namespace {

using namespace Testing;

// Drives the constraints through the host's published functions and compares world positions,
// heard notifications and a saved scene against expected results. The tests first build the same
// set of followed nodes, then create and constrain nodes by name, so each step finds its nodes
// through the names that earlier steps gave them. Positions are read back from the node's world
// transform, which takes in the constraint, its targets and the node's parent together. Link
// offsets are taken when a link is added, so the order of calls within a scenario matters.
class ConstraintsTest : public HostFixture {
public:
    void call(const std::string& expression) {
        // The prefix is added here, so callers write just the function and its arguments.
        const CallOutcome outcome = CallPublishedFunction(toHost(String::fromUtf8("fakehost." + expression)));
        // A failed ASSERT returns from this helper alone; the calling test carries on with its
        // next step.
        ASSERT_TRUE(outcome.ok) << expression << ": " << fromHost(outcome.text).toUtf8();
    }
    void calls(const std::vector<std::string>& expressions) {
        for (const std::string& e : expressions) {
            call(e);
        }
    }
    // Gives the world position at t, in ticks. A missing name is recorded as a failure and yields
    // a default Point3, so the test goes on without dereferencing null.
    Point3 at(const char* name, TimeValue t = 0) {
        INode* node = host->GetINodeByName(toHost(String::fromUtf8(name)).c_str());
        EXPECT_NE(node, nullptr) << name;
        return node ? node->GetNodeTM(t).GetTrans() : Point3();
    }
    /// Nodes the constraints follow: a path of two pieces, 20 long (10 along x, then 10 along y)
    /// starting at (100, 0, 0); a pole; a plane 20 wide at (0, 50, 0); a planet and a moon.
    void followedNodes() {
        // The line's points stay in object space and the node's move shifts them: its last point
        // (10, 10, 0) lies at (110, 10, 0) in the world.
        calls({"createLine(\"Path\", [0, 0, 0], [10, 0, 0])", "addLinePoint(\"Path\", [10, 10, 0])",
               "moveNode(\"Path\", [100, 0, 0])", "createBox(\"Pole\", 1)", "moveNode(\"Pole\", [0, 0, 40])",
               "createPlane(\"Slab\", 20)", "moveNode(\"Slab\", [0, 50, 0])", "createSphere(\"Planet\", 4)",
               "createSphere(\"Moon\", 4)", "moveNode(\"Moon\", [0, -30, 0])"});
    }
};

// Compares per axis with a tolerance, since weighted sums and matrix products round. Floats near
// 110 are about 8e-6 apart, well inside 1e-4.
void expectNear(const Point3& a, const Point3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(ConstraintsTest, EachConstraintPlacesItsNodeFromTheNodesItFollows) {
    followedNodes();
    const struct {
        const char* name;
        // Run in order after N exists. A link step has to come before the move of its link node,
        // or the offset would be taken from the moved place and N would stay where it was.
        std::vector<std::string> steps;
        // In ticks, 160 to a frame, while linkTo takes frames: its 10 is tick 1600 here, and 9 *
        // 160 is the frame before the second link.
        TimeValue time;
        // World position. With weights 1 and 3, the path point (105, 0, 0) and the pole (0, 0, 40)
        // give x = 105 / 4 = 26.25 and z = 3 * 40 / 4 = 30. At 75 percent, 15 of the 20 units are
        // used up: 10 along x, then 5 along y, hence (110, 5, 0).
        Point3 expected;
    } cases[] = {
        {"a quarter along the path", {"constrainToPath(\"N\", \"Path\", 25)"}, 0, {105, 0, 0}},
        {"three quarters: on its second piece", {"constrainToPath(\"N\", \"Path\", 75)"}, 0, {110, 5, 0}},
        {"two targets, weighted 1 and 3 (a node is a path of one point)",
         {"constrainToPath(\"N\", \"Path\", 25)", "addPathTarget(\"N\", \"Pole\", 3)"},
         0,
         {26.25f, 0, 30}},
        {"a list: the path and an offset",
         {"constrainToPath(\"N\", \"Path\", 25)", "addPositionOffset(\"N\", [0, 0, 7])"},
         0,
         {105, 0, 7}},
        {"a list in place of a stored position", {"moveNode(\"N\", [1, 2, 3])", "addPositionOffset(\"N\", [0, 0, 7])"},
         0,
         {1, 2, 10}},
        {"a face of the plane", {"attachToFace(\"N\", \"Slab\", 0, [0.25, 0.5, 0])"}, 0, {5, 50, 0}},
        {"the path's place in the world whatever the node's parent", {"constrainToPath(\"N\", \"Path\", 25)"}, 0,
         {105, 0, 0}},
        // Linked at frame 0 to the planet, at frame 10 to the moon: each keeps the offset of its start.
        {"linked, before the second link",
         {"moveNode(\"N\", [5, 0, 0])", "linkTo(\"N\", \"Planet\", 0)", "linkTo(\"N\", \"Moon\", 10)",
          "moveNode(\"Planet\", [0, 0, 10])"},
         9 * 160,
         {5, 0, 10}},
        {"linked, after the second link",
         {"moveNode(\"N\", [5, 0, 0])", "linkTo(\"N\", \"Planet\", 0)", "linkTo(\"N\", \"Moon\", 10)",
          "moveNode(\"Moon\", [0, -30, 20])"},
         10 * 160,
         {5, 0, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call("createBox(\"N\", 1)");
        // The case's name selects this setup, so renaming that case, or using "parent" in another
        // name, changes what runs. The parent sits at z = 100; the expected z of 0 shows that its
        // transform does not add to the path's position.
        if (std::string(c.name).find("parent") != std::string::npos) {
            calls({"createBox(\"Parent\", 1)", "moveNode(\"Parent\", [0, 0, 100])"});
            host->GetINodeByName(u"Parent")->AttachChild(host->GetINodeByName(u"N"));
        }
        calls(c.steps);
        expectNear(at("N", c.time), c.expected);
        // Each case creates its own N, so the name must be free again. Parent exists in one case,
        // hence the null check.
        for (const char* gone : {"N", "Parent"}) {
            if (INode* node = host->GetINodeByName(toHost(String::fromUtf8(gone)).c_str())) {
                host->DeleteNode(node);
            }
        }
        // The link cases move these two; later cases take their offsets from the starting places.
        calls({"moveNode(\"Planet\", [0, 0, 0])", "moveNode(\"Moon\", [0, -30, 0])"});
    }
}

/// Holds a node and records the changes of its transform it hears of.
class TransformListener : public ReferenceMaker {
public:
    // Registers as a dependent of the node, which is how its notifications arrive here.
    explicit TransformListener(INode* node) { ReplaceReference(0, node); }
    // Drops the reference before the listener is gone, so the node does not keep a dependent that
    // no longer exists.
    ~TransformListener() override { DeleteAllRefsFromMe(); }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? m_node : nullptr; }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0) {
            m_node = static_cast<INode*>(target);
        }
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle target, PartID& part, RefMessage message, BOOL) override {
        // Messages other than a change are counted apart, so a test can tell that none were passed
        // on. The part is compared as a whole: a change of another part, or of several parts at
        // once, counts in neither field.
        if (target == m_node && message != REFMSG_CHANGE) {
            ++others;
        } else if (target == m_node && part == PART_TM) {
            ++moves;
        }
        return REF_SUCCEED;
    }
    int moves = 0;
    int others = 0;

private:
    INode* m_node = nullptr;
};

TEST_F(ConstraintsTest, OnlyChangesThatMoveTheNodeReachItsDependents) {
    followedNodes();
    calls({"createBox(\"Other\", 1)", "createStandardMaterial(\"Path\", [1, 1, 1], \"\")",
           "createStandardMaterial(\"Pole\", [1, 1, 1], \"\")", "createStandardMaterial(\"Planet\", [1, 1, 1], \"\")",
           "createStandardMaterial(\"Slab\", [1, 1, 1], \"\")"});
    // The same kind of edit can matter to one constraint and not to another: a new point on the
    // line moves a path's node, while a new radius of the planet leaves a linked node alone, since
    // a link follows the transform and not the object.
    const struct {
        const char* constraint;
        const char* edit;
        bool moves;
    } cases[] = {
        {"constrainToPath(\"N\", \"Path\", 25)", "moveNode(\"Path\", [100, 0, 5])", true},
        {"constrainToPath(\"N\", \"Path\", 25)", "addLinePoint(\"Path\", [20, 20, 0])", true},
        {"constrainToPath(\"N\", \"Path\", 25)", "setMaterialParameter(\"Path\", \"diffuse\", \"1 0 0\")", false},
        {"constrainToPath(\"N\", \"Path\", 25)", "createStandardMaterial(\"Path\", [0, 1, 0], \"\")", false},
        {"constrainToPath(\"N\", \"Path\", 25)", "moveNode(\"Other\", [1, 1, 1])", false},
        {"addPathTarget(\"N\", \"Pole\", 1)", "moveNode(\"Pole\", [0, 0, 41])", true},
        {"attachToFace(\"N\", \"Slab\", 0, [0.25, 0.5, 0])", "moveNode(\"Slab\", [0, 51, 0])", true},
        {"attachToFace(\"N\", \"Slab\", 0, [0.25, 0.5, 0])", "setMaterialParameter(\"Slab\", \"diffuse\", \"1 0 0\")",
         false},
        {"linkTo(\"N\", \"Planet\", 0)", "moveNode(\"Planet\", [0, 0, 3])", true},
        {"linkTo(\"N\", \"Planet\", 0)", "setObjectParameter(\"Planet\", \"radius\", \"6\")", false},
        {"linkTo(\"N\", \"Planet\", 0)", "setMaterialParameter(\"Planet\", \"diffuse\", \"1 0 0\")", false},
    };
    // One N serves all the cases, and edits add up from case to case. That is fine here because
    // the loop checks notifications, not positions.
    call("createBox(\"N\", 1)");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.constraint) + " then " + c.edit);
        // addPathTarget extends an existing path constraint, so this case needs one made first.
        if (std::string(c.constraint).rfind("addPathTarget", 0) == 0) {
            call("constrainToPath(\"N\", \"Path\", 25)");
        }
        call(c.constraint);
        // Created after the constraint is set up, so the notifications of the setup are not
        // counted, and destroyed at the end of each pass, so each case starts from zero.
        TransformListener listener(host->GetINodeByName(u"N"));
        call(c.edit);
        // Checks for at least one notification rather than a number, as a single edit may send
        // several.
        EXPECT_EQ(listener.moves > 0, c.moves);
        EXPECT_EQ(listener.others, 0);
    }
    // A constraint that loses its node tells that its node moved.
    call("constrainToPath(\"N\", \"Path\", 25)");
    TransformListener listener(host->GetINodeByName(u"N"));
    host->DeleteNode(host->GetINodeByName(u"Path"));
    EXPECT_GT(listener.moves, 0);
    expectNear(at("N"), Point3());
}

TEST_F(ConstraintsTest, TheSceneFileKeepsTheConstraints) {
    followedNodes();
    // Covers nested controllers too: OnPath holds a list whose first entry is a path with two
    // targets. Its position is (110, 5, 0) / 4 + 3 * (0, 0, 40) / 4 + (0, 0, 7) = (27.5, 1.25,
    // 37).
    calls({"createBox(\"OnPath\", 1)", "constrainToPath(\"OnPath\", \"Path\", 75)", "addPathTarget(\"OnPath\", \"Pole\", 3)",
           "addPositionOffset(\"OnPath\", [0, 0, 7])", "createBox(\"OnSlab\", 1)",
           "attachToFace(\"OnSlab\", \"Slab\", 0, [0.25, 0.5, 0])", "createBox(\"Linked\", 1)",
           "moveNode(\"Linked\", [5, 0, 0])", "linkTo(\"Linked\", \"Planet\", 0)", "linkTo(\"Linked\", \"Moon\", 10)"});
    const char* constrained[] = {"OnPath", "OnSlab", "Linked"};
    // Tick 1600 is frame 10, where Linked passes from the planet to the moon, so both of its links
    // are read.
    const TimeValue times[] = {0, 1600};
    std::vector<Point3> before;
    for (const char* name : constrained) {
        for (TimeValue t : times) {
            before.push_back(at(name, t));
        }
    }
    const FilePath file = folder / "constraints.vxs";
    ASSERT_TRUE(host->SaveToFile(toHost(file.nativeStr()).c_str()));
    // Empties the scene, so the nodes found below come from the file.
    host->resetScene();
    ASSERT_TRUE(host->LoadFromFile(toHost(file.nativeStr()).c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    std::size_t i = 0;
    for (const char* name : constrained) {
        for (TimeValue t : times) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(t));
            // Relies on the same order of names and times as the loop that filled the list.
            expectNear(at(name, t), before[i++]);
        }
    }
    // The loaded constraints still follow their nodes.
    call("moveNode(\"Planet\", [0, 0, 10])");
    // Neither link node moved before saving, so a plain stored position would have passed the
    // comparison above. Moving the planet shows that the link itself came back, with its offset
    // (5, 0, 0).
    expectNear(at("Linked"), Point3(5, 0, 10));
}

} // namespace
} // namespace Velmix::Host
