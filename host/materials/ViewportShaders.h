#pragma once
// What the host's viewport shaders ask of a map: the parameter source of its built-in shaders
// (a map answers one parameter by name into a value of the parameter's type).
//
// Thread rules: the user-interface thread.

#include "host/objects/Animatable.h"

namespace Velmix::Host {

/// Types of a viewport shader's parameters; the value written is a float, an int, a bool, or for
/// textures the file's full path (an MSTR).
enum ShaderParameterType : int {
    ShaderParameterTypeFloat = 0,
    ShaderParameterTypeInt = 1,
    ShaderParameterTypeBool = 2,
    ShaderParameterTypeTexture = 3,
};

class IParameterTranslator : public BaseInterface {
public:
    static constexpr Interface_ID ID{0x31230111, 0x1c385ce3};
    Interface_ID GetID() override { return ID; }
    /// Writes the parameter name's value into value; false when the map has no such parameter.
    virtual bool GetParameterValue(TimeValue t, const MCHAR* name, void* value, ShaderParameterType type) = 0;
    virtual bool GetShaderInputParameterName(int, MSTR&) { return false; }
    virtual bool OnPreParameterTranslate() { return false; }
};

} // namespace Velmix::Host
