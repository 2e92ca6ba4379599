#pragma once
// Named constants of the core library, built when it is loaded and never changed: the element
// names of distributed-rendering messages, the denoiser's guide-feature parameters and tuning
// values, the gamma-2.2 decode table, the sky's colour-matching functions,
// the cellular noise's neighbour directions, the material-preview scene's geometry and the
// folders of a scene export. Read from any thread without locking.

#include "base/common/Array.h"
#include "base/common/String.h"
#include "base/geometry/Float4.h"
#include "base/io/FilePath.h"

#include <mutex>

namespace Velmix {

// Element and command names of the distributed-rendering messages.
extern const String DR_MESSAGE_ELEMENT;   ///< "VelmixDrMessage"
extern const String DR_COMMAND_ELEMENT;   ///< "VelmixDrCommand"
extern const String DR_COMMAND_CHILD;     ///< "Command"
extern const String DR_END_RENDER;        ///< "EndRender"
extern const String DR_DUMP_EXR;          ///< "DumpExr"
extern const String DR_DISCOVERY_ELEMENT; ///< "VelmixDrDiscovery"
extern const String DR_LOCAL_ELEMENT;     ///< "VelmixDrLocal"
extern const String DR_REMOTE_ELEMENT;    ///< "VelmixDrRemote"

/// Parameters of one guide feature of the non-local-means denoiser.
struct NlmFeatureParams {
    /// 1 / sigma^2 in every lane.
    Float4 invSigma2;
    Float4 epsilon;
    Float4 scale;
    String name;
    bool enabled = true;
};

extern const NlmFeatureParams NLM_FEATURE_VISIBLE_NORMALS;
extern const NlmFeatureParams NLM_FEATURE_VISIBLE_DIFFUSE;
extern const NlmFeatureParams NLM_FEATURE_HYBRID;

/// Per-lane bandwidth factors of the multi-level filter drivers.
extern const Float4 NLM_LANE_FACTORS;
extern const Float4 NLM_ONES;
/// Value handed to the filter of level 1 and 2.
extern const float NLM_LEVEL_VALUES[2];
extern const float NLM_PROGRESS_A[4];
extern const float NLM_PROGRESS_B[4];

/// Entry i is (i / 255)^2.2.
extern const StaticArray<float, 256> GAMMA22_TABLE;
/// 10^7 / |ln 10^-7|^3.2, in single precision.
extern const float POWER_CURVE_SCALE;

/// CIE 1931 2-degree colour-matching functions (x, y, z, 0), 360 nm to 830 nm every 5 nm.
inline constexpr int CIE_CMF_ROWS = 95;
extern const Float4 (&CIE_CMF_TABLE)[CIE_CMF_ROWS];

/// One of each opposite pair of the 26 neighbours of a cell, not normalised.
extern const Float4 NEIGHBOUR_DIRECTIONS[13];

// The material-preview scene in table units (the builder scales them by size / 500).
extern const Float4 PREVIEW_LIGHT_CENTER_A;
extern const Float4 PREVIEW_LIGHT_CENTER_B;
extern const Float4 PREVIEW_POSITIONS[46];
extern const Float4 PREVIEW_NORMALS[35];
extern const Float4 PREVIEW_UVWS[44];

/// Folders of a scene export, relative to its directory.
extern const FilePath ASSETS_FOLDER;
extern const FilePath GEOMETRY_FOLDER;

/// Serialises a render node's use of its connection to the local node server, over all cores.
std::recursive_mutex& drLock();

} // namespace Velmix
