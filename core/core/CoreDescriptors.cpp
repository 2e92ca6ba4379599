/*
 * Holds the table of core settings, one descriptor per row with type, id, key, default and, for
 * numbers, a range, and enters it in the program-wide descriptor list at start-up. Registration
 * adds the rows once, marks them with flags, picks the defaults of a few settings by environment
 * and finally stores a hash computed from the whole table. The table is writable because
 * registration changes flags and defaults in place. Nothing here takes a lock, so registration has
 * to finish before other threads read the descriptors. A new setting needs a row here and a
 * matching CORE_DESCRIPTORS_COUNT.
 */
#include "core/core/CoreDescriptors.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "core/api/EnumSerializer.h"
#include "core/api/SettingIds.h"

#include <limits>
#include <vector>

namespace Velmix::Detail {

namespace {

// Upper limit for float settings without a finite maximum, such as lights.enviroDistance. It suits
// V_FLOAT only: V_INT casts its limits to int, and converting infinity to int is undefined.
constexpr float INF = std::numeric_limits<float>::infinity();

// Builds one integer row. The casts select PropertyValue's int constructor for the default and
// both limits, so that the stored values agree with the INT tag whatever type of literal the row
// uses.
#define V_INT(id, key, def, lo, hi)                                                                 \
    { PropertyValue::INT, id, key, PropertyValue(int(def)), PropertyValue(int(lo)), PropertyValue(int(hi)) }
// The float casts matter when a row is written with whole numbers: without them a limit given as 1
// would be built as an int value under a FLOAT tag.
#define V_FLOAT(id, key, def, lo, hi)                                                               \
    {                                                                                               \
        PropertyValue::FLOAT, id, key, PropertyValue(float(def)), PropertyValue(float(lo)),          \
            PropertyValue(float(hi))                                                                \
    }
// A switch has no range, so both limits are default-constructed values. Code that reads the limits
// has to look at the type first. The string rows and the two VEC3 rows, which are written out
// without a macro, leave their limits empty in the same way.
#define V_BOOL(id, key, def) { PropertyValue::BOOL, id, key, PropertyValue(bool(def)), PropertyValue(), PropertyValue() }
// The default is turned into a String explicitly, because the rows pass UTF-16 literals and a bare
// pointer might pick another PropertyValue constructor.
#define V_STRING(id, key, def)                                                                      \
    { PropertyValue::STRING, id, key, PropertyValue(String(def)), PropertyValue(), PropertyValue() }
// An enum setting is stored as an INT, with limits taken from the enum E itself, so a change to
// E's first or last value moves the range without an edit here. The default is a plain number:
// renumbering E silently changes which enumerator it selects. The extra last field is a serializer
// made for E, which plain V_INT rows such as shading.primarySolver do not have. The names are
// fully qualified so that the macro works from any namespace.
#define V_ENUM(id, key, def, E)                                                                     \
    {                                                                                               \
        PropertyValue::INT, id, key, PropertyValue(int(def)), PropertyValue(::Velmix::enumMinValue<E>()),      \
            PropertyValue(::Velmix::enumMaxValue<E>()), makeShared<EnumSerializer<E>>()                       \
    }

// clang-format off
PropertyDescriptor CORE_DESCRIPTORS[CORE_DESCRIPTORS_COUNT] = {
    // system.
    V_INT(Setting::SYSTEM_DR_MAX_DUMP_PIXELS, "system.drMaxDumpPixels", 500000, 1024, 1073741824),
    V_STRING(Setting::SYSTEM_SCENE_REPORT_FILE, "system.sceneReportFile", u""),
    V_STRING(Setting::SYSTEM_SCENE_EXPORT_PATH, "system.sceneExportPath", u""),
    V_BOOL(Setting::SYSTEM_EXPORT_VXGEO, "system.exportVxgeo", true),
    V_INT(Setting::SYSTEM_EXPORT_MAP_CHANNEL, "system.exportMapChannel", 0, 0, 999),
    V_ENUM(Setting::SYSTEM_RANDOM_SAMPLER, "system.randomSampler", 3, RandomType),
    V_INT(Setting::SYSTEM_RANDOM_SEED, "system.randomSeed", 1234, 0, 2147483647),
    V_INT(Setting::SYSTEM_NUM_THREADS, "system.numThreads", 0, -256, 256),
    V_BOOL(Setting::SYSTEM_SHOW_PREVISUALIZATIONS, "system.showPrevisualizations", true),
    V_BOOL(Setting::SYSTEM_MINIMIZE_PRECOMP, "system.minimizePrecomp", false),
    V_INT(Setting::SYSTEM_VFB_UPDATE_INTERVAL, "system.vfbUpdateInterval", 1000, 0, 3600000),
    V_ENUM(Setting::SYSTEM_THREAD_PRIORITY, "system.threadPriority", -2, Scheduler::WorkerThreadPriority),
    V_BOOL(Setting::SYSTEM_VFB_HISTORY_AUTOSAVE, "system.vfbHistoryAutosave", false),
    V_INT(Setting::SYSTEM_VFB_HISTORY_MAX_SIZE_MB, "system.vfbHistoryMaxSizeMb", 512, 1, 9999),
    V_STRING(Setting::SYSTEM_WORKING_DIRECTORY, "system.workingDirectory", u"/"),
    // geometry.
    V_FLOAT(Setting::GEOMETRY_SHADOW_BIAS, "geometry.shadowBias", -6.07f, -8.f, -2.f),
    V_INT(Setting::GEOMETRY_MIN_INSTANCE_SAVING, "geometry.minInstanceSaving", 50000, 1, 999999),
    V_FLOAT(Setting::GEOMETRY_MAX_NORMAL_DIFF, "geometry.maxNormalDiff", 0.55f, 0.001f, 2.f),
    V_ENUM(Setting::GEOMETRY_ACCELERATION_STRUCTURE, "geometry.accelerationStructure", 2, AccelerationStructureType),
    V_BOOL(Setting::GEOMETRY_EMBREE_LOW_MEMORY, "geometry.embree.lowMemory", false),
    V_BOOL(Setting::GEOMETRY_EMBREE_HIGH_QUALITY, "geometry.embree.highQuality", true),
    V_BOOL(Setting::GEOMETRY_EMBREE_PRECISE, "geometry.embree.precise", true),
    V_FLOAT(Setting::GEOMETRY_BVH_COST_ITERATION, "geometry.bvh.costIteration", 1.f, 0.01f, 1000.f),
    V_FLOAT(Setting::GEOMETRY_BVH_COST_TRIANGLE, "geometry.bvh.costTriangle", 1.f, 0.01f, 1000.f),
    V_INT(Setting::GEOMETRY_BVH_LEAF_SIZE_MIN, "geometry.bvh.leafSizeMin", 2, 1, 1000),
    V_INT(Setting::GEOMETRY_BVH_LEAF_SIZE_MAX, "geometry.bvh.leafSizeMax", 6, 2, 1000),
    V_ENUM(Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE, "geometry.displace.subdivType", 0, DisplaceSubdivType),
    V_FLOAT(Setting::GEOMETRY_DISPLACE_MAX_SIZE_SCREEN, "geometry.displace.maxSizeScreen", 2.f, 0.01f, 100.f),
    V_FLOAT(Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD, "geometry.displace.maxSizeWorld", 1.f, 0.00001f, INF),
    V_BOOL(Setting::GEOMETRY_DISPLACE_FILTER_MAP, "geometry.displace.filterMap", false),
    V_BOOL(Setting::GEOMETRY_DISPLACE_SMOOTH_NORMALS, "geometry.displace.smoothNormals", true),
    V_FLOAT(Setting::GEOMETRY_DISPLACE_MAX_SIZE_SCREEN_OUT_FRUSTUM_MULTIPLIER, "geometry.displace.maxSizeScreenOutFrustumMultiplier", 100.f, 1.f, 1000000000.f),
    // progressive.
    V_INT(Setting::PROGRESSIVE_PASS_LIMIT, "progressive.passLimit", 0, 0, 1048576),
    V_INT(Setting::PROGRESSIVE_TIME_LIMIT, "progressive.timeLimit", 0, 0, 864000000),
    // image.
    V_INT(Setting::IMAGE_WIDTH, "image.width", 640, 1, 10000000),
    V_INT(Setting::IMAGE_HEIGHT, "image.height", 480, 1, 10000000),
    V_INT(Setting::IMAGE_REGION_START_X, "image.region.startX", 0, 0, 10000000),
    V_INT(Setting::IMAGE_REGION_START_Y, "image.region.startY", 0, 0, 10000000),
    V_INT(Setting::IMAGE_REGION_END_X, "image.region.endX", 0, 0, 10000000),
    V_INT(Setting::IMAGE_REGION_END_Y, "image.region.endY", 0, 0, 10000000),
    V_ENUM(Setting::IMAGE_PREFILTER_TYPE, "image.prefilter.type", 0, ImagePreFilterType),
    V_FLOAT(Setting::IMAGE_PREFILTER_WIDTH, "image.prefilter.width", 2.f, 1.f, 5.f),
    // colorMap.
    V_FLOAT(Setting::COLOR_MAP_GAMMA, "colorMap.gamma", 2.2f, 0.1f, 10.f),
    V_FLOAT(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, "colorMap.highlightCompression", 1.f, 0.01f, 999.f),
    V_FLOAT(Setting::COLOR_MAP_COLOR_TEMP, "colorMap.colorTemp", 6500.f, 1100.f, 99999.f),
    V_FLOAT(Setting::COLOR_MAP_CONTRAST, "colorMap.contrast", 1.f, 1.f, 99.f),
    V_BOOL(Setting::COLOR_MAP_USE_PHOTOGRAPHIC, "colorMap.usePhotographic", false),
    V_FLOAT(Setting::COLOR_MAP_SIMPLE_EXPOSURE, "colorMap.simpleExposure", 0.f, -20.f, 20.f),
    V_FLOAT(Setting::COLOR_MAP_ISO, "colorMap.iso", 100.f, 0.001f, 999999.f),
    V_FLOAT(Setting::COLOR_MAP_F_STOP, "colorMap.fStop", 16.f, 0.01f, 50.f),
    V_FLOAT(Setting::COLOR_MAP_SHUTTER_SPEED, "colorMap.shutterSpeed", 50.f, 0.001f, 999999.f),
    {PropertyValue::VEC3, Setting::COLOR_MAP_TINT, "colorMap.tint", PropertyValue(Float4(1.f)), PropertyValue(), PropertyValue()},
    // shading.
    V_BOOL(Setting::SHADING_ENABLE, "shading.enable", true),
    V_BOOL(Setting::SHADING_ENABLE_AA, "shading.enableAa", true),
    V_ENUM(Setting::SHADING_RENDER_ENGINE, "shading.renderEngine", 2, RenderEngineType),
    V_INT(Setting::SHADING_PRIMARY_SOLVER, "shading.primarySolver", 1, 0, 5),
    V_INT(Setting::SHADING_SECONDARY_SOLVER, "shading.secondarySolver", 1, 0, 4),
    V_FLOAT(Setting::SHADING_MAX_SAMPLE_INTENSITY, "shading.maxSampleIntensity", 0.f, 0.f, 99999.f),
    V_INT(Setting::SHADING_GI_TO_AA_RATIO, "shading.giToAaRatio", 16, 1, 1024),
    V_FLOAT(Setting::SHADING_FIRST_PASS_QUALITY, "shading.firstPassQuality", 1.f, 0.01f, 1.f),
    {PropertyValue::VEC3, Setting::SHADING_EXIT_COLOR, "shading.exitColor", PropertyValue(0.f, 0.f, 1.f), PropertyValue(), PropertyValue()},
    V_INT(Setting::SHADING_MAX_RAY_DEPTH, "shading.maxRayDepth", 25, 1, 100),
    V_FLOAT(Setting::SHADING_FB_SAMPLE_CLAMP, "shading.fbSampleClamp", 0.f, 0.f, INF),
    V_BOOL(Setting::SHADING_DISABLE_MOTION_BLUR, "shading.disableMotionBlur", false),
    // lights.
    V_FLOAT(Setting::LIGHTS_SAMPLES_MULT, "lights.samplesMult", 1.f, 0.0001f, 100.f),
    V_FLOAT(Setting::LIGHTS_TEXTURED_RES, "lights.texturedRes", 0.6f, 0.0001f, 99.f),
    V_ENUM(Setting::LIGHTS_SAMPLING_MODE, "lights.samplingMode", 2, LightSamplingMode),
    V_INT(Setting::LIGHTS_ENV_RESOLUTION, "lights.envResolution", 1000, 1, 100000),
    V_ENUM(Setting::LIGHTS_AREA_METHOD, "lights.areaMethod", 2, AreaLightsMethod),
    V_ENUM(Setting::LIGHTS_SOLVER, "lights.solver", 1, LightSolverType),
    V_ENUM(Setting::LIGHTS_ENVIRO_SOLVER, "lights.enviroSolver", 0, EnviroLightType),
    V_FLOAT(Setting::LIGHTS_ENVIRO_SUBDIV_THRESHOLD, "lights.enviroSubdivThreshold", 0.005f, 0.f, 1.f),
    V_FLOAT(Setting::LIGHTS_ENVIRO_DISTANCE, "lights.enviroDistance", 10000.f, 0.f, INF),
    V_FLOAT(Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, "lights.portalSampleFraction", 0.75f, 0.f, 1.f),
    V_FLOAT(Setting::LIGHTS_SOLVER_FRAC_LOCAL, "lights.solverFracLocal", 0.33f, 0.f, 1.f),
    V_FLOAT(Setting::LIGHTS_SOLVER_FRACT_GLOBAL, "lights.solverFractGlobal", 0.33f, 0.f, 1.f),
    V_FLOAT(Setting::LIGHTS_HIESOLVER_CUT_ERROR, "lights.hiesolverCutError", 0.1f, 0.f, 1.f),
    V_INT(Setting::LIGHTS_HIESOLVER_CUT_SIZE, "lights.hiesolverCutSize", 100, 1, 104),
    V_INT(Setting::LIGHTS_HIESOLVER_INIT_CUT_SIZE, "lights.hiesolverInitCutSize", 1, 1, 104),
    V_INT(Setting::LIGHTS_HIESOLVER_CUT_LEVEL, "lights.hiesolverCutLevel", 7, 1, 20),
    V_ENUM(Setting::LIGHTS_HIESOLVER_CLUSTERING_ALGORITHM, "lights.hiesolverClusteringAlgorithm", 1, HsClusteringAlgorithm),
    V_ENUM(Setting::LIGHTS_HIESOLVER_CLUSTERING_METRIC, "lights.hiesolverClusteringMetric", 2, HsClusteringMetric),
    V_ENUM(Setting::LIGHTS_HIESOLVER_CLUSTERING_STRUCTURE, "lights.hiesolverClusteringStructure", 1, HsClusteringStructure),
    V_ENUM(Setting::LIGHTS_HIESOLVER_CLUSTERING_START, "lights.hiesolverClusteringStart", 1, HsClusteringStart),
    V_ENUM(Setting::LIGHTS_HIESOLVER_CLUSTER_ESTIMATES, "lights.hiesolverClusterEstimates", 0, HsClusterEstimates),
    V_ENUM(Setting::LIGHTS_HIESOLVER_CLUSTER_KEY_ESTIMATES, "lights.hiesolverClusterKeyEstimates", 0, HsClusterKeyEstimates),
    // denoise. and adaptivity.
    V_ENUM(Setting::DENOISE_FILTER_TYPE, "denoise.filterType", 0, DenoisingMode),
    V_FLOAT(Setting::DENOISE_SENSITIVITY, "denoise.sensitivity", 1.f, 0.1f, 10.f),
    V_FLOAT(Setting::DENOISE_TEXTURE_BLUR, "denoise.textureBlur", 1.f, 0.000001f, 100.f),
    V_BOOL(Setting::DENOISE_FILTER_AFTER_END, "denoise.filterAfterEnd", true),
    V_BOOL(Setting::ADAPTIVITY_ENABLE, "adaptivity.enable", false),
    V_INT(Setting::ADAPTIVITY_INTERVAL, "adaptivity.interval", 5, 1, 999),
    V_FLOAT(Setting::ADAPTIVITY_TARGET_ERROR, "adaptivity.targetError", 0.f, 0.f, 1000.f),
    V_FLOAT(Setting::DENOISE_BLEND_AMOUNT, "denoise.blendAmount", 1.f, 0.f, 1.f),
    // gi.ic.
    V_BOOL(Setting::GI_IC_INCREMENTAL_BUILD, "gi.ic.incrementalBuild", false),
    V_STRING(Setting::GI_IC_INCREMENTAL_FILENAME, "gi.ic.incrementalFilename", u"incrementalIc.dat"),
    V_INT(Setting::GI_IC_HEMISPHERE_SUBDIV, "gi.ic.hemisphereSubdiv", 7, 1, 100),
    V_FLOAT(Setting::GI_IC_PRECOMP_AMOUNT, "gi.ic.precompAmount", 1.f, 0.f, 99.f),
    V_BOOL(Setting::GI_IC_PATHTRACING_CORNERS, "gi.ic.pathtracingCorners", true),
    V_FLOAT(Setting::GI_IC_MAX_ERROR, "gi.ic.maxError", 0.6f, 0.01f, 10.f),
    V_FLOAT(Setting::GI_IC_SMOOTHING, "gi.ic.smoothing", 1.8f, 1.f, 10.f),
    V_FLOAT(Setting::GI_IC_COLOR_THRESHOLD, "gi.ic.colorThreshold", 10.f, 0.01f, 10.f),
    V_FLOAT(Setting::GI_IC_RECORD_SPACING_MIN, "gi.ic.recordSpacingMin", 1.f, 0.01f, 500.f),
    V_FLOAT(Setting::GI_IC_RECORD_SPACING_MAX, "gi.ic.recordSpacingMax", 20.f, 0.1f, 500.f),
    V_BOOL(Setting::GI_IC_USE_ROT_GRAD, "gi.ic.useRotGrad", true),
    V_BOOL(Setting::GI_IC_USE_TRANS_GRAD, "gi.ic.useTransGrad", true),
    V_ENUM(Setting::GI_IC_INTERPOLATION_SCHEMA, "gi.ic.interpolationSchema", 1, IcInterpolationSchema),
    V_ENUM(Setting::GI_IC_SEARCH_STRUCTURE, "gi.ic.searchStructure", 0, IcSearchStructure),
    V_BOOL(Setting::GI_IC_RELAXED_INTERPOLATION, "gi.ic.relaxedInterpolation", true),
    V_ENUM(Setting::GI_IC_VIZ, "gi.ic.viz", 2, IcVizType),
    V_INT(Setting::GI_IC_MIN_INTERP_SAMPLES, "gi.ic.minInterpSamples", 2, 1, 20),
    // gi.hdCache.
    V_BOOL(Setting::GI_HD_CACHE_SAVE, "gi.hdCache.save", false),
    V_ENUM(Setting::GI_HD_CACHE_PRECALC_MODE, "gi.hdCache.precalcMode", 0, UhdCachePrecalcMode),
    V_STRING(Setting::GI_HD_CACHE_FILE, "gi.hdCache.file", u"C:/HdCache.hdc"),
    V_BOOL(Setting::GI_HD_CACHE_DO_VIZ, "gi.hdCache.doViz", false),
    // gi.uhdcache.
    V_FLOAT(Setting::GI_UHDCACHE_PRECISION, "gi.uhdcache.precision", 1.f, 0.01f, 20.f),
    V_FLOAT(Setting::GI_UHDCACHE_PRECOMP_DENSITY, "gi.uhdcache.precompDensity", 1.f, 0.01f, 999.f),
    V_INT(Setting::GI_UHDCACHE_INTERPOLATION_COUNT, "gi.uhdcache.interpolationCount", 5, 1, 10),
    V_INT(Setting::GI_UHDCACHE_RECORD_QUALITY, "gi.uhdcache.recordQuality", 512, 1, 99999),
    V_FLOAT(Setting::GI_UHDCACHE_NORMAL_SENSITIVITY, "gi.uhdcache.normalSensitivity", 2.f, 0.f, 99.f),
    V_FLOAT(Setting::GI_UHDCACHE_DIR_SENSITIVITY, "gi.uhdcache.dirSensitivity", 3.f, 0.f, 99.f),
    V_FLOAT(Setting::GI_UHDCACHE_GLOSS_THRESHOLD, "gi.uhdcache.glossThreshold", 0.9f, 0.1f, 1.f),
    V_FLOAT(Setting::GI_UHDCACHE_STRICTNESS, "gi.uhdcache.strictness", 0.075f, 0.f, 99.f),
    V_FLOAT(Setting::GI_UHDCACHE_MSI, "gi.uhdcache.msi", 3.f, 0.f, 9999.f),
    V_BOOL(Setting::GI_UHDCACHE_CORRELATE_PRECOMP, "gi.uhdcache.correlatePrecomp", true),
    // gi.photons.
    V_INT(Setting::GI_PHOTONS_EMITTED, "gi.photons.emitted", 5000000, 1000, 100000000),
    V_BOOL(Setting::GI_PHOTONS_STORE_DIRECT, "gi.photons.storeDirect", true),
    V_INT(Setting::GI_PHOTONS_DEPTH, "gi.photons.depth", -1, -1, 100),
    V_INT(Setting::GI_PHOTONS_LOOKUP_COUNT, "gi.photons.lookupCount", 50, 1, 1000),
    V_ENUM(Setting::GI_PHOTONS_FILTER, "gi.photons.filter", 1, PhotonKernelType),
    // gi.vpl.
    V_INT(Setting::GI_VPL_EMITTED_COUNT, "gi.vpl.emittedCount", 1000000, 1, 9999999),
    V_INT(Setting::GI_VPL_USED_COUNT, "gi.vpl.usedCount", 150, 1, 9999),
    V_INT(Setting::GI_VPL_PROGRESSIVE_BATCH, "gi.vpl.progressiveBatch", 150, 1, 9999),
    V_FLOAT(Setting::GI_VPL_CLAMPING, "gi.vpl.clamping", 50.f, 0.f, 999.f),
    // gi.ppm.
    V_INT(Setting::GI_PPM_PT_SAMPLES_PER_ITER, "gi.ppm.ptSamplesPerIter", 1, 1, 50),
    V_INT(Setting::GI_PPM_PHOTONS_PER_ITER, "gi.ppm.photonsPerIter", 5000000, 1000, 99000000),
    V_FLOAT(Setting::GI_PPM_ALPHA, "gi.ppm.alpha", 0.666f, 0.01f, 1.f),
    V_FLOAT(Setting::GI_PPM_INITIAL_RADIUS, "gi.ppm.initialRadius", 2.f, 0.0001f, 200.f),
    // gi.vcm.
    V_BOOL(Setting::GI_VCM_MIS, "gi.vcm.mis", true),
    V_ENUM(Setting::GI_VCM_MODE, "gi.vcm.mode", 4, VcmMode),
};
// clang-format on

#undef V_INT
#undef V_FLOAT
#undef V_BOOL
#undef V_STRING
#undef V_ENUM

// The six settings written even when unchanged, whose defaults differ outside the development
// environment.
struct EnvironmentDefault {
    // Must be the id of a row in CORE_DESCRIPTORS, since registration looks the descriptor up by
    // it.
    int id;
    // Repeats the default written in the table. It cannot be read back from there, because
    // registration overwrites the descriptor's default: after a start with release defaults,
    // shading.maxSampleIntensity holds 20, and only this field still knows the 0. Change it
    // together with the table row.
    PropertyValue tableDefault;
    // Has to be of the row's stored type and within its range. The enum setting
    // image.prefilter.type therefore takes an int, and the 4 for shading.secondarySolver is
    // exactly that row's upper limit.
    PropertyValue releaseDefault;
};

// The list is a local static, built on the first call and kept until the process ends, so the
// returned reference stays valid and no other file's initialisation order matters.
const std::vector<EnvironmentDefault>& environmentDefaults() {
    static const std::vector<EnvironmentDefault> defaults = {
        {Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(0.f), PropertyValue(20.f)},
        {Setting::LIGHTS_SAMPLES_MULT, PropertyValue(1.f), PropertyValue(2.f)},
        {Setting::SHADING_EXIT_COLOR, PropertyValue(0.f, 0.f, 1.f), PropertyValue(0.f, 0.f, 0.f)},
        {Setting::IMAGE_PREFILTER_TYPE, PropertyValue(0), PropertyValue(2)},
        {Setting::SHADING_SECONDARY_SOLVER, PropertyValue(1), PropertyValue(4)},
        {Setting::ADAPTIVITY_ENABLE, PropertyValue(false), PropertyValue(true)},
    };
    return defaults;
}

} // namespace

// The index is not checked: it must be from 0 to CORE_DESCRIPTORS_COUNT - 1. The reference leads
// into the table itself, so a write through it changes the setting's descriptor for everyone.
PropertyDescriptor& coreDescriptor(int index) {
    return CORE_DESCRIPTORS[index];
}

// Searches the table from the start and returns the writable entry. The linear scan is cheap
// enough for its use here, one lookup per environment-dependent setting at each registration.
PropertyDescriptor& coreDescriptorById(int id) {
    for (PropertyDescriptor& descriptor : CORE_DESCRIPTORS) {
        if (descriptor.id == id) {
            return descriptor;
        }
    }
    // Reached only for an id without a row. No return follows, so this must not come back: running
    // off the end of a function that returns a reference is undefined behaviour.
    VELMIX_STOP();
}

// Makes the table ready for the given environment. It can be called again, also with the other
// environment: adding to the list is skipped then, while flags, defaults and hash are set anew on
// each call.
void registerCoreDescriptors(bool developmentEnvironment) {
    const int count = CORE_DESCRIPTORS_COUNT;
    // A second start-up without a shut-down between finds them registered: the list keeps each
    // descriptor once.
    const bool registered = PropertyDescriptor::get(coreDescriptor(0).id) == &coreDescriptor(0);
    for (int i = 0; i < count; ++i) {
        PropertyDescriptor& descriptor = coreDescriptor(i);
        // One answer serves the whole table: it was taken from the first descriptor before the
        // loop began, as the loop adds the rows together. Testing inside the loop with that same
        // descriptor would turn true after the first addition and leave out the rest.
        if (!registered) {
            PropertyDescriptor::addDescriptor(&descriptor);
        }
        // The working directory is the one core setting that does not get the scene flag.
        if (descriptor.id != Setting::SYSTEM_WORKING_DIRECTORY) {
            // Or-ing the bit in keeps the descriptor's other flags and makes a repeated call
            // harmless.
            descriptor.flags |= PropertyDescriptor::SCENE_SETTING;
        }
    }
    // Runs on each call, not only the first, because the environment may differ from that of the
    // previous start-up.
    for (const EnvironmentDefault& entry : environmentDefaults()) {
        // Core descriptors are registered above, so the lookup cannot fail.
        PropertyDescriptor& descriptor = coreDescriptorById(entry.id);
        // Needed because the default depends on the environment. If an unchanged
        // lights.samplesMult of 1 were left out when saved in a development environment, a release
        // start would fill in 2 on loading. Writing the value regardless keeps it the same in
        // both.
        descriptor.flags |= PropertyDescriptor::ALWAYS_SAVED;
        // Both cases assign, so a default left by an earlier call is replaced:
        // shading.maxSampleIntensity goes from 20 back to 0 when a development start follows a
        // release one.
        descriptor.defaultValue = developmentEnvironment ? entry.tableDefault : entry.releaseDefault;
    }
    // A temporary list of pointers in table order, needed because the hash function takes an array
    // of pointers while the table stores the descriptors themselves. It lives only until this
    // function returns.
    const PropertyDescriptor* all[CORE_DESCRIPTORS_COUNT];
    for (int i = 0; i < count; ++i) {
        all[i] = &coreDescriptor(i);
    }
    // Must stay last, so that the descriptors passed in already carry the flags and defaults of
    // this start-up. The environment is passed along as well.
    setDescriptorsHash(descriptorsHashOf(all, count, developmentEnvironment));
}

} // namespace Velmix::Detail

namespace Velmix {

// The entry point for start-up code: it finds out which environment the process runs in and leaves
// the work to the function above. That one takes the environment as an argument, so a caller can
// also ask for either set of defaults directly.
void PropertyDescriptor::registerCoreDescriptors() {
    // The Detail qualifier is required. Both functions have the same name, and an unqualified call
    // would find this member first, which takes no argument.
    Detail::registerCoreDescriptors(Utils::isDevelopmentEnviro());
}

} // namespace Velmix
