#pragma once
// VelmixDrRender: distributed rendering of exported scenes (a scene file with the files it refers
// to, or a pack file) with the standalone's readers, in either role.
//
// Node role: a node server (Gantrel) starts it with the arguments it gives a host's
// command-line renderer (the scene first, then switches it does not need) and VelmixDrSlave=
// SlaveMode in its environment. It connects to the node server over loopback, renders the scene,
// sends its partial images band by band while it renders and all of them at the end, stops when
// the master's end command arrives or the node server goes, and forwards its errors.
//
//   VelmixDrRender <scene> [switches of the node server]
//
// Master role: renders a scene with the given nodes (and those discovery finds) and writes the
// merged image to every output, each as the standalone renderer writes the same option ("-o"
// colour-mapped with the render stamp, "-oR" linear, "-oA" and "-oAR" with alpha). The nodes get
// the scene with every file its reading took and the settings files of -c in one pack
// (ScenePack.h); a pack given without -c goes as it is:
//
//   VelmixDrRender --master [--node <host>]... [--discover] [-c <file.conf>]... -o <image>... <scene>
//
// Pack: writes the pack a master sends its nodes, renders nothing:
//
//   VelmixDrRender --pack <file.pack> [-c <file.conf>]... <scene>
//
//   VelmixDrRender --help      (also -h, -?) prints the usage and renders nothing
//
// An unknown option is an error naming it; a second scene is an error followed by the usage. Exit codes: 0 after an orderly end or the usage, 1
// after an error ("ERROR: " and its text on standard error).

#include "base/common/Array.h"
#include "base/common/String.h"

namespace Velmix::DrRender {

/// The whole program; the exit code.
int run(const Array<String>& arguments);

} // namespace Velmix::DrRender
