#pragma once
// Helpers of the layer's own classes that keep their values in one parameter block, held as
// reference 0.

#include "host/objects/ParamBlock2.h"

namespace Velmix::Host {

/// Base plus a parameter block as reference 0 (and its only sub-animatable).
template <typename Base>
class WithParamBlock : public Base {
public:
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0) {
            pblock = static_cast<IParamBlock2*>(TargetOfKind(target, PARAMETER_BLOCK2_CLASS_ID));
        }
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
    MSTR SubAnimName(int i) override { return i == 0 ? MSTR(u"Parameters") : MSTR(); }

    IParamBlock2* pblock = nullptr;
};

/// A parameter declaration.
inline ParamDef MakeParam(ParamID id, const MCHAR* name, int type, const PB2Value& def = PB2Value(), int flags = 0) {
    ParamDef d;
    d.ID = id;
    d.int_name = name;
    d.type = type;
    d.flags = flags | (IsTabType(type) ? P_VARIABLE_SIZE : 0);
    d.def = def;
    return d;
}

inline PB2Value FloatValue(float f) {
    PB2Value v;
    v.f = f;
    return v;
}
inline PB2Value IntValue(int i) {
    PB2Value v;
    v.i = i;
    return v;
}
inline PB2Value ColorValue(float r, float g, float b) {
    PB2Value v;
    v.p = Point3(r, g, b);
    return v;
}

} // namespace Velmix::Host
