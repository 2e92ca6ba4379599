#include "core/core/CoreDescriptors.h"

#include "base/common/Exception.h"
#include "core/api/EnumSerializer.h"

#include <limits>

namespace Velmix::Detail {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

#define V_INT(id, key, def, lo, hi)                                                                 \
    { PropertyValue::INT, id, key, PropertyValue(int(def)), PropertyValue(int(lo)), PropertyValue(int(hi)) }
#define V_FLOAT(id, key, def, lo, hi)                                                               \
    {                                                                                               \
        PropertyValue::FLOAT, id, key, PropertyValue(float(def)), PropertyValue(float(lo)),          \
            PropertyValue(float(hi))                                                                \
    }
#define V_BOOL(id, key, def) { PropertyValue::BOOL, id, key, PropertyValue(bool(def)), PropertyValue(), PropertyValue() }
#define V_STRING(id, key, def)                                                                      \
    { PropertyValue::STRING, id, key, PropertyValue(String(def)), PropertyValue(), PropertyValue() }
#define V_ENUM(id, key, def, E)                                                                     \
    {                                                                                               \
        PropertyValue::INT, id, key, PropertyValue(int(def)), PropertyValue(::Velmix::enumMinValue<E>()),      \
            PropertyValue(::Velmix::enumMaxValue<E>()), makeShared<EnumSerializer<E>>()                       \
    }

// clang-format off
PropertyDescriptor CORE_DESCRIPTORS[CORE_DESCRIPTORS_COUNT] = {
    // system.
    V_INT(803, "system.drMaxDumpPixels", 500000, 1024, 1073741824),
    V_STRING(807, "system.sceneReportFile", u""),
    V_STRING(806, "system.sceneExportPath", u""),
    V_BOOL(830, "system.exportVxgeo", true),
    V_INT(831, "system.exportMapChannel", 0, 0, 999),
    V_ENUM(174, "system.randomSampler", 3, RandomType),
    V_INT(175, "system.randomSeed", 1234, 0, 2147483647),
    V_INT(183, "system.numThreads", 0, -256, 256),
    V_BOOL(817, "system.showPrevisualizations", true),
    V_BOOL(812, "system.minimizePrecomp", false),
    V_INT(118, "system.vfbUpdateInterval", 1000, 0, 3600000),
    V_ENUM(816, "system.threadPriority", -2, Scheduler::WorkerThreadPriority),
    V_BOOL(820, "system.vfbHistoryAutosave", false),
    V_INT(821, "system.vfbHistoryMaxSizeMb", 512, 1, 9999),
    V_STRING(822, "system.workingDirectory", u"/"),
    // geometry.
    V_FLOAT(196, "geometry.shadowBias", -6.07f, -8.f, -2.f),
    V_INT(14, "geometry.minInstanceSaving", 50000, 1, 999999),
    V_FLOAT(143, "geometry.maxNormalDiff", 0.55f, 0.001f, 2.f),
    V_ENUM(101, "geometry.accelerationStructure", 2, AccelerationStructureType),
    V_BOOL(808, "geometry.embree.lowMemory", false),
    V_BOOL(809, "geometry.embree.highQuality", true),
    V_BOOL(810, "geometry.embree.precise", true),
    V_FLOAT(10, "geometry.bvh.costIteration", 1.f, 0.01f, 1000.f),
    V_FLOAT(11, "geometry.bvh.costTriangle", 1.f, 0.01f, 1000.f),
    V_INT(12, "geometry.bvh.leafSizeMin", 2, 1, 1000),
    V_INT(13, "geometry.bvh.leafSizeMax", 6, 2, 1000),
    V_ENUM(811, "geometry.displace.subdivType", 0, DisplaceSubdivType),
    V_FLOAT(162, "geometry.displace.maxSizeScreen", 2.f, 0.01f, 100.f),
    V_FLOAT(169, "geometry.displace.maxSizeWorld", 1.f, 0.00001f, INF),
    V_BOOL(164, "geometry.displace.filterMap", false),
    V_BOOL(166, "geometry.displace.smoothNormals", true),
    V_FLOAT(163, "geometry.displace.maxSizeScreenOutFrustumMultiplier", 100.f, 1.f, 1000000000.f),
    // progressive.
    V_INT(144, "progressive.passLimit", 0, 0, 1048576),
    V_INT(136, "progressive.timeLimit", 0, 0, 864000000),
    // image.
    V_INT(110, "image.width", 640, 1, 10000000),
    V_INT(111, "image.height", 480, 1, 10000000),
    V_INT(124, "image.region.startX", 0, 0, 10000000),
    V_INT(125, "image.region.startY", 0, 0, 10000000),
    V_INT(126, "image.region.endX", 0, 0, 10000000),
    V_INT(127, "image.region.endY", 0, 0, 10000000),
    V_ENUM(139, "image.prefilter.type", 0, ImagePreFilterType),
    V_FLOAT(142, "image.prefilter.width", 2.f, 1.f, 5.f),
    // colorMap.
    V_FLOAT(330, "colorMap.gamma", 2.2f, 0.1f, 10.f),
    V_FLOAT(332, "colorMap.highlightCompression", 1.f, 0.01f, 999.f),
    V_FLOAT(333, "colorMap.colorTemp", 6500.f, 1100.f, 99999.f),
    V_FLOAT(339, "colorMap.contrast", 1.f, 1.f, 99.f),
    V_BOOL(345, "colorMap.usePhotographic", false),
    V_FLOAT(340, "colorMap.simpleExposure", 0.f, -20.f, 20.f),
    V_FLOAT(341, "colorMap.iso", 100.f, 0.001f, 999999.f),
    V_FLOAT(342, "colorMap.fStop", 16.f, 0.01f, 50.f),
    V_FLOAT(343, "colorMap.shutterSpeed", 50.f, 0.001f, 999999.f),
    {PropertyValue::VEC3, 344, "colorMap.tint", PropertyValue(Float4(1.f)), PropertyValue(), PropertyValue()},
    // shading.
    V_BOOL(814, "shading.enable", true),
    V_BOOL(176, "shading.enableAa", true),
    V_ENUM(120, "shading.renderEngine", 2, RenderEngineType),
    V_INT(102, "shading.primarySolver", 1, 0, 5),
    V_INT(103, "shading.secondarySolver", 1, 0, 4),
    V_FLOAT(148, "shading.maxSampleIntensity", 0.f, 0.f, 99999.f),
    V_INT(109, "shading.giToAaRatio", 16, 1, 1024),
    V_FLOAT(813, "shading.firstPassQuality", 1.f, 0.01f, 1.f),
    {PropertyValue::VEC3, 193, "shading.exitColor", PropertyValue(0.f, 0.f, 1.f), PropertyValue(), PropertyValue()},
    V_INT(117, "shading.maxRayDepth", 25, 1, 100),
    V_FLOAT(818, "shading.fbSampleClamp", 0.f, 0.f, INF),
    V_BOOL(819, "shading.disableMotionBlur", false),
    // lights.
    V_FLOAT(108, "lights.samplesMult", 1.f, 0.0001f, 100.f),
    V_FLOAT(156, "lights.texturedRes", 0.6f, 0.0001f, 99.f),
    V_ENUM(170, "lights.samplingMode", 2, LightSamplingMode),
    V_INT(114, "lights.envResolution", 1000, 1, 100000),
    V_ENUM(128, "lights.areaMethod", 2, AreaLightsMethod),
    V_ENUM(804, "lights.solver", 1, LightSolverType),
    V_ENUM(154, "lights.enviroSolver", 0, EnviroLightType),
    V_FLOAT(155, "lights.enviroSubdivThreshold", 0.005f, 0.f, 1.f),
    V_FLOAT(802, "lights.enviroDistance", 10000.f, 0.f, INF),
    V_FLOAT(195, "lights.portalSampleFraction", 0.75f, 0.f, 1.f),
    V_FLOAT(187, "lights.solverFracLocal", 0.33f, 0.f, 1.f),
    V_FLOAT(188, "lights.solverFractGlobal", 0.33f, 0.f, 1.f),
    V_FLOAT(280, "lights.hiesolverCutError", 0.1f, 0.f, 1.f),
    V_INT(281, "lights.hiesolverCutSize", 100, 1, 104),
    V_INT(282, "lights.hiesolverInitCutSize", 1, 1, 104),
    V_INT(283, "lights.hiesolverCutLevel", 7, 1, 20),
    V_ENUM(284, "lights.hiesolverClusteringAlgorithm", 1, HsClusteringAlgorithm),
    V_ENUM(285, "lights.hiesolverClusteringMetric", 2, HsClusteringMetric),
    V_ENUM(286, "lights.hiesolverClusteringStructure", 1, HsClusteringStructure),
    V_ENUM(287, "lights.hiesolverClusteringStart", 1, HsClusteringStart),
    V_ENUM(288, "lights.hiesolverClusterEstimates", 0, HsClusterEstimates),
    V_ENUM(289, "lights.hiesolverClusterKeyEstimates", 0, HsClusterKeyEstimates),
    // denoise. and adaptivity.
    V_ENUM(996, "denoise.filterType", 0, DenoisingMode),
    V_FLOAT(997, "denoise.sensitivity", 1.f, 0.1f, 10.f),
    V_FLOAT(992, "denoise.textureBlur", 1.f, 0.000001f, 100.f),
    V_BOOL(998, "denoise.filterAfterEnd", true),
    V_BOOL(994, "adaptivity.enable", false),
    V_INT(991, "adaptivity.interval", 5, 1, 999),
    V_FLOAT(995, "adaptivity.targetError", 0.f, 0.f, 1000.f),
    V_FLOAT(993, "denoise.blendAmount", 1.f, 0.f, 1.f),
    // gi.ic.
    V_BOOL(522, "gi.ic.incrementalBuild", false),
    V_STRING(524, "gi.ic.incrementalFilename", u"incrementalIc.dat"),
    V_INT(500, "gi.ic.hemisphereSubdiv", 7, 1, 100),
    V_FLOAT(528, "gi.ic.precompAmount", 1.f, 0.f, 99.f),
    V_BOOL(521, "gi.ic.pathtracingCorners", true),
    V_FLOAT(504, "gi.ic.maxError", 0.6f, 0.01f, 10.f),
    V_FLOAT(505, "gi.ic.smoothing", 1.8f, 1.f, 10.f),
    V_FLOAT(506, "gi.ic.colorThreshold", 10.f, 0.01f, 10.f),
    V_FLOAT(507, "gi.ic.recordSpacingMin", 1.f, 0.01f, 500.f),
    V_FLOAT(508, "gi.ic.recordSpacingMax", 20.f, 0.1f, 500.f),
    V_BOOL(509, "gi.ic.useRotGrad", true),
    V_BOOL(510, "gi.ic.useTransGrad", true),
    V_ENUM(511, "gi.ic.interpolationSchema", 1, IcInterpolationSchema),
    V_ENUM(514, "gi.ic.searchStructure", 0, IcSearchStructure),
    V_BOOL(527, "gi.ic.relaxedInterpolation", true),
    V_ENUM(525, "gi.ic.viz", 2, IcVizType),
    V_INT(526, "gi.ic.minInterpSamples", 2, 1, 20),
    // gi.hdCache.
    V_BOOL(313, "gi.hdCache.save", false),
    V_ENUM(314, "gi.hdCache.precalcMode", 0, UhdCachePrecalcMode),
    V_STRING(315, "gi.hdCache.file", u"C:/HdCache.hdc"),
    V_BOOL(316, "gi.hdCache.doViz", false),
    // gi.uhdcache.
    V_FLOAT(329, "gi.uhdcache.precision", 1.f, 0.01f, 20.f),
    V_FLOAT(319, "gi.uhdcache.precompDensity", 1.f, 0.01f, 999.f),
    V_INT(320, "gi.uhdcache.interpolationCount", 5, 1, 10),
    V_INT(321, "gi.uhdcache.recordQuality", 512, 1, 99999),
    V_FLOAT(322, "gi.uhdcache.normalSensitivity", 2.f, 0.f, 99.f),
    V_FLOAT(323, "gi.uhdcache.dirSensitivity", 3.f, 0.f, 99.f),
    V_FLOAT(324, "gi.uhdcache.glossThreshold", 0.9f, 0.1f, 1.f),
    V_FLOAT(325, "gi.uhdcache.strictness", 0.075f, 0.f, 99.f),
    V_FLOAT(326, "gi.uhdcache.msi", 3.f, 0.f, 9999.f),
    V_BOOL(327, "gi.uhdcache.correlatePrecomp", true),
    // gi.photons.
    V_INT(250, "gi.photons.emitted", 5000000, 1000, 100000000),
    V_BOOL(251, "gi.photons.storeDirect", true),
    V_INT(253, "gi.photons.depth", -1, -1, 100),
    V_INT(252, "gi.photons.lookupCount", 50, 1, 1000),
    V_ENUM(254, "gi.photons.filter", 1, PhotonKernelType),
    // gi.vpl.
    V_INT(750, "gi.vpl.emittedCount", 1000000, 1, 9999999),
    V_INT(751, "gi.vpl.usedCount", 150, 1, 9999),
    V_INT(753, "gi.vpl.progressiveBatch", 150, 1, 9999),
    V_FLOAT(752, "gi.vpl.clamping", 50.f, 0.f, 999.f),
    // gi.ppm.
    V_INT(700, "gi.ppm.ptSamplesPerIter", 1, 1, 50),
    V_INT(701, "gi.ppm.photonsPerIter", 5000000, 1000, 99000000),
    V_FLOAT(702, "gi.ppm.alpha", 0.666f, 0.01f, 1.f),
    V_FLOAT(703, "gi.ppm.initialRadius", 2.f, 0.0001f, 200.f),
    // gi.vcm.
    V_BOOL(722, "gi.vcm.mis", true),
    V_ENUM(725, "gi.vcm.mode", 4, VcmMode),
};
// clang-format on

#undef V_INT
#undef V_FLOAT
#undef V_BOOL
#undef V_STRING
#undef V_ENUM

} // namespace

PropertyDescriptor& coreDescriptor(int index) {
    return CORE_DESCRIPTORS[index];
}

PropertyDescriptor& coreDescriptorById(int id) {
    for (PropertyDescriptor& descriptor : CORE_DESCRIPTORS) {
        if (descriptor.id == id) {
            return descriptor;
        }
    }
    VELMIX_STOP();
}

} // namespace Velmix::Detail
