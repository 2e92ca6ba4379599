/*
 * Copies the host's settings into one typed record for a frame and derives the image size, region
 * and path depths from it. A Reader supplies the values: with a pass it first collects and clamps
 * the registered scene settings, without one each typed read goes straight to the host.
 * readAndWriteBack uses the pass and returns the corrected values to the host, while the public
 * read leaves the host's settings as they are. In both cases resolve runs last, since it works on
 * fields that must already be filled.
 */
#include "core/structs/FrameSettings.h"

#include "base/common/Exception.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "core/api/Settings.h"
#include "core/common/RenderRegion.h"
#include "core/common/SettingsReader.h"

#include <map>
#include <set>

namespace Velmix {

namespace {

/// The typed reads of the record. With a pass, one pass over the registered scene settings
/// first reads each once from the host's settings and clamps it (reporting the change; the
/// enumerations too); the typed reads then take their values from there, an id outside the pass
/// from the host's settings.
class Reader {
public:
    // The record is written here alone, to collect the clamped values; the typed reads do not
    // touch it. Without a pass m_values stays empty, so value() turns to the host for each id.
    Reader(const Abstract::Settings& settings, Abstract::Logger* logger, FrameSettings& record, bool pass)
        : m_settings(settings), m_logger(logger) {
        if (!pass) {
            return;
        }
        // The insertion is the last part of the condition below, so an id is marked as seen only
        // for a scene setting whose descriptor is the one the registry returns for that id. A
        // descriptor that turns up at two positions is then skipped the second time.
        std::set<int> seen;
        for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
            const PropertyDescriptor* descriptor = PropertyDescriptor::getNth(i);
            // A descriptor registered more than once (the registry keeps every registration) is
            // read once.
            if (!(descriptor->flags & PropertyDescriptor::SCENE_SETTING) ||
                PropertyDescriptor::get(descriptor->id) != descriptor || !seen.insert(descriptor->id).second) {
                continue;
            }
            PropertyValue value;
            try {
                value = settings.get(descriptor->id);
            } catch (const Exception&) {
                // A setting the host cannot deliver does not stop the pass. It is missing from
                // m_values, so a typed read of it asks the host again, and an exception thrown
                // then reaches the caller of read.
                continue;
            }
            // Just the values that clamping changed go into the record, since this list is what
            // readAndWriteBack returns to the host.
            if (descriptor->hasRange() && SettingsReader::clampAndReport(descriptor->id, value, logger)) {
                record.clamped.emplace_back(descriptor->id, value);
            }
            // Stored after clamping, so the typed reads see the corrected value and their own
            // clamp finds nothing left to change.
            m_values.emplace(descriptor->id, value);
        }
    }

    // Clamps a local copy, so an out-of-range value is corrected in the record but not in the
    // host's settings. Without a pass, this is where an integer gets its range applied.
    int integer(int id) const {
        PropertyValue v = value(id);
        v.checkType(PropertyValue::INT);
        SettingsReader::clampAndReport(id, v, m_logger);
        return v.getInt();
    }
    float real(int id) const {
        PropertyValue v = value(id);
        v.checkType(PropertyValue::FLOAT);
        SettingsReader::clampAndReport(id, v, m_logger);
        return v.getFloat();
    }
    // Booleans, vectors and strings are taken without a clamp here; a range could reach them only
    // through the pass.
    bool flag(int id) const { return value(id).getBool(); }
    Float4 vector(int id) const { return value(id).getVector(); }
    String text(int id) const { return value(id).getString(); }
    /// Read as given: the enumerations that pick a component, and the random seed.
    int asGiven(int id) const { return value(id).getInt(); }

private:
    // Values from the pass take precedence, which also affects asGiven: with a pass it returns the
    // collected value, clamped if its descriptor has a range, and without one the host's raw
    // value.
    PropertyValue value(int id) const {
        const auto found = m_values.find(id);
        return found != m_values.end() ? found->second : m_settings.get(id);
    }

    const Abstract::Settings& m_settings;
    Abstract::Logger* m_logger;
    // Filled in the constructor and constant afterwards, so repeated reads of an id from the pass
    // agree even if the host's setting changes meanwhile.
    std::map<int, PropertyValue> m_values;
};

/// colorMap.gamma, .highlightCompression, .colorTemp, .contrast, .tint, .usePhotographic, .fStop,
/// .shutterSpeed, .iso, .simpleExposure and denoise.blendAmount, in this order.
ColorMappingParams readColorMapping(const Reader& r) {
    using namespace Setting;
    ColorMappingParams p;
    p.gamma = r.real(COLOR_MAP_GAMMA);
    p.highlightCompression = r.real(COLOR_MAP_HIGHLIGHT_COMPRESSION);
    p.colorTemp = r.real(COLOR_MAP_COLOR_TEMP);
    p.contrast = r.real(COLOR_MAP_CONTRAST);
    const Float4 tint = r.vector(COLOR_MAP_TINT);
    // A NaN lane is floored too.
    const auto floor = [](float v) { return v >= 1e-6f ? v : 1e-6f; };
    // Each lane is floored on its own, w included: a tint of (0, 0.5, 1, 1) becomes (1e-6, 0.5, 1,
    // 1).
    p.tint = Float4(floor(tint[0]), floor(tint[1]), floor(tint[2]), floor(tint[3]));
    p.usePhotographic = r.flag(COLOR_MAP_USE_PHOTOGRAPHIC);
    p.fStop = r.real(COLOR_MAP_F_STOP);
    // The setting is a speed and the record holds a time, so 125 becomes 0.008.
    p.exposureTime = 1.f / r.real(COLOR_MAP_SHUTTER_SPEED);
    p.iso = r.real(COLOR_MAP_ISO);
    p.simpleExposure = r.real(COLOR_MAP_SIMPLE_EXPOSURE);
    // A denoiser setting that travels with the colour mapping parameters, so it is missing from
    // the denoise group filled in read().
    p.blendAmount = r.real(DENOISE_BLEND_AMOUNT);
    return p;
}

} // namespace

// Computes the derived fields from the raw ones. It reads the image, shading and gi groups, so it
// must run again whenever one of their source fields is changed by hand.
void FrameSettings::resolve() {
    // The size comes first because the region is worked out relative to it.
    image.size = imageResolution(image.width, image.height);
    Pixel region[2];
    renderRegion(image.size, image.regionStartX, image.regionStartY, image.regionEndX, image.regionEndY, region);
    image.regionStart = region[0];
    image.regionEnd = region[1];

    depth.shading = shading.maxRayDepth;
    // The tracer's depth is one less than the shading depth. A maxRayDepth of 10 gives shading 10
    // and tracer 9.
    depth.tracer = shading.maxRayDepth - 1;
    // A photon depth of 1 or more is lowered by one in the same way, so 5 gives 4. Zero or less
    // means no limit of its own, and the tracer's depth is used: 9 in the example above.
    depth.photons = gi.photonsDepth >= 1 ? gi.photonsDepth - 1 : depth.tracer;
}

FrameSettings FrameSettings::readAndWriteBack(Abstract::Settings& settings, Abstract::Logger* logger) {
    FrameSettings f = read(settings, logger, true);
    // The host is written after all reading is done, and just for the settings that clamping
    // changed; the others are not set again.
    for (const auto& [id, value] : f.clamped) {
        settings.set(id, value);
    }
    return f;
}

FrameSettings FrameSettings::read(const Abstract::Settings& settings, Abstract::Logger* logger) {
    // Without the pass f.clamped stays empty: values are still clamped in the typed reads, but
    // there is no list to write back.
    return read(settings, logger, false);
}

FrameSettings FrameSettings::read(const Abstract::Settings& settings, Abstract::Logger* logger, bool pass) {
    using namespace Setting;
    // The record must exist before the Reader, whose constructor already adds the clamped values
    // to it.
    FrameSettings f;
    const Reader r(settings, logger, f, pass);

    f.system.drMaxDumpPixels = r.integer(SYSTEM_DR_MAX_DUMP_PIXELS);
    // This path and the export path are trimmed, so text of blanks alone counts as empty. The
    // working directory and the GI file names further down are kept exactly as given.
    f.system.sceneReportFile = r.text(SYSTEM_SCENE_REPORT_FILE).trim();
    f.system.sceneExportPath = r.text(SYSTEM_SCENE_EXPORT_PATH).trim();
    f.system.exportVxgeo = r.flag(SYSTEM_EXPORT_VXGEO);
    f.system.exportMapChannel = r.integer(SYSTEM_EXPORT_MAP_CHANNEL);
    f.system.randomSampler = r.asGiven(SYSTEM_RANDOM_SAMPLER);
    // The seed is read without a typed clamp, like the component choices.
    f.system.randomSeed = r.asGiven(SYSTEM_RANDOM_SEED);
    f.system.numThreads = r.integer(SYSTEM_NUM_THREADS);
    f.system.showPrevisualizations = r.flag(SYSTEM_SHOW_PREVISUALIZATIONS);
    f.system.minimizePrecomp = r.flag(SYSTEM_MINIMIZE_PRECOMP);
    f.system.threadPriority = r.integer(SYSTEM_THREAD_PRIORITY);
    f.system.workingDirectory = r.text(SYSTEM_WORKING_DIRECTORY);

    f.geometry.shadowBias = r.real(GEOMETRY_SHADOW_BIAS);
    f.geometry.minInstanceSaving = r.integer(GEOMETRY_MIN_INSTANCE_SAVING);
    f.geometry.maxNormalDiff = r.real(GEOMETRY_MAX_NORMAL_DIFF);
    // Choices read through asGiven are not clamped by the typed read, unlike integer modes such as
    // displaceSubdivType, which go through integer().
    f.geometry.accelerationStructure = r.asGiven(GEOMETRY_ACCELERATION_STRUCTURE);
    f.geometry.embreeLowMemory = r.flag(GEOMETRY_EMBREE_LOW_MEMORY);
    f.geometry.embreeHighQuality = r.flag(GEOMETRY_EMBREE_HIGH_QUALITY);
    f.geometry.embreePrecise = r.flag(GEOMETRY_EMBREE_PRECISE);
    f.geometry.bvhCostIteration = r.real(GEOMETRY_BVH_COST_ITERATION);
    f.geometry.bvhCostTriangle = r.real(GEOMETRY_BVH_COST_TRIANGLE);
    f.geometry.bvhLeafSizeMin = r.integer(GEOMETRY_BVH_LEAF_SIZE_MIN);
    f.geometry.bvhLeafSizeMax = r.integer(GEOMETRY_BVH_LEAF_SIZE_MAX);
    f.geometry.displaceSubdivType = r.integer(GEOMETRY_DISPLACE_SUBDIV_TYPE);
    f.geometry.displaceMaxSizeScreen = r.real(GEOMETRY_DISPLACE_MAX_SIZE_SCREEN);
    f.geometry.displaceMaxSizeWorld = r.real(GEOMETRY_DISPLACE_MAX_SIZE_WORLD);
    f.geometry.displaceFilterMap = r.flag(GEOMETRY_DISPLACE_FILTER_MAP);
    f.geometry.displaceSmoothNormals = r.flag(GEOMETRY_DISPLACE_SMOOTH_NORMALS);
    f.geometry.displaceMaxSizeScreenOutFrustumMultiplier =
        r.real(GEOMETRY_DISPLACE_MAX_SIZE_SCREEN_OUT_FRUSTUM_MULTIPLIER);

    f.progressive.passLimit = r.integer(PROGRESSIVE_PASS_LIMIT);
    f.progressive.timeLimit = r.integer(PROGRESSIVE_TIME_LIMIT);

    f.image.width = r.integer(IMAGE_WIDTH);
    f.image.height = r.integer(IMAGE_HEIGHT);
    // The region is stored raw here; resolve turns it into regionStart and regionEnd once the
    // image size is known.
    f.image.regionStartX = r.integer(IMAGE_REGION_START_X);
    f.image.regionStartY = r.integer(IMAGE_REGION_START_Y);
    f.image.regionEndX = r.integer(IMAGE_REGION_END_X);
    f.image.regionEndY = r.integer(IMAGE_REGION_END_Y);
    f.image.prefilterType = r.asGiven(IMAGE_PREFILTER_TYPE);
    f.image.prefilterWidth = r.real(IMAGE_PREFILTER_WIDTH);

    // Uses the same Reader, so the colour mapping sees the values of the same pass as the rest of
    // the record.
    f.colorMap = readColorMapping(r);

    f.shading.enable = r.flag(SHADING_ENABLE);
    f.shading.enableAa = r.flag(SHADING_ENABLE_AA);
    f.shading.renderEngine = r.asGiven(SHADING_RENDER_ENGINE);
    f.shading.primarySolver = r.asGiven(SHADING_PRIMARY_SOLVER);
    f.shading.secondarySolver = r.asGiven(SHADING_SECONDARY_SOLVER);
    f.shading.maxSampleIntensity = r.real(SHADING_MAX_SAMPLE_INTENSITY);
    f.shading.giToAaRatio = r.integer(SHADING_GI_TO_AA_RATIO);
    f.shading.firstPassQuality = r.real(SHADING_FIRST_PASS_QUALITY);
    f.shading.exitColor = r.vector(SHADING_EXIT_COLOR);
    // Also the source of the tracer's depth, and of the photons' depth when photonsDepth is below
    // 1.
    f.shading.maxRayDepth = r.integer(SHADING_MAX_RAY_DEPTH);
    f.shading.fbSampleClamp = r.real(SHADING_FB_SAMPLE_CLAMP);
    f.shading.disableMotionBlur = r.flag(SHADING_DISABLE_MOTION_BLUR);

    f.lights.samplesMult = r.real(LIGHTS_SAMPLES_MULT);
    f.lights.texturedRes = r.real(LIGHTS_TEXTURED_RES);
    f.lights.samplingMode = r.integer(LIGHTS_SAMPLING_MODE);
    f.lights.envResolution = r.integer(LIGHTS_ENV_RESOLUTION);
    f.lights.areaMethod = r.integer(LIGHTS_AREA_METHOD);
    f.lights.solver = r.asGiven(LIGHTS_SOLVER);
    f.lights.enviroSolver = r.asGiven(LIGHTS_ENVIRO_SOLVER);
    f.lights.enviroSubdivThreshold = r.real(LIGHTS_ENVIRO_SUBDIV_THRESHOLD);
    f.lights.enviroDistance = r.real(LIGHTS_ENVIRO_DISTANCE);
    f.lights.portalSampleFraction = r.real(LIGHTS_PORTAL_SAMPLE_FRACTION);
    f.lights.solverFracLocal = r.real(LIGHTS_SOLVER_FRAC_LOCAL);
    f.lights.solverFractGlobal = r.real(LIGHTS_SOLVER_FRACT_GLOBAL);
    f.lights.hiesolverCutError = r.real(LIGHTS_HIESOLVER_CUT_ERROR);
    f.lights.hiesolverCutSize = r.integer(LIGHTS_HIESOLVER_CUT_SIZE);
    f.lights.hiesolverInitCutSize = r.integer(LIGHTS_HIESOLVER_INIT_CUT_SIZE);
    f.lights.hiesolverCutLevel = r.integer(LIGHTS_HIESOLVER_CUT_LEVEL);
    // The clustering choices from here to the key estimates are taken as given, while the cut
    // sizes and level above are clamped to their ranges.
    f.lights.hiesolverClusteringAlgorithm = r.asGiven(LIGHTS_HIESOLVER_CLUSTERING_ALGORITHM);
    f.lights.hiesolverClusteringMetric = r.asGiven(LIGHTS_HIESOLVER_CLUSTERING_METRIC);
    f.lights.hiesolverClusteringStructure = r.asGiven(LIGHTS_HIESOLVER_CLUSTERING_STRUCTURE);
    f.lights.hiesolverClusteringStart = r.asGiven(LIGHTS_HIESOLVER_CLUSTERING_START);
    f.lights.hiesolverClusterEstimates = r.asGiven(LIGHTS_HIESOLVER_CLUSTER_ESTIMATES);
    f.lights.hiesolverClusterKeyEstimates = r.asGiven(LIGHTS_HIESOLVER_CLUSTER_KEY_ESTIMATES);

    f.denoise.filterType = r.asGiven(DENOISE_FILTER_TYPE);
    f.denoise.sensitivity = r.real(DENOISE_SENSITIVITY);
    f.denoise.textureBlur = r.real(DENOISE_TEXTURE_BLUR);
    f.denoise.filterAfterEnd = r.flag(DENOISE_FILTER_AFTER_END);

    f.adaptivity.enable = r.flag(ADAPTIVITY_ENABLE);
    f.adaptivity.interval = r.integer(ADAPTIVITY_INTERVAL);
    f.adaptivity.targetError = r.real(ADAPTIVITY_TARGET_ERROR);

    f.gi.icSearchStructure = r.asGiven(GI_IC_SEARCH_STRUCTURE);
    f.gi.hdCacheSave = r.flag(GI_HD_CACHE_SAVE);
    f.gi.hdCachePrecalcMode = r.integer(GI_HD_CACHE_PRECALC_MODE);
    f.gi.hdCacheFile = r.text(GI_HD_CACHE_FILE);
    f.gi.hdCacheDoViz = r.flag(GI_HD_CACHE_DO_VIZ);
    f.gi.uhdcachePrecision = r.real(GI_UHDCACHE_PRECISION);
    f.gi.uhdcachePrecompDensity = r.real(GI_UHDCACHE_PRECOMP_DENSITY);
    f.gi.uhdcacheInterpolationCount = r.integer(GI_UHDCACHE_INTERPOLATION_COUNT);
    f.gi.uhdcacheRecordQuality = r.integer(GI_UHDCACHE_RECORD_QUALITY);
    f.gi.uhdcacheNormalSensitivity = r.real(GI_UHDCACHE_NORMAL_SENSITIVITY);
    f.gi.uhdcacheDirSensitivity = r.real(GI_UHDCACHE_DIR_SENSITIVITY);
    f.gi.uhdcacheGlossThreshold = r.real(GI_UHDCACHE_GLOSS_THRESHOLD);
    f.gi.uhdcacheStrictness = r.real(GI_UHDCACHE_STRICTNESS);
    f.gi.uhdcacheMsi = r.real(GI_UHDCACHE_MSI);
    f.gi.uhdcacheCorrelatePrecomp = r.flag(GI_UHDCACHE_CORRELATE_PRECOMP);

    f.gi.icIncrementalBuild = r.flag(GI_IC_INCREMENTAL_BUILD);
    f.gi.icIncrementalFilename = r.text(GI_IC_INCREMENTAL_FILENAME);
    f.gi.icHemisphereSubdiv = r.integer(GI_IC_HEMISPHERE_SUBDIV);
    f.gi.icPrecompAmount = r.real(GI_IC_PRECOMP_AMOUNT);
    f.gi.icPathtracingCorners = r.flag(GI_IC_PATHTRACING_CORNERS);
    f.gi.icMaxError = r.real(GI_IC_MAX_ERROR);
    f.gi.icSmoothing = r.real(GI_IC_SMOOTHING);
    f.gi.icColorThreshold = r.real(GI_IC_COLOR_THRESHOLD);
    f.gi.icRecordSpacingMin = r.real(GI_IC_RECORD_SPACING_MIN);
    f.gi.icRecordSpacingMax = r.real(GI_IC_RECORD_SPACING_MAX);
    f.gi.icUseRotGrad = r.flag(GI_IC_USE_ROT_GRAD);
    f.gi.icUseTransGrad = r.flag(GI_IC_USE_TRANS_GRAD);
    f.gi.icInterpolationSchema = r.integer(GI_IC_INTERPOLATION_SCHEMA);
    f.gi.icViz = r.integer(GI_IC_VIZ);
    f.gi.icMinInterpSamples = r.integer(GI_IC_MIN_INTERP_SAMPLES);

    f.gi.photonsEmitted = r.integer(GI_PHOTONS_EMITTED);
    f.gi.photonsStoreDirect = r.flag(GI_PHOTONS_STORE_DIRECT);
    // Zero or less is a valid value with a meaning of its own: resolve then gives the photons the
    // tracer's depth.
    f.gi.photonsDepth = r.integer(GI_PHOTONS_DEPTH);
    f.gi.photonsLookupCount = r.integer(GI_PHOTONS_LOOKUP_COUNT);
    f.gi.photonsFilter = r.asGiven(GI_PHOTONS_FILTER);

    f.gi.vplEmittedCount = r.integer(GI_VPL_EMITTED_COUNT);
    f.gi.vplUsedCount = r.integer(GI_VPL_USED_COUNT);
    f.gi.vplProgressiveBatch = r.integer(GI_VPL_PROGRESSIVE_BATCH);
    f.gi.vplClamping = r.real(GI_VPL_CLAMPING);

    f.gi.ppmPtSamplesPerIter = r.integer(GI_PPM_PT_SAMPLES_PER_ITER);
    f.gi.ppmPhotonsPerIter = r.integer(GI_PPM_PHOTONS_PER_ITER);
    f.gi.ppmAlpha = r.real(GI_PPM_ALPHA);
    f.gi.ppmInitialRadius = r.real(GI_PPM_INITIAL_RADIUS);

    f.gi.vcmMis = r.flag(GI_VCM_MIS);
    f.gi.vcmMode = r.asGiven(GI_VCM_MODE);
    // Must stay after the last read, because the derived size, region and depths would otherwise
    // come from fields not yet filled.
    f.resolve();
    return f;
}

} // namespace Velmix
