#pragma once
// The displacement modifier: asks for render-time displacement of the object it sits on, with
// the map of the object's material or its own, the displacement at map values 0 and 1, and an
// optional water level below which micro-triangles are removed. The geometry in the scene stays
// as it is; the renderer plug-in reads the block when it translates the object.
//
// Thread rules: the user-interface thread; renderers read the block while nothing changes it.

#include "host/objects/Object.h"
#include "hostutils/ClassDescs/ClassDescCommon.h"
#include "hostutils/PluginTemplate/PluginTemplate.h"
#include "hostutils/contract/ObjectParams.h"

namespace Velmix {

class DisplacementMod;
ClassDescCommon* getDisplacementModCd();

struct DisplacementModTraits {
    using Base = Host::Modifier;
    using Final = DisplacementMod;
    static ClassDescCommon* classDesc() { return getDisplacementModCd(); }
};

using Contract::DisplacementModParam;
using enum Contract::DisplacementModParam;

namespace DisplacementModUi {
constexpr int TEMPLATE = 2002;
enum Control : int {
    MIN_EDIT = 1101, MIN_SPIN, MAX_EDIT, MAX_SPIN, USE_WATER_LEVEL, WATER_EDIT, WATER_SPIN, FROM_MATERIAL, CUSTOM, MAP,
};
} // namespace DisplacementModUi

class DisplacementMod : public PluginTemplate<DisplacementModTraits> {
public:
    void BeginEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* prev) override;
    void EndEditParams(Host::IObjParam* ip, Host::ULONG flags, Host::Animatable* next) override;
    Host::CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }
    const Host::MCHAR* GetObjectName() override { return u"VelmixDisplacementMod"; }
    Host::ChannelMask ChannelsUsed() override { return Host::GEOM_CHANNEL; }
    Host::ChannelMask ChannelsChanged() override { return Host::MTL_CHANNEL; }
    /// The stack hands the modifier a triangle mesh.
    Host::Class_ID InputType() override { return Host::TRIOBJ_CID; }
};

} // namespace Velmix
