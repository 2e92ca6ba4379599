#pragma once
// Objects that place copies of other nodes instead of rendering themselves: each copy becomes one
// scattered NodeEntry (the copied node, its own transform, colour and material, the placing node
// as owner), appended to the entry list of the translation. Host user-interface thread only.

#include "base/common/Stack.h"
#include "hostplugin/parsers/SceneParser.h"

namespace Velmix {

namespace Host {
class INode;
}

class ScatterPluginBinding;

/// The instances of a node holding the utilities plug-in's scatter object, brought up to date for
/// the render's camera and time; instances whose transform is singular are left out.
void expandScatter(SceneParser& parser, Host::INode* node, Stack<NodeEntry>& entries);
/// The copies of a RecordInstancer node (class and object interfaces, 96-byte records).
void expandInstancerA(SceneParser& parser, Host::INode* node, Stack<NodeEntry>& entries);
/// The copies of a MatrixInstancer node (a source node, a reference node and two matrices per copy).
void expandInstancerB(SceneParser& parser, Host::INode* node, Stack<NodeEntry>& entries);
/// Every copy the outside scatter plug-in's module lists for the scene, through its bound functions
/// (the caller checked that the binding is available).
void expandMultiScatter(SceneParser& parser, ScatterPluginBinding& binding, Stack<NodeEntry>& entries);

/// The node's wire colour (0x00BBGGRR) as red, green and blue / 255, alpha 1.
Float4 wireColourOf(Host::INode* node);
/// Each sample (and the still value) times m on the right: m applies first.
AnimatedType<AffineTm> timesOnTheRight(const AnimatedType<AffineTm>& samples, const AffineTm& m);

} // namespace Velmix
