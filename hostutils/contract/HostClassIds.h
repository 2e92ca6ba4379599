#pragma once
// The class ids of the host's own classes and of other plug-ins' classes that the renderer
// plug-in and the utilities plug-in recognise, each named once, beside the ids the two plug-ins
// share (PluginContract.h). Both plug-ins include this header.

#include "host/objects/Constraints.h"
#include "host/objects/Instancers.h"
#include "host/objects/Object.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix::HostClassIds {

using Host::Class_ID;

// Materials.
constexpr Class_ID MULTI_SUB_MTL = Host::MULTI_MATERIAL_CID;
constexpr Class_ID TOP_BOTTOM_MTL = Host::TOP_BOTTOM_CID;
constexpr Class_ID DOUBLE_SIDED_MTL = Host::DOUBLE_SIDED_CID;
constexpr Class_ID EMISSION_ONLY_MTL(0x39e763da, 0x51ed61a0);
constexpr Class_ID FIRST_SUB_MTL(0x0ed995e4, 0x6133daf2);
constexpr Class_ID LAYERED_MTL = Contract::utilityClassId(u"VelmixLayeredMtl");
constexpr Class_ID RAY_SWITCH_MTL = Contract::utilityClassId(u"VelmixRaySwitchMtl");
/// Materials the material browser hides.
constexpr Class_ID HIDDEN_MATERIALS[] = {
    {0x2914493D, 0x6CFF42F7}, {0x13D11BBE, 0x691E3037}, {0x61DC0CD7, 0x13640AF6},
    {0x1FDE49CA, 0x167B773C}, {0x01A8169A, 0x4D3960A5}, {0x00000260, 0x00000000},
    {0x4B9937E0, 0x3A1C3DA4}, {0x27190FF4, 0x329B106E}, {0x46EE536A, 0x00000000},
};

// Maps.
constexpr Class_ID SUBSTANCE_MAP(0xa661c7ff, 0x68ab72cd);
constexpr Class_ID HDRI_MAP(0x6769144b, 0x2c1017d);
constexpr Class_ID MULTI_TEXTURE_MAP(0x55c6d763, 0xc637bb2e);
constexpr Class_ID PARTICLE_MBLUR_MAP(0x8a746be5, 0x81163ef6);
constexpr Class_ID FALLOFF_MAP = Host::FALLOFF_TEXMAP_CID;
/// The host's normal-bump map, whose input image is checked for its gamma.
constexpr Class_ID NORMAL_BUMP_MAP = Host::NORMALBUMP_TEXMAP_CID;
/// The output map, exported as its first sub-map with a transparent fallback.
constexpr Class_ID OUTPUT_MAP = Host::OUTPUT_TEXMAP_CID;
/// Maps exported as their first sub-map.
constexpr Class_ID PASS_THROUGH_MAPS[] = {{0x2d0, 0}, {0x60ec7a41, 0xa20dc7e}};
/// Maps the material browser hides.
constexpr Class_ID HIDDEN_MAPS[] = {
    {0x00000250, 0x00000000}, PARTICLE_MBLUR_MAP, {0x00000000, 0x284441BC},
    {0xD1F5A804, 0x00000000}, {0x3EB35E16, 0x6B49578B},
};

// Geometry, modifiers and controllers.
constexpr Class_ID XREF_OBJECT(0x92aab38c, 0);
constexpr Class_ID PARTICLE_SYSTEM = Host::PARTICLE_SYSTEM_CID;
constexpr Class_ID INSTANCER = Host::INSTANCER_CID;
constexpr Class_ID MULTISCATTER(0x22c14099, 0x358a09fe);
/// Scatter objects besides the product's own.
constexpr Class_ID OTHER_SCATTERS[] = {Host::RECORD_INSTANCER_CID, Host::MATRIX_INSTANCER_CID};
/// Objects the scene translation leaves out.
constexpr Class_ID SKIPPED_OBJECTS[] = {{0x56ae72e5, 0x389b6659}, {0x40c07baa, 0x245c7fe6}, {0x74f93b02, 0x1eb34300}};
/// Modifiers of the pipeline the scene translation evaluates itself.
constexpr Class_ID PIPELINE_MODIFIERS[] = {
    {0x53446, 0x7145}, {0x2d11a7aa, 0x0cb37418}, {0x110b4, 0x7f9e}, {0x10e36629, 0x0e54570e}, {0x95c723, 0x15666}};
/// Another plug-in's object that must be evaluated on the main thread.
constexpr Class_ID MAIN_THREAD_OBJECT(0x6cb0b38d, 0x575b97a9);
constexpr Class_ID VECTOR_DISPLACEMENT_MOD(0x152c55c7, 0x26160e93);
/// Rows of the vector-displacement wrapper's block 0 that the scene translation reads.
struct VectorDisplacementParams {
    enum Param : Host::ParamID { SCALE = 0, SIGNED = 3, SPACE = 4 };
    /// The value of SPACE for vectors in the tangent space of the map's channel.
    static constexpr int TANGENT_SPACE = 2;
};
constexpr Class_ID DISPLACEMENT_MOD = Contract::utilityClassId(u"VelmixDisplacementMod");
// Controllers whose nodes the scene translation follows (the constraints are the host's, in
// host/objects/Constraints.h).
constexpr Class_ID LOOK_AT_CONTROLLER(0x2021, 0);
/// A controller that holds the node it depends on as its reference 2.
constexpr Class_ID REFERENCE2_NODE_CONTROLLER(0xe8334011, 0xaeb330c8);
constexpr Class_ID PATH_CONSTRAINT = Host::PATH_CONSTRAINT_CID;
constexpr Class_ID LINK_CONSTRAINT = Host::LINK_CONSTRAINT_CID;
constexpr Class_ID ATTACHMENT_CONSTRAINT = Host::ATTACHMENT_CONSTRAINT_CID;
/// Outside geometry-object plug-ins whose class interface (Host::IRenderStartNotice) hears of the
/// first render job of a process: their class and the interface's id.
struct RenderStartNoticeSource {
    Class_ID classId;
    Host::Interface_ID interfaceId;
};
constexpr RenderStartNoticeSource RENDER_START_NOTICES[] = {
    {Host::RECORD_INSTANCER_CID, Host::RECORD_INSTANCER_CLASS_INTERFACE},
    {INSTANCER, Host::Interface_ID(0x2bd6594f, 0x5e6509d6)},
};
constexpr Class_ID NO_MANUAL_CLIP_CAMERA(0x12d04f5b, 0x493178fb);
/// The base class of the host's photometric lights.
constexpr Class_ID PHOTOMETRIC_LIGHT = Host::PHOTOMETRIC_LIGHT_CID;

// The renderer plug-in's own helper classes the host sees.
/// The docked frame-buffer panel's view window.
constexpr Class_ID DOCKED_PANEL_VIEW(0x389bdc93, 0x398e27ac);
/// The shading contexts handed to host maps: a surface's and the background's.
constexpr Class_ID SURFACE_SHADE_CONTEXT(0x6e816801, 0xad8731c5);
constexpr Class_ID BACKGROUND_SHADE_CONTEXT(0x6e816801, 0xad8731c6);
/// The surface context of a host light's evaluation, which the product's shadow generator writes.
constexpr Class_ID LIGHT_SHADE_CONTEXT(0x6e816801, 0xad8731c7);

// Render elements and dialogs.
constexpr Class_ID VELOCITY_ELEMENT(0x85481dd7, 0x1a1237c1);
/// The render dialog's tab that the product's pages are not added to.
constexpr Class_ID UNTOUCHED_RENDER_TAB(0x4FA95E9B, 0x09A26E66);

} // namespace Velmix::HostClassIds
