#pragma once
// Function publishing: interfaces of named functions with typed parameters that scripts (and
// the host's command line) call by name. Core interfaces are registered with the host; class
// interfaces are published with a class descriptor (ClassDesc::AddInterface).
//
// Call syntax (CallPublishedFunction): interface.function(argument, ...) where an argument is an
// integer, a decimal number, true or false, a text in double quotes (\" and \\ inside), a point
// [x, y, z], or undefined. A text given where a node is expected names the node.
//
// Thread rules: registration and calls on the user-interface thread.

#include "host/objects/Animatable.h"
#include "host/objects/HostMath.h"
#include "host/objects/ParamBlock2.h"

#include <functional>
#include <memory>
#include <vector>

namespace Velmix::Host {

/// The types of published functions: the parameter types plus these.
constexpr int TYPE_VOID = 100;
/// A script value: a bitmap, or undefined.
constexpr int TYPE_VALUE = 44;
constexpr int TYPE_DOUBLE = 49;
/// Added to a type: the value itself rather than a reference to it.
constexpr int TYPE_BY_VALUE = 0x2000;
constexpr int TYPE_POINT3_BV = TYPE_POINT3 | TYPE_BY_VALUE;
constexpr int TYPE_COLOR_BV = TYPE_RGBA | TYPE_BY_VALUE;

/// A script value of a published function (TYPE_VALUE), such as a bitmap (host/materials/Bitmap.h).
class FPScriptValue {
public:
    virtual ~FPScriptValue() = default;
    /// Its text form.
    virtual MSTR Format() const = 0;
};

enum FPStatus : int {
    FPS_FAIL = 0,
    FPS_OK = 1,
    FPS_NO_SUCH_FUNCTION = -1,
};

/// One value passed to or returned from a published function.
struct FPValue {
    int type = TYPE_VOID;
    int i = 0;
    float f = 0.f;
    double d = 0.;
    MSTR s;
    Point3 p;
    ReferenceTarget* r = nullptr;
    /// The script value (shared by copies); null for undefined.
    std::shared_ptr<FPScriptValue> value;

    FPValue() = default;
    static FPValue Int(int value);
    static FPValue Bool(bool value);
    static FPValue Float(float value);
    static FPValue String(const MSTR& value);
    static FPValue Point(const Point3& value);
    static FPValue Node(INode* node);
    static FPValue Reference(ReferenceTarget* target);
    static FPValue Double(double value);
    static FPValue Script(std::shared_ptr<FPScriptValue> value);
    /// The script value undefined.
    static FPValue Undefined();
};

using FPParams = std::vector<FPValue>;

struct FPParamDef {
    MSTR internal_name;
    int type = TYPE_INT;
};

struct FPFunctionDef {
    FunctionID ID = 0;
    MSTR internal_name;
    int result_type = TYPE_VOID;
    std::vector<FPParamDef> params;
};

class FPInterfaceDesc {
public:
    FPInterfaceDesc(Interface_ID id, const MCHAR* internalName) : ID(id), internal_name(internalName) {}
    void AppendFunction(const FPFunctionDef& function) { functions.push_back(function); }
    /// The function of that name (letter case ignored), or null.
    const FPFunctionDef* FindFunction(const MSTR& name) const;

    Interface_ID ID;
    MSTR internal_name;
    std::vector<FPFunctionDef> functions;
};

class FPInterface : public BaseInterface {
public:
    virtual FPInterfaceDesc* GetDesc() = 0;
    /// Calls function fid with params (already of the declared types) and sets result.
    virtual FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* params) = 0;
    Interface_ID GetID() override { return GetDesc()->ID; }
};

/// A published interface whose functions are callables.
class FPFunctionInterface : public FPInterface {
public:
    using Body = std::function<FPValue(const FPParams&)>;

    FPFunctionInterface(Interface_ID id, const MCHAR* internalName) : m_desc(id, internalName) {}
    /// Adds a function; its id is its index.
    void AddFunction(const MCHAR* name, int resultType, const std::vector<FPParamDef>& params, Body body);
    FPInterfaceDesc* GetDesc() override { return &m_desc; }
    /// Exceptions of the body become FPS_FAIL with the message as the result text.
    FPStatus Invoke(FunctionID fid, FPValue& result, FPParams* params) override;

private:
    FPInterfaceDesc m_desc;
    std::vector<Body> m_bodies;
};

/// The class interface through which a geometry-object plug-in hears that a renderer opens the
/// first render job of the process (operation 28 of the interface; the renderer calls it once per
/// process, without arguments, and ignores what it does). Published with the plug-in's class
/// (ClassDesc::AddInterface) and found with GetInterface(superclass, class id, interface id).
class IRenderStartNotice : public FPFunctionInterface {
public:
    using FPFunctionInterface::FPFunctionInterface;
    ~IRenderStartNotice() override;
    virtual void FirstRenderOpening() = 0;
};

/// Registers a core interface (found by GetCOREInterface(id) and by name); the host keeps the
/// pointer until it is unregistered.
void RegisterCOREInterface(FPInterface* fpInterface);
void UnRegisterCOREInterface(FPInterface* fpInterface);
FPInterface* GetCOREInterface(Interface_ID id);
int NumCOREInterfaces();
FPInterface* GetCOREInterfaceAt(int i);
/// The interface a class publishes, or null (unknown class or interface).
BaseInterface* GetInterface(SClass_ID superClass, Class_ID classId, Interface_ID id);

/// The outcome of a call: ok with the result as text, or the reason it failed.
struct CallOutcome {
    bool ok = false;
    MSTR text;
};

/// Parses and runs one call (see the header comment). Never throws.
CallOutcome CallPublishedFunction(const MSTR& expression);
/// The text form of a value: numbers as written by default (doubles with 15 digits), true/false,
/// texts in quotes, node names, script values by their own text ("undefined" for none), "OK" for
/// nothing.
MSTR FormatFPValue(const FPValue& value);

} // namespace Velmix::Host
