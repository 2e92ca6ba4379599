// The instancer stand-ins as scripts make them: node parameters set by node name, the copies
// their parameters make (rows, ids, colour, material, counts out of range), the matrices of the
// matrix instancer, and both kept through a scene file.

#include "host/objects/Instancers.h"

#include "host/app/FunctionPublishing.h"
#include "host/app/HostApplication.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"

#include <cmath>
#include <string>
#include <vector>

namespace Velmix::Host {
namespace {

using namespace Testing;

class InstancersTest : public HostFixture {
public:
    CallOutcome call(const std::string& expression) {
        return CallPublishedFunction(toHost(String::fromUtf8("fakehost." + expression)));
    }
    void mustCall(const std::string& expression) {
        const CallOutcome outcome = call(expression);
        ASSERT_TRUE(outcome.ok) << expression << ": " << fromHost(outcome.text).toUtf8();
    }
    std::string copies(RecordInstancer* instancer) {
        instancer->Prepare(0);
        int count = 0;
        const InstanceRecord* records = instancer->GetInstances(count);
        std::string text;
        for (int i = 0; i < count; ++i) {
            const Matrix3 tm = records[i].transform();
            text += "[" + std::to_string(int(tm.GetTrans().x)) + " " + std::to_string(int(tm.GetTrans().y)) + " " +
                    fromHost(records[i].source->GetName()).toUtf8() + " " + std::to_string(records[i].id) + " " +
                    std::to_string(int(records[i].colour[1] * 10)) + "]";
        }
        instancer->Release();
        return text;
    }
};

TEST_F(InstancersTest, ScriptsSetTheCopiesAndTheyStayThroughTheSceneFile) {
    mustCall("createSphere(\"Ball\", 2)");
    mustCall("createObject(\"RecordInstancer\", \"Row\")");
    mustCall("setObjectParameter(\"Row\", \"source\", \"Ball\")");
    mustCall("setObjectParameter(\"Row\", \"count\", \"5\")");
    mustCall("setObjectParameter(\"Row\", \"perRow\", \"2\")");
    mustCall("setObjectParameter(\"Row\", \"spacing\", \"3\")");
    mustCall("setObjectParameter(\"Row\", \"firstId\", \"7\")");
    mustCall("setObjectParameter(\"Row\", \"colour\", \"0.1 0.5 0.9\")");
    mustCall("createObject(\"MatrixInstancer\", \"Spread\")");
    mustCall("setObjectParameter(\"Spread\", \"reference\", \"Row\")");
    mustCall("setObjectParameter(\"Spread\", \"source\", \"Ball\")");
    mustCall("setObjectParameter(\"Spread\", \"count\", \"3\")");
    // A node that is not there is refused.
    const CallOutcome missing = call("setObjectParameter(\"Row\", \"source\", \"Nobody\")");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(fromHost(missing.text).toUtf8().find("does not take \"Nobody\""), std::string::npos)
        << fromHost(missing.text).toUtf8();

    const std::string expected = "[0 0 Ball 7 5][3 0 Ball 8 5][0 3 Ball 9 5][3 3 Ball 10 5][0 6 Ball 11 5]";
    auto* row = static_cast<RecordInstancer*>(host->GetINodeByName(u"Row")->GetObjectRef());
    EXPECT_EQ(copies(row), expected);

    const FilePath scene = folder / "instancers.vxs";
    mustCall("saveScene(\"" + scene.genericStr().toUtf8() + "\")");
    mustCall("resetScene()");
    mustCall("openScene(\"" + scene.genericStr().toUtf8() + "\")");
    INode* loadedRow = host->GetINodeByName(u"Row");
    ASSERT_NE(loadedRow, nullptr);
    ASSERT_EQ(loadedRow->GetObjectRef()->ClassID(), RECORD_INSTANCER_CID);
    EXPECT_EQ(copies(static_cast<RecordInstancer*>(loadedRow->GetObjectRef())), expected);
    Object* spread = host->GetINodeByName(u"Spread")->GetObjectRef();
    ASSERT_EQ(spread->ClassID(), MATRIX_INSTANCER_CID);
    EXPECT_EQ(spread->GetParamBlock(0)->GetINode(MatrixInstancer::REFERENCE), loadedRow);
    EXPECT_EQ(spread->GetParamBlock(0)->GetINode(MatrixInstancer::SOURCE), host->GetINodeByName(u"Ball"));
}

TEST_F(InstancersTest, CountsOutOfRangeAndTheMatricesOfACopy) {
    auto* row = new RecordInstancer();
    host->CreateObjectNode(row, u"Row");
    row->GetParamBlock(0)->SetValue(RecordInstancer::SOURCE, 0, addThing(u"Ball"));
    row->GetParamBlock(0)->SetValue(RecordInstancer::COUNT, 0, -3);
    EXPECT_EQ(copies(row), "");

    auto* spread = new MatrixInstancer();
    host->CreateObjectNode(spread, u"Spread");
    IParamBlock2* block = spread->GetParamBlock(0);
    struct Case {
        int count;
        int copies;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{12, 12}, Case{2000000000, RecordInstancer::MAX_COPIES}}) {
        block->SetValue(MatrixInstancer::COUNT, 0, c.count);
        EXPECT_EQ(spread->GetInstanceCount(0), c.copies) << c.count;
    }
    block->SetValue(MatrixInstancer::SPACING, 0, 4.f);
    block->SetValue(MatrixInstancer::TURN, 0, 0.5f);
    EXPECT_EQ(spread->GetFirstMatrix(3, 0), Matrix3::Translation(Point3(12, 0, 0)));
    const Matrix3 turn = spread->GetSecondMatrix(3, 0);
    EXPECT_NEAR(turn.GetRow(0).x, std::cos(1.5f), 1e-6f);
    EXPECT_NEAR(turn.GetRow(0).y, std::sin(1.5f), 1e-6f);
    EXPECT_NEAR(turn.GetRow(1).x, -std::sin(1.5f), 1e-6f);
    EXPECT_EQ(turn.GetTrans(), Point3(0, 0, 0));
}

} // namespace
} // namespace Velmix::Host
