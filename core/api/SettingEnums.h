#pragma once
// The enumerations of the render settings, each with its table of value names as settings files
// write them. Values are what readers of the settings compare against; names match without
// regard to ASCII case when text is read.

#include "base/thread/Scheduler.h"

namespace Velmix {

/// One (value, name) pair of an enumeration's name table.
struct EnumEntry {
    int value;
    const char16_t* name;
};

/// EnumTable<E>::ENTRIES lists the enumeration's values in ascending order with their names.
template <typename E>
struct EnumTable;

enum class RandomType : int {
    SHARED = 0,
    PER_PIXEL_SHIRLEY = 1,
    DETERMINISTIC_5D = 2,
    HIGH_DIM_5D = 3,
    HIGH_DIM_ONE_SAMPLE = 4,
    PER_PIXEL_TEA = 5,
    HIGH_D_OPTIMAL = 6,
    PER_PIXEL_XORSHIFT128 = 7,
    PER_PIXEL_XORSHIFT64_STAR = 8,
};

enum class AccelerationStructureType : int { NONE = 0, BVH_SAH = 1, EMBREE = 2 };

enum class DisplaceSubdivType : int { PROJECTED = 0, WORLD = 1 };

enum class ImagePreFilterType : int {
    NONE = 0,
    BOX = 1,
    TENT = 2,
    PARABOLIC = 3,
    SYMMETRIC_TENT = 4,
    HANN = 5,
    BLACKMAN_HARRIS = 6,
};

enum class RenderEngineType : int { SIMPLE_PT = 0, LIGHT_TRACER = 1, PROGRESSIVE = 2, VCM = 3, VPL = 4, PPM = 5 };

enum class LightSamplingMode : int { LIGHTS_ONLY = 0, BSDF = 1, MIS = 2 };

enum class AreaLightsMethod : int { SIMPLE = 0, REPROJECT = 1, REPROJECT_BIDIR = 2 };

enum class LightSolverType : int { COMBINED = 0, GROUP_NEW = 1, GROUP = 2, PHOTON = 3, HIERARCHICAL = 4 };

enum class EnviroLightType : int { FAST = 0, PRECISE = 1, FAST_COMPENSATE = 2 };

enum class HsClusteringAlgorithm : int { TOP_DOWN = 0, BOTTOM_UP = 1 };

enum class HsClusteringMetric : int {
    BBOX3_CENTER_DIST = 0,
    BBOX6_CENTER_DIST = 1,
    WALTER = 2,
    WALTER_SCALED = 3,
    WALTER_DIFF = 4,
    DIFF = 5,
};

enum class HsClusteringStructure : int { BRUTEFORCE = 0, HEAP = 1, HEAP_DIFF = 2 };

enum class HsClusteringStart : int { AT_LEAVES = 0, AT_GROUPS = 1 };

enum class HsClusterEstimates : int { DEFAULT = 0, SUM_OF_DEFAULT = 1 };

enum class HsClusterKeyEstimates : int { DEFAULT = 0, GROUPS_ONLY = 1, UP_TO_GROUPS = 2, LEVEL_ONLY = 3 };

enum class DenoisingMode : int { NONE = 0, FIREFLIES = 1, FULL = 2 };

enum class IcInterpolationSchema : int { WARD = 0, TABELLION = 1 };

enum class IcSearchStructure : int { MULTIPLE_OCTREE = 0, MULTIPLE_KD_TREE = 1, BVH = 2 };

enum class IcVizType : int { OFF = 0, DOTS = 1, INDIRECT = 2 };

enum class UhdCachePrecalcMode : int { COMPUTE = 0, LOAD = 1, APPEND = 2 };

enum class PhotonKernelType : int { CONSTANT = 0, LINEAR = 1, EPANECHNIKOV = 2, BIWEIGHT = 3, GAUSSIAN = 4 };

enum class VcmMode : int { PATH_TRACING = 0, LIGHT_TRACING = 1, PPM = 2, BIDIRECTIONAL_PT = 3, BDPT = 4, VCM = 5 };

#define VELMIX_ENUM_TABLE(E, ...)                                                                   \
    template <>                                                                                     \
    struct EnumTable<E> {                                                                           \
        static constexpr EnumEntry ENTRIES[] = {__VA_ARGS__};                                       \
    }

VELMIX_ENUM_TABLE(RandomType, {0, u"Shared"}, {1, u"PPerixelShirley"}, {2, u"Deterministic5d"}, {3, u"HighDim5D"},
                  {4, u"HighDimOneSample"}, {5, u"PerPixelTea"}, {6, u"HighDOptimal"}, {7, u"PerPixelXorshift128"},
                  {8, u"PerPixelXorshift64Star"});
VELMIX_ENUM_TABLE(Scheduler::WorkerThreadPriority, {-2, u"Low"}, {-1, u"BelowNormal"}, {0, u"Normal"},
                  {1, u"AboveNormal"}, {2, u"High"});
VELMIX_ENUM_TABLE(AccelerationStructureType, {0, u"None"}, {1, u"BvhSAH"}, {2, u"Embree"});
VELMIX_ENUM_TABLE(DisplaceSubdivType, {0, u"Projected"}, {1, u"World"});
VELMIX_ENUM_TABLE(ImagePreFilterType, {0, u"None"}, {1, u"Box"}, {2, u"Tent"}, {3, u"Parabolic"},
                  {4, u"Symmetric Tent"}, {5, u"Hann"}, {6, u"Blackman-Harris"});
VELMIX_ENUM_TABLE(RenderEngineType, {0, u"SimplePT"}, {1, u"LightTracer"}, {2, u"Progressive"}, {3, u"VCM"},
                  {4, u"VPL"}, {5, u"PPM"});
VELMIX_ENUM_TABLE(LightSamplingMode, {0, u"LightsOnly"}, {1, u"Bsdf"}, {2, u"MIS"});
VELMIX_ENUM_TABLE(AreaLightsMethod, {0, u"Simple"}, {1, u"Reproject"}, {2, u"ReprojectBidir"});
VELMIX_ENUM_TABLE(LightSolverType, {0, u"Combined"}, {1, u"GroupNew"}, {2, u"Group"}, {3, u"Photon"},
                  {4, u"Hierarchical"});
VELMIX_ENUM_TABLE(EnviroLightType, {0, u"Fast"}, {1, u"Precise"}, {2, u"FastCompensate"});
VELMIX_ENUM_TABLE(HsClusteringAlgorithm, {0, u"TopDown"}, {1, u"BottomUp"});
VELMIX_ENUM_TABLE(HsClusteringMetric, {0, u"BBox3CenterDist"}, {1, u"BBox6CenterDist"}, {2, u"Walter"},
                  {3, u"WalterScaled"}, {4, u"WalterDiff"}, {5, u"Diff"});
VELMIX_ENUM_TABLE(HsClusteringStructure, {0, u"Bruteforce"}, {1, u"Heap"}, {2, u"HeapDiff"});
VELMIX_ENUM_TABLE(HsClusteringStart, {0, u"AtLeaves"}, {1, u"AtGroups"});
VELMIX_ENUM_TABLE(HsClusterEstimates, {0, u"Default"}, {1, u"SumOfDefault"});
VELMIX_ENUM_TABLE(HsClusterKeyEstimates, {0, u"Default"}, {1, u"GroupsOnly"}, {2, u"UpToGroups"},
                  {3, u"LevelOnly"});
VELMIX_ENUM_TABLE(DenoisingMode, {0, u"None"}, {1, u"Fireflies"}, {2, u"Full"});
VELMIX_ENUM_TABLE(IcInterpolationSchema, {0, u"Ward"}, {1, u"Tabellion"});
VELMIX_ENUM_TABLE(IcSearchStructure, {0, u"MultipleOctree"}, {1, u"MultipleKdTree"}, {2, u"BVH"});
VELMIX_ENUM_TABLE(IcVizType, {0, u"off"}, {1, u"dots"}, {2, u"Indirect"});
VELMIX_ENUM_TABLE(UhdCachePrecalcMode, {0, u"Compute"}, {1, u"Load"}, {2, u"Append"});
VELMIX_ENUM_TABLE(PhotonKernelType, {0, u"Constant"}, {1, u"Linear"}, {2, u"Epanechnikov"}, {3, u"Biweight"},
                  {4, u"Gaussian"});
VELMIX_ENUM_TABLE(VcmMode, {0, u"PathTracing"}, {1, u"LightTracing"}, {2, u"PPM"}, {3, u"BidirectionalPT"},
                  {4, u"BDPT"}, {5, u"VCM"});

#undef VELMIX_ENUM_TABLE

} // namespace Velmix
