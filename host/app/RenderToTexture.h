#pragma once
// Render To Texture: the host's texture baking. A node's bake properties hold its bake elements
// (AddBakeElement makes one of a class by name, with its output size and file); Bake renders the
// node through the current renderer as a bake job: the node alone selected, the job's type
// RENDTYPE_BAKE_SEL and the bake size as the frame size. The renderer writes each element's
// file; a bare file name goes into the bake output folder, which the driver keeps in
// "BakeTexture.ini" ("FileOutput_FilePath=FOLDER") in the host's plug-in configuration folder.
//
// The host has one bake element of its own, "DiffuseMap"; renderers bake their own elements.
//
// Thread rules: the user-interface thread.

#include "host/objects/HostTypes.h"
#include "host/objects/Tab.h"

namespace Velmix::Host {

class ClassDesc;
class INode;
class MaxBakeElement;

/// The class of the host's "DiffuseMap" bake element (listed with the layer's own classes, so
/// that scene files keep it).
ClassDesc* DiffuseMapBakeClassDesc();

/// A new bake element of the class named className (the host's "DiffuseMap" or a plug-in's bake
/// element class), enabled, of width x height, writing fileName (empty: "NODE_CLASS.png", a bare
/// name), added to the node's bake properties; null with the reason when there is no such class
/// or the size is not 1 to 16384.
MaxBakeElement* AddBakeElement(INode* node, const MSTR& className, int width, int height, const MSTR& fileName,
                               MSTR& error);

struct BakeOptions {
    /// The bake size; 0: the largest output size of the node's enabled elements.
    int width = 0;
    int height = 0;
    /// Written to "BakeTexture.ini" when not empty.
    MSTR outputFolder;
};

/// Bakes the node's enabled bake elements; false with the reason when the node has none, the
/// renderer cannot bake, or the renderer did not render. The host's selection is restored.
bool BakeNode(INode* node, const BakeOptions& options, MSTR& error);

/// The host's "BakeTexture.ini" with its output folder entry; false with the reason when it
/// cannot be written.
bool WriteBakeOutputFolder(const MSTR& folder, MSTR& error);

} // namespace Velmix::Host
