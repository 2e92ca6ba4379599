/*
 * Runs calls written as text, such as echo.add(1, 2.5), and gives the result back as text.
 * CallPublishedFunction parses the whole expression, finds the interface by name, checks the
 * argument count, converts each argument to its declared type, invokes the function and formats
 * what it returns. The parser and the conversion signal failure with false and leave a reason that
 * becomes the outcome's text. Core interfaces live in one unlocked list of borrowed pointers,
 * which is searched before the interfaces of the class directory.
 */
#include "host/app/FunctionPublishing.h"

#include "base/common/Exception.h"
#include "host/app/Interface.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Velmix::Host {

namespace {

// The list is allocated once and not freed, so it can still be used while static objects are
// destroyed at exit, for instance by an interface that unregisters itself in its destructor.
std::vector<FPInterface*>& coreInterfaces() {
    static auto* list = new std::vector<FPInterface*>();
    return *list;
}

// Folds case only below 128, which also keeps the argument of tolower in its permitted range.
// "Echo" equals "echo", but accented letters must match exactly.
bool equalsIgnoreCase(const MSTR& a, const MSTR& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i] < 128 ? char16_t(std::tolower(int(a[i]))) : a[i];
        const char16_t y = b[i] < 128 ? char16_t(std::tolower(int(b[i]))) : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Parsing the call syntax ---------------------------------------------------------------------

struct Parser {
    // Held by reference, so the expression must outlive the parser.
    const MSTR& text;
    std::size_t at = 0;
    // Filled in by quoted, point and argument. The methods name, expect and number only return
    // false, and their caller words the reason.
    MSTR error;

    void skipBlanks() {
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) {
            ++at;
        }
    }
    bool isNameChar(char16_t c) const {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    }
    // Accepts a leading digit, so "12" counts as a name here; argument() does its own check for
    // that.
    bool name(MSTR& out) {
        skipBlanks();
        const std::size_t start = at;
        while (at < text.size() && isNameChar(text[at])) {
            ++at;
        }
        out = text.substr(start, at - start);
        return !out.empty();
    }
    // Skips blanks in either case but consumes the character only on a match, so after a failure
    // the caller can try another one, as with ')' and then ','.
    bool expect(char16_t c) {
        skipBlanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Collects every character that could belong to a number and then demands that the conversion
    // uses them all. "1-2" is collected whole, conversion stops at the second sign, and the text
    // is refused. Leading blanks must already be skipped.
    bool number(FPValue& value) {
        std::string digits;
        while (at < text.size() && text[at] < 128 &&
               (std::isdigit(int(text[at])) || text[at] == u'-' || text[at] == u'+' || text[at] == u'.' ||
                text[at] == u'e' || text[at] == u'E')) {
            digits += char(text[at]);
            ++at;
        }
        if (digits.empty()) {
            return false;
        }
        char* end = nullptr;
        // A point or an exponent decides the type: 1000 is an integer, 1e3 a float.
        const bool isFloat = digits.find_first_of(".eE") != std::string::npos;
        if (isFloat) {
            const double parsed = std::strtod(digits.c_str(), &end);
            // The value is a float: past a float's range it would be infinite.
            if (*end != 0 || !(std::fabs(parsed) <= double(std::numeric_limits<float>::max()))) {
                return false;
            }
            value = FPValue::Float(float(parsed));
        } else {
            const long long parsed = std::strtoll(digits.c_str(), &end, 10);
            // On overflow strtoll returns the nearest long long limit, which is also outside the
            // 32-bit range, so this test covers that case without looking at errno.
            if (*end != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
                return false;
            }
            value = FPValue::Int(int(parsed));
        }
        return true;
    }
    bool quoted(FPValue& value) {
        // The caller has seen the opening quote at this position.
        ++at;
        MSTR content;
        while (at < text.size() && text[at] != u'"') {
            // A backslash is dropped only before a quote or another backslash. Elsewhere it stays,
            // so "C:\temp" keeps its backslash.
            if (text[at] == u'\\' && at + 1 < text.size() && (text[at + 1] == u'"' || text[at + 1] == u'\\')) {
                ++at;
            }
            content += text[at++];
        }
        if (at >= text.size()) {
            error = u"unterminated text";
            return false;
        }
        ++at;
        value = FPValue::String(content);
        return true;
    }
    // Expects to stand on the opening bracket. A comma is required after the first two numbers
    // only, so [1, 2] fails when the second comma is looked for and ']' is found.
    bool point(FPValue& value) {
        ++at;
        float components[3];
        for (int i = 0; i < 3; ++i) {
            FPValue component;
            // number() does not skip blanks itself, so "[1, 2, 3]" would fail at its second
            // component without this.
            skipBlanks();
            if (!number(component) || (i < 2 && !expect(u','))) {
                error = u"a point is written [x, y, z]";
                return false;
            }
            // Whole numbers are parsed as integers and are stored in i, so they need converting
            // before they can stand beside decimal ones.
            components[i] = component.type == TYPE_FLOAT ? component.f : float(component.i);
        }
        if (!expect(u']')) {
            error = u"a point is written [x, y, z]";
            return false;
        }
        value = FPValue::Point(Point3(components[0], components[1], components[2]));
        return true;
    }
    bool argument(FPValue& value) {
        skipBlanks();
        if (at >= text.size()) {
            error = u"missing argument";
            return false;
        }
        if (text[at] == u'"') {
            return quoted(value);
        }
        if (text[at] == u'[') {
            return point(value);
        }
        MSTR word;
        const std::size_t start = at;
        // The digit check sends text such as 12 or 1e5 on to number(), while -1 and .5 already
        // fail as names. The words are case-sensitive, so True is an unknown word.
        if (name(word) && !(word[0] >= u'0' && word[0] <= u'9')) {
            if (word == u"true" || word == u"false") {
                value = FPValue::Bool(word == u"true");
                return true;
            }
            if (word == u"undefined") {
                // This is an empty TYPE_VOID value; convertArgument turns it into a null pointer
                // for reference types.
                value = FPValue();
                return true;
            }
            error = u"unknown word '" + word + u"'";
            return false;
        }
        // The attempt to read a name may have consumed digits: for 2.5 it stops after the 2, so
        // the number has to be read from the start again.
        at = start;
        if (!number(value)) {
            error = u"not a number, text, point, true, false or undefined";
            return false;
        }
        return true;
    }
};

/// Converts an argument to the declared type; false with a reason when it does not fit.
bool convertArgument(FPValue& value, int type, MSTR& reason) {
    const int base = BaseType(type);
    if (value.type == base) {
        return true;
    }
    if ((base == TYPE_FLOAT || base == TYPE_WORLD || base == TYPE_ANGLE) && value.type == TYPE_INT) {
        value = FPValue::Float(float(value.i));
        // Float() sets TYPE_FLOAT, so the declared type, which may be a world unit or an angle, is
        // put back.
        value.type = base;
        return true;
    }
    if (base == TYPE_INT && value.type == TYPE_BOOL) {
        // A bool already holds 0 or 1 in i, so changing the type is enough. The other direction
        // rebuilds the value, because 5 has to become 1.
        value.type = TYPE_INT;
        return true;
    }
    if (base == TYPE_BOOL && value.type == TYPE_INT) {
        value = FPValue::Bool(value.i != 0);
        return true;
    }
    if (base == TYPE_FILENAME && value.type == TYPE_STRING) {
        value.type = TYPE_FILENAME;
        return true;
    }
    if (base == TYPE_RGBA && value.type == TYPE_POINT3) {
        value.type = TYPE_RGBA;
        return true;
    }
    if (base == TYPE_INODE && value.type == TYPE_STRING) {
        Interface* host = GetCOREInterface();
        INode* node = host ? host->GetINodeByName(value.s.c_str()) : nullptr;
        if (!node) {
            reason = u"no node named '" + value.s + u"'";
            return false;
        }
        value = FPValue::Node(node);
        return true;
    }
    if (IsReferenceType(base) && value.type == TYPE_VOID) {
        value = FPValue::Reference(nullptr);
        value.type = base;
        return true;
    }
    // This general reason stays for types that the table does not list, such as TYPE_DOUBLE.
    reason = u"the value does not fit the parameter";
    static const std::pair<int, const char16_t*> names[] = {
        {TYPE_INT, u"an integer"}, {TYPE_FLOAT, u"a number"},  {TYPE_BOOL, u"true or false"},
        {TYPE_STRING, u"a text"},  {TYPE_FILENAME, u"a file name"}, {TYPE_POINT3, u"a point"},
        {TYPE_RGBA, u"a colour"},  {TYPE_INODE, u"a node name"}};
    for (const auto& [id, text] : names) {
        if (id == base) {
            reason = MSTR(u"expected ") + text;
        }
    }
    return false;
}

// Core interfaces come first, in order of registration, so one of them hides a class interface of
// the same name. Returns null when neither group has the name.
FPInterface* findInterfaceByName(const MSTR& name) {
    for (FPInterface* fpInterface : coreInterfaces()) {
        if (equalsIgnoreCase(fpInterface->GetDesc()->internal_name, name)) {
            return fpInterface;
        }
    }
    ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* desc = directory.Get(i).desc;
        for (int k = 0; k < desc->NumInterfaces(); ++k) {
            FPInterface* fpInterface = desc->GetInterfaceAt(k);
            if (fpInterface && equalsIgnoreCase(fpInterface->GetDesc()->internal_name, name)) {
                return fpInterface;
            }
        }
    }
    return nullptr;
}

} // namespace

// Each of these factories sets the type and the one field that belongs to it, leaving the others
// at their defaults. Readers must check the type before choosing a field.
FPValue FPValue::Int(int value) {
    FPValue v;
    v.type = TYPE_INT;
    v.i = value;
    return v;
}
FPValue FPValue::Bool(bool value) {
    FPValue v;
    v.type = TYPE_BOOL;
    v.i = value ? 1 : 0;
    return v;
}
FPValue FPValue::Float(float value) {
    FPValue v;
    v.type = TYPE_FLOAT;
    v.f = value;
    return v;
}
FPValue FPValue::String(const MSTR& value) {
    FPValue v;
    v.type = TYPE_STRING;
    v.s = value;
    return v;
}
FPValue FPValue::Point(const Point3& value) {
    FPValue v;
    v.type = TYPE_POINT3;
    v.p = value;
    return v;
}
// The node is stored as a plain ReferenceTarget pointer that the value does not own. FormatFPValue
// casts it back to INode on the strength of TYPE_INODE alone, so that type must not be paired with
// another object.
FPValue FPValue::Node(INode* node) {
    FPValue v;
    v.type = TYPE_INODE;
    v.r = node;
    return v;
}
FPValue FPValue::Reference(ReferenceTarget* target) {
    FPValue v;
    v.type = TYPE_REFTARG;
    v.r = target;
    return v;
}

FPValue FPValue::Double(double value) {
    FPValue v;
    v.type = TYPE_DOUBLE;
    v.d = value;
    return v;
}
FPValue FPValue::Script(std::shared_ptr<FPScriptValue> value) {
    FPValue v;
    v.type = TYPE_VALUE;
    v.value = std::move(value);
    return v;
}
// The null script pointer means undefined. It differs from a default FPValue, whose type is
// TYPE_VOID and which is formatted as "OK".
FPValue FPValue::Undefined() {
    FPValue v;
    v.type = TYPE_VALUE;
    return v;
}

// The pointer refers into the functions vector, so adding another function can invalidate it. With
// duplicate names the first one wins.
const FPFunctionDef* FPInterfaceDesc::FindFunction(const MSTR& name) const {
    for (const FPFunctionDef& function : functions) {
        if (equalsIgnoreCase(function.internal_name, name)) {
            return &function;
        }
    }
    return nullptr;
}

IRenderStartNotice::~IRenderStartNotice() = default;

void FPFunctionInterface::AddFunction(const MCHAR* name, int resultType, const std::vector<FPParamDef>& params,
                                      Body body) {
    FPFunctionDef def;
    // The id is the index that the body is about to get, so the first function has id 0. The
    // definition and the body must be added together; a definition appended straight to the
    // descriptor would have no body.
    def.ID = FunctionID(m_bodies.size());
    def.internal_name = name;
    def.result_type = resultType;
    def.params = params;
    m_desc.AppendFunction(def);
    m_bodies.push_back(std::move(body));
}

FPStatus FPFunctionInterface::Invoke(FunctionID fid, FPValue& result, FPParams* params) {
    if (fid < 0 || fid >= FunctionID(m_bodies.size())) {
        return FPS_NO_SUCH_FUNCTION;
    }
    try {
        // A null params pointer becomes an empty list, so the body still receives a valid
        // reference. This suits only functions that read no parameters.
        static const FPParams none;
        result = m_bodies[std::size_t(fid)](params ? *params : none);
        return FPS_OK;
    } catch (const Exception& e) {
        // On failure the result carries the message as a string whatever the declared result type
        // is, and CallPublishedFunction reads it from there.
        result = FPValue::String(toHost(e.getMessage()));
    } catch (const std::exception& e) {
        result = FPValue::String(toHost(String::fromUtf8(e.what())));
    }
    return FPS_FAIL;
}

// Null and repeated registrations are ignored, so a single unregistration removes an interface
// completely.
void RegisterCOREInterface(FPInterface* fpInterface) {
    auto& list = coreInterfaces();
    if (fpInterface && std::find(list.begin(), list.end(), fpInterface) == list.end()) {
        list.push_back(fpInterface);
    }
}

void UnRegisterCOREInterface(FPInterface* fpInterface) { std::erase(coreInterfaces(), fpInterface); }

FPInterface* GetCOREInterface(Interface_ID id) {
    for (FPInterface* fpInterface : coreInterfaces()) {
        if (fpInterface->GetID() == id) {
            return fpInterface;
        }
    }
    return nullptr;
}

int NumCOREInterfaces() { return int(coreInterfaces().size()); }

FPInterface* GetCOREInterfaceAt(int i) {
    return i >= 0 && i < NumCOREInterfaces() ? coreInterfaces()[std::size_t(i)] : nullptr;
}

// Looks only in the class directory; core interfaces are found by id through GetCOREInterface.
BaseInterface* GetInterface(SClass_ID superClass, Class_ID classId, Interface_ID id) {
    ClassDesc* desc = GetClassDirectory().FindClass(superClass, classId);
    return desc ? desc->GetInterface(id) : nullptr;
}

MSTR FormatFPValue(const FPValue& value) {
    // Removing the by-value flag lets TYPE_POINT3_BV, for example, share the case of TYPE_POINT3.
    switch (BaseType(value.type) & ~TYPE_BY_VALUE) {
    case TYPE_DOUBLE: {
        // Room to spare: the longest output, such as -1.23456789012345e-308, has 22 characters.
        char text[40];
        std::snprintf(text, sizeof(text), "%.15g", value.d);
        return toHost(String(text));
    }
    case TYPE_VALUE:
        return value.value ? value.value->Format() : MSTR(u"undefined");
    case TYPE_INT:
    case TYPE_INDEX:
    case TYPE_TIMEVALUE:
        return toHost(toString(value.i));
    case TYPE_BOOL:
        return value.i ? u"true" : u"false";
    case TYPE_FLOAT:
    case TYPE_WORLD:
    case TYPE_ANGLE:
    case TYPE_PCNT_FRAC:
        return toHost(toString(value.f));
    case TYPE_STRING:
    case TYPE_FILENAME:
        // Inner quotes and backslashes are not escaped again, so the result is meant for display
        // and may not parse as an argument.
        return u"\"" + value.s + u"\"";
    case TYPE_POINT3:
    case TYPE_RGBA:
        return u"[" + toHost(toString(value.p.x)) + u", " + toHost(toString(value.p.y)) + u", " +
               toHost(toString(value.p.z)) + u"]";
    case TYPE_INODE:
        return value.r ? MSTR(static_cast<INode*>(value.r)->GetName()) : MSTR(u"undefined");
    case TYPE_VOID:
        return u"OK";
    default:
        // Other references are shown by their class name.
        if (IsReferenceType(value.type)) {
            if (!value.r) {
                return u"undefined";
            }
            MSTR name;
            value.r->GetClassName(name);
            return name;
        }
        return u"?";
    }
}

// Nothing is invoked until the syntax, both names, the argument count and all conversions have
// passed, so a rejected call does not run the function.
CallOutcome CallPublishedFunction(const MSTR& expression) {
    try {
        Parser parser{expression, 0, MSTR()};
        MSTR interfaceName, functionName;
        if (!parser.name(interfaceName) || !parser.expect(u'.') || !parser.name(functionName) ||
            !parser.expect(u'(')) {
            return {false, u"A call is written interface.function(arguments): " + expression};
        }
        FPParams arguments;
        parser.skipBlanks();
        // Handles an empty list. After a comma an argument is compulsory, so f(1,) fails on
        // argument 2.
        if (!parser.expect(u')')) {
            while (true) {
                FPValue value;
                if (!parser.argument(value)) {
                    // The failing argument is not in the list yet, hence the + 1. In the message
                    // about a missing comma it has been added, so the size itself is its number.
                    return {false, u"Argument " + toHost(toString(int(arguments.size()) + 1)) + u" of " +
                                       functionName + u": " + parser.error};
                }
                arguments.push_back(value);
                if (parser.expect(u')')) {
                    break;
                }
                if (!parser.expect(u',')) {
                    return {false, u"Expected ',' or ')' after argument " + toHost(toString(int(arguments.size())))};
                }
            }
        }
        parser.skipBlanks();
        if (parser.at != expression.size()) {
            return {false, u"Unexpected text after the call: " + expression.substr(parser.at)};
        }
        FPInterface* fpInterface = findInterfaceByName(interfaceName);
        if (!fpInterface) {
            return {false, u"No published interface named '" + interfaceName + u"'"};
        }
        const FPFunctionDef* function = fpInterface->GetDesc()->FindFunction(functionName);
        if (!function) {
            return {false, u"Interface '" + interfaceName + u"' has no function '" + functionName + u"'"};
        }
        if (arguments.size() != function->params.size()) {
            return {false, functionName + u" takes " + toHost(toString(int(function->params.size()))) +
                               u" argument(s), " + toHost(toString(int(arguments.size()))) + u" given"};
        }
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            MSTR reason;
            // Converts in place, so a function that declares a float can read f even when the call
            // gave the integer 1.
            if (!convertArgument(arguments[i], function->params[i].type, reason)) {
                return {false, u"Argument " + toHost(toString(int(i) + 1)) + u" (" +
                                   function->params[i].internal_name + u") of " + functionName + u": " + reason};
            }
        }
        FPValue result;
        const FPStatus status = fpInterface->Invoke(function->ID, result, &arguments);
        if (status == FPS_NO_SUCH_FUNCTION) {
            return {false, interfaceName + u"." + functionName + u": the interface runs no such function"};
        }
        if (status != FPS_OK) {
            MSTR reason = result.type == TYPE_STRING ? result.s : MSTR(u"the function failed");
            return {false, interfaceName + u"." + functionName + u": " + reason};
        }
        return {true, FormatFPValue(result)};
    } catch (const std::exception& e) {
        // Also catches standard exceptions from an interface whose own Invoke lets them through.
        return {false, toHost(String::fromUtf8(e.what()))};
    }
}

} // namespace Velmix::Host
