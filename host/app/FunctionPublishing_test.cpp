/*
 * Tests published functions from the outside, by passing call texts to CallPublishedFunction and
 * checking the text that comes back. The fixture registers an interface named echo whose functions
 * mostly return their argument, so one answer shows parsing, conversion and formatting together. A
 * table covers accepted and refused calls, and a second test reaches an interface through its
 * class instead of the core list.
 */
#include "host/app/FunctionPublishing.h"

#include "base/common/Exception.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"

namespace Velmix::Host {
namespace {

using namespace Testing;

class FunctionPublishingTest : public HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        // The body reads f for both parameters, so echo.add(1, 2.5) works only if the integer 1
        // has been converted first.
        echo.AddFunction(u"add", TYPE_FLOAT, {{u"a", TYPE_FLOAT}, {u"b", TYPE_FLOAT}},
                         [](const FPParams& p) { return FPValue::Float(p[0].f + p[1].f); });
        echo.AddFunction(u"text", TYPE_STRING, {{u"value", TYPE_STRING}},
                         [](const FPParams& p) { return FPValue::String(p[0].s); });
        echo.AddFunction(u"flag", TYPE_BOOL, {{u"value", TYPE_BOOL}},
                         [](const FPParams& p) { return FPValue::Bool(p[0].i != 0); });
        echo.AddFunction(u"node", TYPE_INODE, {{u"value", TYPE_INODE}},
                         [](const FPParams& p) { return FPValue::Node(static_cast<INode*>(p[0].r)); });
        echo.AddFunction(u"point", TYPE_POINT3, {{u"value", TYPE_POINT3}},
                         [](const FPParams& p) { return FPValue::Point(p[0].p); });
        // Dividing 10000001 by 3 needs a double: the answer 3333333.66666667 would become
        // 3333333.75 in a float.
        echo.AddFunction(u"precise", TYPE_DOUBLE, {{u"value", TYPE_INT}},
                         [](const FPParams& p) { return FPValue::Double(p[0].i / 3.0); });
        // One function yields both forms of a script value: an object with its own text, and
        // undefined.
        echo.AddFunction(u"script", TYPE_VALUE, {{u"value", TYPE_BOOL}}, [](const FPParams& p) {
            struct Named : FPScriptValue {
                MSTR Format() const override { return u"a value"; }
            };
            return p[0].i ? FPValue::Script(std::make_shared<Named>()) : FPValue::Undefined();
        });
        echo.AddFunction(u"triple", TYPE_POINT3_BV, {}, [](const FPParams&) {
            FPValue v = FPValue::Point(Point3(1.f, 0.5f, 0.25f));
            // Sets the by-value type by hand, because Point() gives plain TYPE_POINT3. The
            // expected [1, 0.5, 0.25] shows that the flag is ignored in formatting.
            v.type = TYPE_POINT3_BV;
            return v;
        });
        // The return type is written out because a lambda that only throws would be deduced as
        // void and would not fit Body.
        echo.AddFunction(u"fail", TYPE_VOID, {}, [](const FPParams&) -> FPValue { throw Exception("it went wrong"); });
        RegisterCOREInterface(&echo);
    }
    void TearDown() override {
        // The registry holds only the address of echo, so it has to be taken out before the
        // fixture object is destroyed.
        UnRegisterCOREInterface(&echo);
        HostFixture::TearDown();
    }

    FPFunctionInterface echo{Interface_ID(0xec40, 1), u"echo"};
};

TEST_F(FunctionPublishingTest, CallsAreParsedConvertedAndAnswered) {
    // Gives echo.node a node to find. The blank in its name also shows that quoted text is taken
    // whole.
    addThing(u"Box 01");
    struct Case {
        const char16_t* call;
        bool ok;
        const char16_t* text;
    };
    // The second case mixes blanks, letter case and number types: -1e1 is the float -10, 4 is an
    // integer, and the sum is -6. In the quoted cases the C++ literal adds its own layer of
    // backslashes.
    const std::vector<Case> cases = {
        {u"echo.add(1, 2.5)", true, u"3.5"},
        {u"  Echo . ADD ( -1e1 , 4 )  ", true, u"-6"},
        {u"echo.text(\"say \\\"hi\\\" \\\\ there\")", true, u"\"say \"hi\" \\ there\""},
        {u"echo.flag(true)", true, u"true"},
        {u"echo.flag(0)", true, u"false"},
        {u"echo.node(\"Box 01\")", true, u"Box 01"},
        {u"echo.point([1, 2, 3.5])", true, u"[1, 2, 3.5]"},
        {u"fakehost.version()", true, u"19000"},
        {u"echo.precise(10000001)", true, u"3333333.66666667"},
        {u"echo.script(true)", true, u"a value"},
        {u"echo.script(false)", true, u"undefined"},
        {u"echo.triple()", true, u"[1, 0.5, 0.25]"},
        {u"echo.add(1)", false, u"add takes 2 argument(s), 1 given"},
        {u"echo.add(1, \"x\")", false, u"Argument 2 (b) of add: expected a number"},
        {u"echo.text(\"open", false, u"unterminated text"},
        {u"echo.node(\"Nobody\")", false, u"no node named 'Nobody'"},
        {u"echo.point([1, 2])", false, u"a point is written [x, y, z]"},
        {u"echo.add(1, 2) extra", false, u"Unexpected text after the call"},
        {u"echo.add(1 2)", false, u"Expected ',' or ')'"},
        {u"echo.add(99999999999, 1)", false, u"not a number"},
        // Past a float's range: no infinity reaches the function.
        {u"echo.add(1, -5e41)", false, u"not a number"},
        {u"echo.point([0, 1e39, 0])", false, u"a point is written [x, y, z]"},
        {u"echo.nothing()", false, u"Interface 'echo' has no function 'nothing'"},
        {u"nobody.add(1, 2)", false, u"No published interface named 'nobody'"},
        {u"echo.fail()", false, u"echo.fail: it went wrong"},
        {u"just words", false, u"A call is written interface.function(arguments)"},
    };
    for (const Case& c : cases) {
        // All cases share the same checks, so the trace is what tells which call failed.
        SCOPED_TRACE(fromHost(c.call).toUtf8());
        const CallOutcome outcome = CallPublishedFunction(c.call);
        EXPECT_EQ(outcome.ok, c.ok) << fromHost(outcome.text).toUtf8();
        // Results are compared exactly, while for failures a fragment is enough, because the full
        // message may add the argument number or the expression.
        if (c.ok) {
            EXPECT_EQ(outcome.text, c.text);
        } else {
            EXPECT_NE(outcome.text.find(c.text), MSTR::npos) << fromHost(outcome.text).toUtf8();
        }
    }
}

TEST_F(FunctionPublishingTest, ClassInterfacesAreFoundThroughTheirClass) {
    FPFunctionInterface classInterface(Interface_ID(0xc1a5, 2), u"thingOps");
    classInterface.AddFunction(u"answer", TYPE_INT, {}, [](const FPParams&) { return FPValue::Int(42); });
    // The interface is not registered as a core one, so the call by name below can succeed only
    // through the class directory.
    thingDesc().AddInterface(&classInterface);
    EXPECT_EQ(GetInterface(GEOMOBJECT_CLASS_ID, THING_CID, Interface_ID(0xc1a5, 2)), &classInterface);
    // The interface id is the same, but the class is unknown, so the lookup ends in null before
    // any interface is compared.
    EXPECT_EQ(GetInterface(GEOMOBJECT_CLASS_ID, Class_ID(1, 2), Interface_ID(0xc1a5, 2)), nullptr);
    EXPECT_EQ(CallPublishedFunction(u"thingOps.answer()").text, u"42");
    // The interface is a local variable whose address the descriptor was given, so it must be
    // removed before the test returns. The last call then confirms that the name is gone.
    thingDesc().RemoveInterface(&classInterface);
    EXPECT_FALSE(CallPublishedFunction(u"thingOps.answer()").ok);
}

} // namespace
} // namespace Velmix::Host
