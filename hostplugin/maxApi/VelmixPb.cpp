/*
 * Declares the renderer's parameter block, reports changes to it and converts blocks saved by
 * older versions. Two tables drive the declaration: the host-side rows become property
 * descriptors, and the block rows become host parameter definitions that mostly take type, range
 * and default from the descriptor with the same id. buildRendererParamBlock registers the
 * host-side descriptors before it declares the parameters, because declaredParam looks them up by
 * id. Later, a change to a live parameter passes through the one accessor, is collected under its
 * lock and reaches the renderer in a posted task. After loading, convertRendererBlock moves old
 * values into their present parameters, steered by the saved version.
 */
#include "hostplugin/maxApi/VelmixPb.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "core/api/ICore.h"
#include "core/api/SettingIds.h"
#include "host/objects/HostText.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostutils/contract/PluginContract.h"

#include <deque>
#include <vector>

namespace Velmix {

namespace {

// Default of the renderStamp row, which declaredParam copies on into the block's string default.
// The % codes pass through here unexpanded.
const char16_t* const RENDER_STAMP_DEFAULT =
    u"Velmix Renderer | %c | Time: %pt | Passes: %pp | Primitives: %si | Rays/s: %pr";

// Source row for one PropertyDescriptor. The rows are constant; hostDescriptorStore copies them
// into descriptors, and only those copies are adjusted later, so the table itself keeps the
// development defaults for the whole run.
struct HostDescriptorRow {
    // The key that ties the tables together: a BlockRow with the same id finds this setting
    // through PropertyDescriptor::get. A setting that is missing from the block table still gets a
    // descriptor, but no parameter in the block, as with isBaking.
    int id;
    // Also becomes the parameter's internal name when the block row has none of its own, so
    // changing a key here renames the parameter in the block too.
    const char* key;
    // Must agree with the kind of value in defaultValue, since declaredParam picks the getter
    // (getInt, getFloat, getBool and so on) by the type and not by what the value holds.
    int type;
    PropertyValue defaultValue;
    // Lower limit, read for INT and FLOAT settings. BOOL, STRING and VEC3 rows leave both limits
    // as an empty PropertyValue, because declaredParam sets no range for them. A new numeric row
    // needs both limits filled in.
    PropertyValue minValue;
    // Upper limit, inclusive counterpart of minValue. For dof.bokehBlades the row reads default 6,
    // minimum 3 and maximum 128, and these three numbers arrive unchanged in the host's parameter
    // definition.
    PropertyValue maxValue;
};

// The host-side settings in registration order. Defaults that differ in a development
// environment hold the development value here; the registration sets the users' value.
const HostDescriptorRow HOST_DESCRIPTOR_ROWS[] = {
    {RendererSetting::LOCK_MAX, "lockMax", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::MTL_EDITOR_CUSTOM, "mtlEditor.custom", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::MTL_EDITOR_QUALITY, "mtlEditor.quality", PropertyValue::FLOAT, PropertyValue(1.f), PropertyValue(0.01f), PropertyValue(99.f)},
    {RendererSetting::MTL_EDITOR_LIGHTS_SIZE, "mtlEditor.lightsSize", PropertyValue::FLOAT, PropertyValue(1.f), PropertyValue(0.01f), PropertyValue(1.5f)},
    {RendererSetting::MTL_EDITOR_LIGHTS_INTENSITY, "mtlEditor.lightsIntensity", PropertyValue::FLOAT, PropertyValue(1.f), PropertyValue(0.01f), PropertyValue(99.f)},
    {RendererSetting::RESUME_FILENAME, "resumeFilename", PropertyValue::STRING, PropertyValue(String()), PropertyValue(), PropertyValue()},
    {RendererSetting::IS_INTERACTIVE, "isInteractive", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::IS_BAKING, "isBaking", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::IS_RESUMED, "isResumed", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::STRING_OPTIONS, "stringOptions", PropertyValue::STRING, PropertyValue(u"# additional string options: one per line, format: [type] [name] = [value]"), PropertyValue(), PropertyValue()},
    {RendererSetting::ROLLOUTS_STATUS, "rolloutsStatus", PropertyValue::STRING, PropertyValue(u"0001"), PropertyValue(), PropertyValue()},
    {RendererSetting::GI_UHDCACHE_PRESET, "gi.uhdcache.preset", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(0)), PropertyValue(int(1))},
    {RendererSetting::LOCK_SAMPLING_PATTERN, "lockSamplingPattern", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::RENDER_SELECTED_MODE, "renderSelected.mode", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(0)), PropertyValue(int(3))},
    {RendererSetting::RENDER_SELECTED_OBJECT_ID, "renderSelected.objectId", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(0)), PropertyValue(int(999))},
    {RendererSetting::RENDER_SELECTED_INCLUDE_MODE, "renderSelected.includeMode", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::LIGHTS_RENDER_HIDDEN, "lights.renderHidden", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::ALPHA_ALWAYS_SOLID, "alphaAlwaysSolid", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::SUBSTITUTE_TEXMAPS, "substituteTexmaps", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::TEXMAP_FILTERING, "texmapFiltering", PropertyValue::INT, PropertyValue(int(1)), PropertyValue(int(0)), PropertyValue(int(2))},
    {RendererSetting::MTL_OVERRIDE_ENABLED, "mtlOverride.enabled", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::MTL_OVERRIDE_INCLUDE_MODE, "mtlOverride.includeMode", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::MTL_OVERRIDE_PRESERVE_DISPLACEMENT, "mtlOverride.preserveDisplacement", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::MULTITHREADED_PARSING, "multithreadedParsing", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::CLONE_TEXMAPS, "cloneTexmaps", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::DOF_USE, "dof.use", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::DOF_BOKEH_SHAPE, "dof.bokehShape", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(0)), PropertyValue(int(2))},
    {RendererSetting::DOF_BOKEH_BLADES, "dof.bokehBlades", PropertyValue::INT, PropertyValue(int(6)), PropertyValue(int(3)), PropertyValue(int(128))},
    {RendererSetting::DOF_BOKEH_ROTATION, "dof.bokehRotation", PropertyValue::FLOAT, PropertyValue(0.f), PropertyValue(-360.f), PropertyValue(360.f)},
    {RendererSetting::DOF_BOKEH_RESOLUTION, "dof.bokehResolution", PropertyValue::INT, PropertyValue(int(500)), PropertyValue(int(10)), PropertyValue(int(2000))},
    {RendererSetting::DOF_FOCAL_DISTANCE, "dof.focalDistance", PropertyValue::FLOAT, PropertyValue(100.f), PropertyValue(0.001f), PropertyValue(1e10f)},
    {RendererSetting::DOF_SENSOR_WIDTH, "dof.sensorWidth", PropertyValue::FLOAT, PropertyValue(36.f), PropertyValue(1e-06f), PropertyValue(1e8f)},
    {RendererSetting::MB_USE_CAMERA, "mb.useCamera", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::MB_USE_GEOMETRY, "mb.useGeometry", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::MB_SEGMENTS_TRANSFORM, "mb.segmentsTransform", PropertyValue::INT, PropertyValue(int(6)), PropertyValue(int(1)), PropertyValue(int(128))},
    {RendererSetting::MB_SEGMENTS_GEOMETRY, "mb.segmentsGeometry", PropertyValue::INT, PropertyValue(int(3)), PropertyValue(int(1)), PropertyValue(int(64))},
    {RendererSetting::MB_FRAME_OFFSET, "mb.frameOffset", PropertyValue::FLOAT, PropertyValue(0.f), PropertyValue(-1.f), PropertyValue(1.f)},
    {RendererSetting::VFB_AUTOSAVE_ENABLE, "vfb.autosave.enable", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::VFB_AUTOSAVE_INTERVAL, "vfb.autosave.interval", PropertyValue::FLOAT, PropertyValue(10.f), PropertyValue(0.01f), PropertyValue(1440.f)},
    {RendererSetting::VFB_AUTOSAVE_FILENAME, "vfb.autosave.filename", PropertyValue::STRING, PropertyValue(u"C:/autosave.exr"), PropertyValue(), PropertyValue()},
    {RendererSetting::VFB_AUTOSAVE_COUNT, "vfb.autosave.count", PropertyValue::INT, PropertyValue(int(5)), PropertyValue(int(0)), PropertyValue(int(999))},
    {RendererSetting::VFB_AUTOSAVE_COUNT_END, "vfb.autosave.countEnd", PropertyValue::INT, PropertyValue(int(3)), PropertyValue(int(0)), PropertyValue(int(999))},
    {RendererSetting::VFB_TYPE, "vfb.type", PropertyValue::INT, PropertyValue(int(2)), PropertyValue(int(0)), PropertyValue(int(3))},
    {RendererSetting::VFB_CLEAR_BETWEEN_RENDERS, "vfb.clearBetweenRenders", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::VFB_IMMEDIATE_REDRAW, "vfb.immediateRedraw", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::RENDER_STAMP, "renderStamp", PropertyValue::STRING, PropertyValue(RENDER_STAMP_DEFAULT), PropertyValue(), PropertyValue()},
    {RendererSetting::RENDERSTAMP_USE, "renderstamp.use", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::COLORMAP_ADDITIONAL_GAMMA, "colormap.additionalGamma", PropertyValue::FLOAT, PropertyValue(0.f), PropertyValue(-5.f), PropertyValue(5.f)},
    {RendererSetting::COLORMAP_EXPOSURE_TYPE, "colormap.exposureType", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(0)), PropertyValue(int(1))},
    {RendererSetting::DR_SLAVE_ADDRESSES, "dr.slaveAddresses", PropertyValue::STRING, PropertyValue(String()), PropertyValue(), PropertyValue()},
    {RendererSetting::DR_SLAVE_RESOLVED_NAMES, "dr.slaveResolvedNames", PropertyValue::STRING, PropertyValue(String()), PropertyValue(), PropertyValue()},
    {RendererSetting::DR_ENABLE, "dr.enable", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::DR_SYNCH_INTERVAL, "dr.synchInterval", PropertyValue::INT, PropertyValue(int(60)), PropertyValue(int(1)), PropertyValue(int(999))},
    {RendererSetting::DR_SEARCH_DURING_RENDER, "dr.searchDuringRender", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::DR_RETAIN_EXR, "dr.retainExr", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::DR_NUM_THREADS, "dr.numThreads", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(-99)), PropertyValue(int(99))},
    {RendererSetting::BG_SOURCE, "bg.source", PropertyValue::INT, PropertyValue(int(1)), PropertyValue(int(0)), PropertyValue(int(1))},
    {RendererSetting::BG_COLOR, "bg.color", PropertyValue::VEC3, PropertyValue(1.f, 1.f, 1.f), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_COLOR_DIRECT, "bg.colorDirect", PropertyValue::VEC3, PropertyValue(0.f, 0.f, 0.f), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_COLOR_REFLECT, "bg.colorReflect", PropertyValue::VEC3, PropertyValue(0.f, 0.f, 0.f), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_COLOR_REFRACT, "bg.colorRefract", PropertyValue::VEC3, PropertyValue(0.f, 0.f, 0.f), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_OVERRIDE_DIRECT, "bg.overrideDirect", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_OVERRIDE_REFLECT, "bg.overrideReflect", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_OVERRIDE_REFRACT, "bg.overrideRefract", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_TEXMAP_USE_MAIN, "bg.texmapUseMain", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_TEXMAP_USE_DIRECT, "bg.texmapUseDirect", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_TEXMAP_USE_REFLECT, "bg.texmapUseReflect", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::BG_TEXMAP_USE_REFRACT, "bg.texmapUseRefract", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::GLOBAL_VOLUME_MTL_USE, "globalVolumeMtl.use", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::INTERACTIVE_DOCKED_VFB, "interactive.dockedVfb", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::INTERACTIVE_GI_SAMPLES_MULT, "interactive.giSamplesMult", PropertyValue::FLOAT, PropertyValue(0.25f), PropertyValue(0.01f), PropertyValue(1.f)},
    {RendererSetting::INTERACTIVE_CLEAR_VFB, "interactive.clearVfb", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::INTERACTIVE_HD_PRECOMP_MULT, "interactive.hdPrecompMult", PropertyValue::FLOAT, PropertyValue(0.1f), PropertyValue(0.01f), PropertyValue(1.f)},
    {RendererSetting::INTERACTIVE_HD_QUALITY_MULT, "interactive.hdQualityMult", PropertyValue::FLOAT, PropertyValue(0.33f), PropertyValue(0.01f), PropertyValue(1.f)},
    {RendererSetting::INTERACTIVE_ENABLE_MTL_EDITOR, "interactive.enableMtlEditor", PropertyValue::BOOL, PropertyValue(true), PropertyValue(), PropertyValue()},
    {RendererSetting::INTERACTIVE_NUM_THREADS, "interactive.numThreads", PropertyValue::INT, PropertyValue(int(-1)), PropertyValue(int(-256)), PropertyValue(int(256))},
    {RendererSetting::INTERACTIVE_PASS_LIMIT, "interactive.passLimit", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(0)), PropertyValue(int(9999))},
    {RendererSetting::INTERACTIVE_DEBUG, "interactive.debug", PropertyValue::BOOL, PropertyValue(false), PropertyValue(), PropertyValue()},
    {RendererSetting::INTERACTIVE_MIN_RENDER_TIME, "interactive.minRenderTime", PropertyValue::INT, PropertyValue(int(125)), PropertyValue(int(0)), PropertyValue(int(10000))},
    {RendererSetting::INTERACTIVE_MAX_MESSAGES_TIME, "interactive.maxMessagesTime", PropertyValue::INT, PropertyValue(int(0)), PropertyValue(int(0)), PropertyValue(int(10000))},
};

// Hands out the store by non-const reference because buildRendererParamBlock changes flags and
// defaults in place. Nothing may be added to or removed from the store after that, or the pointers
// registered with the core could dangle.
std::deque<PropertyDescriptor>& hostDescriptorStore() {
    // Built once and freed with the library: the core's registry points to them from the plug-in's
    // start-up until its shut-down, which empties the registry (ICore::shutdownLib).
    static std::deque<PropertyDescriptor> store = [] {
        // Appending to a deque leaves the elements already in it where they are, and moving a
        // whole deque keeps them in place too. No address is taken before the lambda has returned,
        // so the registry sees only the final elements.
        std::deque<PropertyDescriptor> descriptors;
        // Table order becomes index order, so hostDescriptor(0) is the first row, lockMax.
        for (const HostDescriptorRow& row : HOST_DESCRIPTOR_ROWS) {
            descriptors.emplace_back(row.type, row.id, row.key, row.defaultValue, row.minValue, row.maxValue);
        }
        return descriptors;
    }();
    return store;
}

// Sentinel for BlockRow::type: take the type from the descriptor. It works for INT, FLOAT, BOOL
// and STRING descriptors. Colours, lengths in world units, string lists and the material, map and
// node slots name their host type in the row instead.
constexpr int FROM_DESCRIPTOR = -1;

// One parameter of the block, in one of three shapes. A removed parameter has only an id and a
// host type. A setting has a local name and a descriptor that supplies the rest. A material, map
// or node slot has its own type and its own internal name and needs no descriptor.
struct BlockRow {
    // Becomes the host's ParamID and is at the same time the id used to look up the descriptor.
    // Since the conversion and the accessor address parameters by this number, it has to stay the
    // same for a parameter once scenes hold it.
    int id;
    /// The host parameter type, or FROM_DESCRIPTOR.
    int type;
    /// Own internal name; null: the descriptor's key.
    const char16_t* internalName;
    /// Null for a removed parameter.
    const char16_t* localName;
};

// The block's rows in their saved order: settings and map slots by their names, removed
// parameters by their numbers (named in RemovedParam where the conversion of old scenes reads them).
const BlockRow BLOCK_ROWS[] = {
    {Setting::GEOMETRY_ACCELERATION_STRUCTURE, FROM_DESCRIPTOR, nullptr, u"devel_accelerationStructure"},
    {Setting::SHADING_PRIMARY_SOLVER, FROM_DESCRIPTOR, nullptr, u"performance_primarySolver"},
    {Setting::SHADING_SECONDARY_SOLVER, FROM_DESCRIPTOR, nullptr, u"performance_secondarySolver"},
    {Setting::LIGHTS_SAMPLES_MULT, FROM_DESCRIPTOR, nullptr, u"performance_lightSamplesMultiplier"},
    {128, Host::TYPE_INT, nullptr, nullptr},
    {Setting::SHADING_RENDER_ENGINE, FROM_DESCRIPTOR, nullptr, u"performance_renderEngine"},
    {131, Host::TYPE_BOOL, nullptr, nullptr},
    {132, Host::TYPE_BOOL, nullptr, nullptr},
    {137, Host::TYPE_BOOL, nullptr, nullptr},
    {Setting::PROGRESSIVE_TIME_LIMIT, FROM_DESCRIPTOR, nullptr, u"main_timeLimit"},
    {138, Host::TYPE_BOOL, nullptr, nullptr},
    {Setting::SHADING_GI_TO_AA_RATIO, FROM_DESCRIPTOR, nullptr, u"performance_giAaBalance"},
    {RendererSetting::VFB_TYPE, FROM_DESCRIPTOR, nullptr, u"framebuffer_type"},
    {122, Host::TYPE_INT, nullptr, nullptr},
    {Setting::IMAGE_PREFILTER_TYPE, FROM_DESCRIPTOR, nullptr, u"framebuffer_imagePreFilterType"},
    {Setting::IMAGE_PREFILTER_WIDTH, FROM_DESCRIPTOR, nullptr, u"framebuffer_imageFilterWidth"},
    {140, Host::TYPE_INT, nullptr, nullptr},
    {141, Host::TYPE_FLOAT, nullptr, nullptr},
    {Setting::GEOMETRY_MIN_INSTANCE_SAVING, FROM_DESCRIPTOR, nullptr, u"devel_minInstanceSaving"},
    {Setting::GEOMETRY_MAX_NORMAL_DIFF, FROM_DESCRIPTOR, nullptr, u"devel_maxNormalDifference"},
    {Setting::PROGRESSIVE_PASS_LIMIT, FROM_DESCRIPTOR, nullptr, u"main_passLimit"},
    {Setting::LIGHTS_SOLVER, FROM_DESCRIPTOR, nullptr, u"devel_lightsSolver"},
    {146, Host::TYPE_INT, nullptr, nullptr},
    {147, Host::TYPE_FLOAT, nullptr, nullptr},
    {Setting::SHADING_MAX_SAMPLE_INTENSITY, FROM_DESCRIPTOR, nullptr, u"performance_maxSampleIntensity"},
    {Setting::SHADING_MAX_RAY_DEPTH, FROM_DESCRIPTOR, nullptr, u"performance_maxRayDepth"},
    {Setting::SYSTEM_VFB_UPDATE_INTERVAL, FROM_DESCRIPTOR, nullptr, u"framebuffer_updateInterval"},
    {RendererSetting::BG_OVERRIDE_DIRECT, FROM_DESCRIPTOR, nullptr, u"enviro_directVisibilityOverride"},
    {RendererSetting::BG_OVERRIDE_REFLECT, FROM_DESCRIPTOR, nullptr, u"enviro_reflectionsOverride"},
    {154, Host::TYPE_INT, nullptr, nullptr},
    {155, Host::TYPE_FLOAT, nullptr, nullptr},
    {156, Host::TYPE_FLOAT, nullptr, nullptr},
    {158, Host::TYPE_INT, nullptr, nullptr},
    {159, Host::TYPE_INT, nullptr, nullptr},
    {RendererSetting::MTL_EDITOR_CUSTOM, FROM_DESCRIPTOR, nullptr, u"system_materialEditorCustomPreviews"},
    {RendererSetting::RENDER_STAMP, FROM_DESCRIPTOR, nullptr, u"framebuffer_renderstamp"},
    {RendererSetting::LIGHTS_RENDER_HIDDEN, FROM_DESCRIPTOR, nullptr, u"main_renderHiddenLights"},
    {166, Host::TYPE_INT, nullptr, nullptr},
    {167, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::TEXMAP_FILTERING, FROM_DESCRIPTOR, nullptr, u"devel_texmapFiltering"},
    {RendererSetting::BG_OVERRIDE_REFRACT, FROM_DESCRIPTOR, nullptr, u"enviro_refractionsOverride"},
    {RendererSetting::ALPHA_ALWAYS_SOLID, FROM_DESCRIPTOR, nullptr, u"devel_allObjectsHaveSolidAlpha"},
    {135, Host::TYPE_STRING, nullptr, nullptr},
    {176, Host::TYPE_BOOL, nullptr, nullptr},
    {RemovedParam::RANDOM_SEED_LOCKED, Host::TYPE_BOOL, nullptr, nullptr},
    {Setting::SYSTEM_RANDOM_SAMPLER, FROM_DESCRIPTOR, nullptr, u"devel_randomSampler"},
    {RendererSetting::VFB_AUTOSAVE_COUNT, FROM_DESCRIPTOR, nullptr, u"framebuffer_autosaveDuringRenderKept"},
    {RendererSetting::VFB_AUTOSAVE_FILENAME, FROM_DESCRIPTOR, nullptr, u"framebuffer_autosaveFilename"},
    {RemovedParam::AUTOSAVE_SECONDS, Host::TYPE_INT, nullptr, nullptr},
    {RendererSetting::RENDERSTAMP_USE, FROM_DESCRIPTOR, nullptr, u"framebuffer_renderstampUse"},
    {182, Host::TYPE_STRING, nullptr, nullptr},
    {RendererSetting::VFB_AUTOSAVE_COUNT_END, FROM_DESCRIPTOR, nullptr, u"framebuffer_autosaveOnRenderEndKept"},
    {Setting::SYSTEM_NUM_THREADS, FROM_DESCRIPTOR, nullptr, u"performance_numOfThreads"},
    {184, Host::TYPE_INT, nullptr, nullptr},
    {RendererSetting::VFB_AUTOSAVE_ENABLE, FROM_DESCRIPTOR, nullptr, u"framebuffer_enableAutosave"},
    {Setting::LIGHTS_SOLVER_FRAC_LOCAL, FROM_DESCRIPTOR, nullptr, u"devel_combSolverLocalFrac"},
    {Setting::LIGHTS_SOLVER_FRACT_GLOBAL, FROM_DESCRIPTOR, nullptr, u"devel_combSolverGlobalFrac"},
    {Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, FROM_DESCRIPTOR, nullptr, u"devel_portalFraction"},
    {196, Host::TYPE_FLOAT, nullptr, nullptr},
    {550, Host::TYPE_INT, nullptr, nullptr},
    {564, Host::TYPE_BOOL, nullptr, nullptr},
    {572, Host::TYPE_FLOAT, nullptr, nullptr},
    {578, Host::TYPE_BOOL, nullptr, nullptr},
    {Setting::COLOR_MAP_SIMPLE_EXPOSURE, FROM_DESCRIPTOR, nullptr, u"camera_exposureEv"},
    {330, Host::TYPE_FLOAT, nullptr, nullptr},
    {Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, FROM_DESCRIPTOR, nullptr, u"camera_highlightCompression"},
    {334, Host::TYPE_FLOAT, nullptr, nullptr},
    {Setting::COLOR_MAP_COLOR_TEMP, FROM_DESCRIPTOR, nullptr, u"camera_whiteBalance"},
    {RemovedParam::TINT_RED, Host::TYPE_FLOAT, nullptr, nullptr},
    {RemovedParam::TINT_GREEN, Host::TYPE_FLOAT, nullptr, nullptr},
    {RemovedParam::TINT_BLUE, Host::TYPE_FLOAT, nullptr, nullptr},
    {338, Host::TYPE_INT, nullptr, nullptr},
    {Setting::COLOR_MAP_CONTRAST, FROM_DESCRIPTOR, nullptr, u"camera_contrast"},
    {Setting::GI_PHOTONS_EMITTED, FROM_DESCRIPTOR, nullptr, u"photons_emitted"},
    {Setting::GI_PHOTONS_LOOKUP_COUNT, FROM_DESCRIPTOR, nullptr, u"photons_lookupCount"},
    {Setting::GI_PHOTONS_STORE_DIRECT, FROM_DESCRIPTOR, nullptr, u"photons_storeDirectLighting"},
    {Setting::GI_PHOTONS_DEPTH, FROM_DESCRIPTOR, nullptr, u"photons_maxDepth"},
    {Setting::LIGHTS_SAMPLING_MODE, FROM_DESCRIPTOR, nullptr, u"devel_lightsSamplingMode"},
    {311, Host::TYPE_FLOAT, nullptr, nullptr},
    {302, Host::TYPE_INT, nullptr, nullptr},
    {303, Host::TYPE_FLOAT, nullptr, nullptr},
    {304, Host::TYPE_FLOAT, nullptr, nullptr},
    {305, Host::TYPE_INT, nullptr, nullptr},
    {306, Host::TYPE_FLOAT, nullptr, nullptr},
    {307, Host::TYPE_FLOAT, nullptr, nullptr},
    {308, Host::TYPE_FLOAT, nullptr, nullptr},
    {309, Host::TYPE_INT, nullptr, nullptr},
    {310, Host::TYPE_INT, nullptr, nullptr},
    {290, Host::TYPE_INT, nullptr, nullptr},
    {291, Host::TYPE_INT, nullptr, nullptr},
    {292, Host::TYPE_FLOAT, nullptr, nullptr},
    {RemovedParam::DISPLACEMENT_TYPE_OFF, Host::TYPE_BOOL, nullptr, nullptr},
    {Setting::GEOMETRY_DISPLACE_MAX_SIZE_SCREEN, FROM_DESCRIPTOR, nullptr, u"performance_displacementScreenSize"},
    {164, Host::TYPE_INT, nullptr, nullptr},
    {630, Host::TYPE_BOOL, nullptr, nullptr},
    {631, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::MB_SEGMENTS_TRANSFORM, FROM_DESCRIPTOR, nullptr, u"camera_motionBlurTransformationSegments"},
    {RendererSetting::MB_SEGMENTS_GEOMETRY, FROM_DESCRIPTOR, nullptr, u"camera_motionBlurGeometrySegments"},
    {633, Host::TYPE_FLOAT, nullptr, nullptr},
    {RendererSetting::MB_FRAME_OFFSET, FROM_DESCRIPTOR, nullptr, u"camera_motionBlurFrameOffset"},
    {Setting::GI_PPM_ALPHA, FROM_DESCRIPTOR, nullptr, u"ppm_alphaRadiusReduction"},
    {Setting::GI_PPM_INITIAL_RADIUS, FROM_DESCRIPTOR, nullptr, u"ppm_initialLookupRadius"},
    {Setting::GI_PPM_PT_SAMPLES_PER_ITER, FROM_DESCRIPTOR, nullptr, u"ppm_PtSamplesPerIteration"},
    {Setting::GI_PPM_PHOTONS_PER_ITER, FROM_DESCRIPTOR, nullptr, u"ppm_photonsPerIteration"},
    {Setting::GI_VCM_MIS, FROM_DESCRIPTOR, nullptr, u"vcm_useMis"},
    {Setting::GI_VCM_MODE, FROM_DESCRIPTOR, nullptr, u"vcm_mode"},
    {Setting::GI_VPL_EMITTED_COUNT, FROM_DESCRIPTOR, nullptr, u"vpl_emittedCount"},
    {Setting::GI_VPL_USED_COUNT, FROM_DESCRIPTOR, nullptr, u"vpl_usedCount"},
    {Setting::GI_VPL_CLAMPING, FROM_DESCRIPTOR, nullptr, u"vpl_maxIntensityClamping"},
    {Setting::GI_VPL_PROGRESSIVE_BATCH, FROM_DESCRIPTOR, nullptr, u"vpl_vplsPerBatch"},
    {RendererSetting::DOF_BOKEH_RESOLUTION, FROM_DESCRIPTOR, nullptr, u"camera_customBokehResolution"},
    {RendererSetting::DOF_BOKEH_BLADES, FROM_DESCRIPTOR, nullptr, u"camera_bladedBokehBlades"},
    {RendererSetting::DOF_BOKEH_ROTATION, FROM_DESCRIPTOR, nullptr, u"camera_bladedBokehRotation"},
    {1019, Host::TYPE_BOOL, nullptr, nullptr},
    {RemovedParam::EXPOSURE_F_STOP, Host::TYPE_FLOAT, nullptr, nullptr},
    {RendererSetting::DOF_USE, FROM_DESCRIPTOR, nullptr, u"camera_depthOfFieldEnable"},
    {1025, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::DOF_SENSOR_WIDTH, FROM_DESCRIPTOR, nullptr, u"camera_sensorWidth"},
    {RemovedParam::SCENE_ENVIRONMENT_OFF, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::BG_TEXMAP_USE_REFLECT, FROM_DESCRIPTOR, nullptr, u"enviro_reflectionsOverrideTexmapUse"},
    {RendererSetting::BG_TEXMAP_USE_MAIN, FROM_DESCRIPTOR, nullptr, u"enviro_texmapUseMain"},
    {RendererSetting::BG_TEXMAP_USE_REFRACT, FROM_DESCRIPTOR, nullptr, u"enviro_refractionsOverrideTexmapUse"},
    {RendererSetting::BG_TEXMAP_USE_DIRECT, FROM_DESCRIPTOR, nullptr, u"enviro_directVisilibityOverrideTexmapUse"},
    {1026, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::MTL_EDITOR_QUALITY, FROM_DESCRIPTOR, nullptr, u"system_materialEditorPreviewQuality"},
    {RendererSetting::MTL_OVERRIDE_ENABLED, FROM_DESCRIPTOR, nullptr, u"main_mtlOverrideEnabled"},
    {RendererSetting::MTL_OVERRIDE_INCLUDE_MODE, FROM_DESCRIPTOR, nullptr, u"main_mtlOverrideIncludeMode"},
    {194, Host::TYPE_RGBA, nullptr, nullptr},
    {RendererSetting::BG_COLOR, Host::TYPE_RGBA, nullptr, u"enviro_colorMain"},
    {Setting::SHADING_EXIT_COLOR, Host::TYPE_RGBA, nullptr, u"devel_exitColor"},
    {RendererSetting::BG_COLOR_DIRECT, Host::TYPE_RGBA, nullptr, u"enviro_directVisibilityOverrideColor"},
    {RendererSetting::BG_COLOR_REFLECT, Host::TYPE_RGBA, nullptr, u"enviro_reflectionsOverrideColor"},
    {RendererSetting::BG_COLOR_REFRACT, Host::TYPE_RGBA, nullptr, u"enviro_refractionsOverrideColor"},
    {Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD, Host::TYPE_WORLD, nullptr, u"performance_displacementWorldSize"},
    {RendererSetting::DOF_FOCAL_DISTANCE, Host::TYPE_WORLD, nullptr, u"camera_perspectiveViewFocusDistance"},
    {RendererSetting::MTL_OVERRIDE, Host::TYPE_MTL, u"mtlOverride", u"main_mtlOverride"},
    {Setting::RENDER_STAMP, Host::TYPE_TEXMAP, u"bg.texmap", u"enviro_texmapMain"},
    {Setting::RENDERSTAMP_USE, Host::TYPE_TEXMAP, u"bg.texmapDirect", u"enviro_directVisibilityOverrideTexmap"},
    {RendererSetting::BG_TEXMAP_REFLECT, Host::TYPE_TEXMAP, u"bg.texmapReflect", u"enviro_reflectionsOverrideTexmap"},
    {RendererSetting::BG_TEXMAP_REFRACT, Host::TYPE_TEXMAP, u"bg.texmapRefract", u"enviro_refractionsOverrideTexmap"},
    {RendererSetting::DOF_BOKEH_TEXMAP, Host::TYPE_TEXMAP, u"dof.bokehTexmap", u"camera_customBokehTexmap"},
    {RendererSetting::OVERRIDE_MTL_EXCLUDE, Host::TYPE_INODE_TAB, u"overrideMtl.exclude", u"main_mtlOverrideExclude"},
    {RendererSetting::GLOBAL_VOLUME_MTL, Host::TYPE_MTL, u"globalVolumeMtl", u"enviro_globalVolumeMaterial"},
    {Setting::LIGHTS_ENVIRO_DISTANCE, Host::TYPE_WORLD, nullptr, u"devel_enviroDistance"},
    {RendererSetting::DR_SLAVE_ADDRESSES, Host::TYPE_STRING_TAB, nullptr, u"dr_slaveAddresses"},
    {RendererSetting::DR_SLAVE_RESOLVED_NAMES, Host::TYPE_STRING_TAB, nullptr, u"dr_slaveResolvedNames"},
    {RendererSetting::DR_ENABLE, FROM_DESCRIPTOR, nullptr, u"dr_enable"},
    {RendererSetting::DR_SYNCH_INTERVAL, FROM_DESCRIPTOR, nullptr, u"dr_synchronizationInterval"},
    {RendererSetting::DR_SEARCH_DURING_RENDER, FROM_DESCRIPTOR, nullptr, u"dr_searchLanDuringRender"},
    {Setting::SYSTEM_DR_MAX_DUMP_PIXELS, FROM_DESCRIPTOR, nullptr, u"dr_maxPixelsToTransferAtOnce"},
    {RendererSetting::LOCK_MAX, FROM_DESCRIPTOR, nullptr, u"system_lockMaxDuringRendering"},
    {Setting::GI_IC_HEMISPHERE_SUBDIV, FROM_DESCRIPTOR, nullptr, u"ic_hemisphericalSubdiv"},
    {Setting::GI_IC_USE_ROT_GRAD, FROM_DESCRIPTOR, nullptr, u"ic_rotationGradient"},
    {Setting::GI_IC_USE_TRANS_GRAD, FROM_DESCRIPTOR, nullptr, u"ic_translationGradient"},
    {Setting::GI_IC_MAX_ERROR, FROM_DESCRIPTOR, nullptr, u"ic_maxGeometricError"},
    {Setting::GI_IC_SMOOTHING, FROM_DESCRIPTOR, nullptr, u"ic_smoothing"},
    {Setting::GI_IC_COLOR_THRESHOLD, FROM_DESCRIPTOR, nullptr, u"ic_colorThreshold"},
    {Setting::GI_IC_RECORD_SPACING_MIN, FROM_DESCRIPTOR, nullptr, u"ic_recordsValidityMin"},
    {Setting::GI_IC_RECORD_SPACING_MAX, FROM_DESCRIPTOR, nullptr, u"ic_recordsValidityMax"},
    {Setting::GI_IC_INTERPOLATION_SCHEMA, FROM_DESCRIPTOR, nullptr, u"ic_interpolationSchema"},
    {Setting::GI_IC_SEARCH_STRUCTURE, FROM_DESCRIPTOR, nullptr, u"ic_searchStruct"},
    {Setting::GI_IC_VIZ, FROM_DESCRIPTOR, nullptr, u"ic_previz"},
    {Setting::GI_IC_PATHTRACING_CORNERS, FROM_DESCRIPTOR, nullptr, u"ic_usePathTracingInCorners"},
    {Setting::GI_IC_INCREMENTAL_BUILD, FROM_DESCRIPTOR, nullptr, u"ic_incrementalBuild"},
    {Setting::GI_IC_MIN_INTERP_SAMPLES, FROM_DESCRIPTOR, nullptr, u"ic_minInterpSamples"},
    {Setting::GI_IC_RELAXED_INTERPOLATION, FROM_DESCRIPTOR, nullptr, u"ic_relatexInterpolation"},
    {1037, Host::TYPE_BOOL, nullptr, nullptr},
    {RemovedParam::EXPOSURE_ISO, Host::TYPE_FLOAT, nullptr, nullptr},
    {RemovedParam::USE_PHOTOGRAPHIC_OLD, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::GLOBAL_VOLUME_MTL_USE, FROM_DESCRIPTOR, nullptr, u"enviro_useGlobalVolumeMaterial"},
    {1036, Host::TYPE_BOOL, nullptr, nullptr},
    {312, Host::TYPE_BOOL, nullptr, nullptr},
    {RemovedParam::EXPOSURE_SHUTTER, Host::TYPE_FLOAT, nullptr, nullptr},
    {RendererSetting::DOF_BOKEH_SHAPE, FROM_DESCRIPTOR, nullptr, u"camera_apertureShapeBokeh"},
    {RendererSetting::MB_USE_CAMERA, FROM_DESCRIPTOR, nullptr, u"camera_motionBlurEnableCamera"},
    {RendererSetting::MB_USE_GEOMETRY, FROM_DESCRIPTOR, nullptr, u"camera_motionBlurEnableGeometry"},
    {RendererSetting::STRING_OPTIONS, FROM_DESCRIPTOR, nullptr, u"devel_stringOptions"},
    {807, Host::TYPE_STRING, nullptr, nullptr},
    {1050, Host::TYPE_BOOL, nullptr, nullptr},
    {1051, Host::TYPE_INT, nullptr, nullptr},
    {1052, Host::TYPE_STRING, nullptr, nullptr},
    {Setting::GI_HD_CACHE_PRECALC_MODE, FROM_DESCRIPTOR, nullptr, u"hdcache_precomputationMode"},
    {Setting::GI_HD_CACHE_SAVE, FROM_DESCRIPTOR, nullptr, u"hdcache_afterRender"},
    {Setting::GI_HD_CACHE_FILE, FROM_DESCRIPTOR, nullptr, u"hdcache_saveLoadFilename"},
    {RendererSetting::DR_RETAIN_EXR, FROM_DESCRIPTOR, nullptr, u"dr_retainExrs"},
    {RendererSetting::VFB_CLEAR_BETWEEN_RENDERS, FROM_DESCRIPTOR, nullptr, u"framebuffer_clearVfbInbetweenRenders"},
    {RemovedParam::USE_PHOTOGRAPHIC, Host::TYPE_BOOL, nullptr, nullptr},
    {Setting::COLOR_MAP_ISO, FROM_DESCRIPTOR, nullptr, u"camera_iso"},
    {Setting::COLOR_MAP_F_STOP, FROM_DESCRIPTOR, nullptr, u"camera_fStop"},
    {Setting::COLOR_MAP_SHUTTER_SPEED, FROM_DESCRIPTOR, nullptr, u"camera_shutterSpeed"},
    {Setting::COLOR_MAP_TINT, Host::TYPE_RGBA, nullptr, u"camera_colorTint"},
    {Setting::GEOMETRY_EMBREE_LOW_MEMORY, FROM_DESCRIPTOR, nullptr, u"devel_embreeLowMemory"},
    {Setting::GEOMETRY_EMBREE_HIGH_QUALITY, FROM_DESCRIPTOR, nullptr, u"devel_embreeHighQuality"},
    {Setting::GEOMETRY_EMBREE_PRECISE, FROM_DESCRIPTOR, nullptr, u"devel_ebmreeprecise"},
    {RendererSetting::BG_SOURCE, FROM_DESCRIPTOR, nullptr, u"enviro_sceneEnvironmentSource"},
    {Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE, FROM_DESCRIPTOR, nullptr, u"performance_displacementType"},
    {1058, Host::TYPE_STRING, nullptr, nullptr},
    {Setting::SHADING_FIRST_PASS_QUALITY, FROM_DESCRIPTOR, nullptr, u"interactiveFirstPassQuality"},
    {RendererSetting::INTERACTIVE_GI_SAMPLES_MULT, FROM_DESCRIPTOR, nullptr, u"interactiveGiAaRatioMultiplier"},
    {RendererSetting::INTERACTIVE_CLEAR_VFB, FROM_DESCRIPTOR, nullptr, u"performance_interactiveClearVfbInbetweenRenders"},
    {RendererSetting::INTERACTIVE_HD_PRECOMP_MULT, FROM_DESCRIPTOR, nullptr, u"interactiveHdcachePrecompDensityMultiplier"},
    {RendererSetting::INTERACTIVE_HD_QUALITY_MULT, FROM_DESCRIPTOR, nullptr, u"interactiveHdCacheRecordQualityMultiplier"},
    {RendererSetting::INTERACTIVE_ENABLE_MTL_EDITOR, FROM_DESCRIPTOR, nullptr, u"performance_interactiveEnableMaterialEditor"},
    {293, Host::TYPE_FLOAT, nullptr, nullptr},
    {RendererSetting::MULTITHREADED_PARSING, FROM_DESCRIPTOR, nullptr, u"devel_multithreadedParsing"},
    {RendererSetting::CLONE_TEXMAPS, FROM_DESCRIPTOR, nullptr, u"devel_cloneTexmaps"},
    {Setting::GI_HD_CACHE_DO_VIZ, FROM_DESCRIPTOR, nullptr, u"hdcache_doViz"},
    {Setting::GI_UHDCACHE_PRECISION, FROM_DESCRIPTOR, nullptr, u"uhdcache_precision"},
    {Setting::GI_UHDCACHE_PRECOMP_DENSITY, FROM_DESCRIPTOR, nullptr, u"uhdcache_precompDensity"},
    {Setting::GI_UHDCACHE_INTERPOLATION_COUNT, FROM_DESCRIPTOR, nullptr, u"uhdcache_interpolationCount"},
    {Setting::GI_UHDCACHE_RECORD_QUALITY, FROM_DESCRIPTOR, nullptr, u"uhdcache_recordQuality"},
    {Setting::GI_UHDCACHE_NORMAL_SENSITIVITY, FROM_DESCRIPTOR, nullptr, u"uhdcache_normalSensitivity"},
    {Setting::GI_UHDCACHE_DIR_SENSITIVITY, FROM_DESCRIPTOR, nullptr, u"uhdcache_dirSensitivity"},
    {Setting::GI_UHDCACHE_GLOSS_THRESHOLD, FROM_DESCRIPTOR, nullptr, u"uhdcache_glossyThreshold"},
    {Setting::GI_UHDCACHE_STRICTNESS, FROM_DESCRIPTOR, nullptr, u"uhdcache_strictness"},
    {Setting::GI_UHDCACHE_MSI, FROM_DESCRIPTOR, nullptr, u"uhdcache_msi"},
    {RendererSetting::ROLLOUTS_STATUS, FROM_DESCRIPTOR, nullptr, u"rolloutsStatus"},
    {RendererSetting::MTL_EDITOR_LIGHTS_INTENSITY, FROM_DESCRIPTOR, nullptr, u"materialEditorLightsIntensity"},
    {RendererSetting::MTL_EDITOR_LIGHTS_SIZE, FROM_DESCRIPTOR, nullptr, u"materialEditorLightsSize"},
    {1070, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::VFB_AUTOSAVE_INTERVAL, FROM_DESCRIPTOR, nullptr, u"framebuffer_autosaveInterval"},
    {RendererSetting::INTERACTIVE_NUM_THREADS, FROM_DESCRIPTOR, nullptr, u"performance_interactiveNumberOfThreadsOverride"},
    {RendererSetting::GI_UHDCACHE_PRESET, FROM_DESCRIPTOR, nullptr, u"uhdcache_preset"},
    {RendererSetting::INTERACTIVE_PASS_LIMIT, FROM_DESCRIPTOR, nullptr, u"system_interactivePassLimit"},
    {RendererSetting::MTL_OVERRIDE_PRESERVE_DISPLACEMENT, FROM_DESCRIPTOR, nullptr, u"main_mtlOverridePreservesDisplacement"},
    {RendererSetting::COLORMAP_ADDITIONAL_GAMMA, FROM_DESCRIPTOR, nullptr, u"colormap.additionalGamma"},
    {RendererSetting::COLORMAP_EXPOSURE_TYPE, FROM_DESCRIPTOR, nullptr, u"camera_exposureType"},
    {RendererSetting::LOCK_SAMPLING_PATTERN, FROM_DESCRIPTOR, nullptr, u"performance_lockSamplingPattern"},
    {RendererSetting::DR_NUM_THREADS, FROM_DESCRIPTOR, nullptr, u"dr_numThreads"},
    {815, Host::TYPE_BOOL, nullptr, nullptr},
    {1081, Host::TYPE_BOOL, nullptr, nullptr},
    {RendererSetting::RENDER_SELECTED_MODE, FROM_DESCRIPTOR, nullptr, u"main_renderSelected_mode"},
    {RendererSetting::RENDER_SELECTED_OBJECT_ID, FROM_DESCRIPTOR, nullptr, u"main_renderSelected_objectId"},
    {RendererSetting::RENDER_SELECTED_LIST, Host::TYPE_INODE_TAB, u"renderSelected.list", u"main_renderSelected_includeExclude"},
    {RendererSetting::RENDER_SELECTED_INCLUDE_MODE, FROM_DESCRIPTOR, nullptr, u"main_renderSelected_includeMod"},
    {Setting::ADAPTIVITY_ENABLE, FROM_DESCRIPTOR, nullptr, u"Enable image-space adaptivity"},
    {Setting::ADAPTIVITY_TARGET_ERROR, FROM_DESCRIPTOR, nullptr, u"Target image noise level (error)"},
    {Setting::DENOISE_FILTER_TYPE, FROM_DESCRIPTOR, nullptr, u"Denoising algorithm type"},
    {Setting::DENOISE_SENSITIVITY, FROM_DESCRIPTOR, nullptr, u"Denoising strength"},
    {Setting::DENOISE_BLEND_AMOUNT, FROM_DESCRIPTOR, nullptr, u"Denoising blend amount (0 - 1)"},
    {Setting::SHADING_FB_SAMPLE_CLAMP, FROM_DESCRIPTOR, nullptr, u"Frame buffer samples clamping"},
    {Setting::ADAPTIVITY_INTERVAL, FROM_DESCRIPTOR, nullptr, u"Adaptivity recompute interval"},
    {Setting::DENOISE_TEXTURE_BLUR, FROM_DESCRIPTOR, nullptr, u"Texture denoising blurring"},
    {Setting::SYSTEM_VFB_HISTORY_AUTOSAVE, FROM_DESCRIPTOR, nullptr, u"Autosave VFB history"},
    {Setting::SYSTEM_VFB_HISTORY_MAX_SIZE_MB, FROM_DESCRIPTOR, nullptr, u"Max size in megabytes of VFB history storage"},
};

} // namespace

// The index must lie between 0 and hostDescriptorCount() - 1. It is not checked: a negative value
// turns into a huge std::size_t, and reading past the end of a deque is undefined. The reference
// stays valid as long as the store lives.
const PropertyDescriptor& hostDescriptor(int index) { return hostDescriptorStore()[std::size_t(index)]; }

// Upper bound for hostDescriptor. The first call to either function builds the store, so neither
// depends on buildRendererParamBlock having run; before that, however, the defaults are still
// those of the table.
int hostDescriptorCount() { return int(hostDescriptorStore().size()); }

// The class descriptor ---------------------------------------------------------------------------

namespace {

// What the host asks for the renderer's identity and for new instances. A single object of it
// exists, inside velmixClassDesc, and the parameter block's descriptor is tied to that same
// object, so the host connects the block to this class.
class VelmixClassDesc : public Host::ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    // The cast to Animatable has to come before the conversion to void*. A void* carries no type,
    // so a receiver that turns it back into an Animatable would get a wrong address if that base
    // did not sit at the start of VelmixMax.
    void* Create(Host::BOOL) override { return static_cast<Host::Animatable*>(new VelmixMax()); }
    const Host::MCHAR* ClassName() override {
        // Static because the caller gets a bare pointer into the string: a local one would be gone
        // on return. The text is put together on the first call, so the library version has to be
        // available by then, and later calls return the same pointer.
        static const Host::MSTR name = Host::toHost("Velmix " + ICore::getLibVersion());
        return name.c_str();
    }
    // The same super class that VelmixAccessor::noteChange demands of a parameter's owner before
    // it treats the owner as a renderer. Changing it here alone would stop the delivery of
    // parameter changes.
    Host::SClass_ID SuperClassID() override { return Host::RENDERER_CLASS_ID; }
    // Contract::RENDERER_CLASS_ID is this renderer's own id and is a different constant from
    // Host::RENDERER_CLASS_ID, which names the kind of plug-in. The two are easily mixed up
    // because only the namespace tells them apart.
    Host::Class_ID ClassID() override { return Contract::RENDERER_CLASS_ID; }
    const Host::MCHAR* Category() override { return u"Velmix"; }
    // Unlike ClassName, this carries no version number, so it stays the same from one release to
    // the next.
    const Host::MCHAR* InternalName() override { return u"VelmixRenderer"; }
    Host::HINSTANCE HInstance() override {
        // The environment may not exist, for example before start-up or after shut-down; the
        // module handle is then null instead of a read through a null pointer.
        MaxEnvironment* environment = MaxEnvironment::get();
        return environment ? environment->moduleInstance() : nullptr;
    }
    int BeginCreate(void*) override { return 0; }
    int EndCreate(void*) override { return 0; }
};

// Turns a table row into the host's definition. It works in three steps: a removed parameter is
// finished at once; otherwise the host type is settled, from the row or from the descriptor; then
// that type decides which of range, default and flags are filled in. The descriptor has to be
// registered beforehand, because it is looked up here.
Host::ParamDef declaredParam(const BlockRow& row) {
    Host::ParamDef def;
    def.ID = Host::ParamID(row.id);
    if (!row.localName) {
        // A removed parameter keeps its type so that scenes storing it still load.
        def.int_name = u"obsoleteParam";
        def.type = row.type;
        // Differs from the flags of live parameters, which are 1, P_SUBANIM or P_VARIABLE_SIZE
        // depending on the type.
        def.flags = 0x40000011;
        def.local_name = u"Removed parameter";
        // Returning here leaves a removed parameter without range, default and accessor. Writes to
        // it, such as those convertRendererBlock makes to USE_PHOTOGRAPHIC, therefore do not go
        // through VelmixAccessor.
        return def;
    }
    // May be null for a material, map or node slot, whose row brings its own type and internal
    // name. For other live rows it must be found.
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(row.id);
    // TYPE_STRING_TAB is not in this list although it is a list type too: its two rows take their
    // internal names from descriptor keys, dr.slaveAddresses and dr.slaveResolvedNames, so they do
    // need a descriptor.
    const bool ownType = row.type == Host::TYPE_MTL || row.type == Host::TYPE_TEXMAP || row.type == Host::TYPE_INODE_TAB;
    if (!descriptor && !ownType) {
        // A live row with neither a descriptor nor a slot type is a mistake in the table or in the
        // start-up order. The number, text and colour cases below read through the descriptor
        // pointer without another check.
        VELMIX_STOP();
    }
    int type = row.type;
    if (type == FROM_DESCRIPTOR) {
        // Translates the core's value type into the host's. It runs only for FROM_DESCRIPTOR rows;
        // a row with an explicit type keeps it even where the descriptor says otherwise, as
        // dof.focalDistance does with a FLOAT descriptor and TYPE_WORLD.
        switch (descriptor->type) {
        case PropertyValue::INT:
            type = Host::TYPE_INT;
            break;
        case PropertyValue::FLOAT:
            type = Host::TYPE_FLOAT;
            break;
        case PropertyValue::BOOL:
            type = Host::TYPE_BOOL;
            break;
        case PropertyValue::STRING:
            type = Host::TYPE_STRING;
            break;
        default:
            // Reached by a VEC3 descriptor, for instance: colours have no automatic translation,
            // which is why bg.color and the other colour rows name TYPE_RGBA themselves.
            VELMIX_STOP();
        }
    }
    def.type = type;
    // The row's own name wins over the descriptor's key. A slot without a descriptor must bring a
    // name, since the last fallback is an empty string.
    def.int_name = row.internalName ? Host::MSTR(row.internalName)
                                    : (descriptor ? Host::toHost(descriptor->key) : Host::MSTR());
    def.local_name = row.localName;
    // Every live parameter shares this one accessor, so it cannot know by itself which renderer a
    // change belongs to and relies on the owner passed to Set and TabChanged.
    def.accessor = &VelmixAccessor::instance();
    // Branches on the settled type, not on row.type, which may still be FROM_DESCRIPTOR.
    switch (type) {
    case Host::TYPE_FLOAT:
    case Host::TYPE_WORLD:
        def.flags = 1;
        // World lengths share this case because the host keeps them in the float member as well;
        // only the parameter type differs. The row mtlEditor.quality, for example, ends up with a
        // range of 0.01 to 99 and a default of 1.
        def.hasRange = true;
        def.range_low.f = descriptor->minValue.getFloat();
        def.range_high.f = descriptor->maxValue.getFloat();
        def.def.f = descriptor->defaultValue.getFloat();
        break;
    case Host::TYPE_INT:
        def.flags = 1;
        // Integers use the .i members of the range and the default. For mb.segmentsGeometry this
        // gives a range of 1 to 64 and a default of 3. Mixing up .i and .f here would hand the
        // host the wrong member of the value.
        def.hasRange = true;
        def.range_low.i = descriptor->minValue.getInt();
        def.range_high.i = descriptor->maxValue.getInt();
        def.def.i = descriptor->defaultValue.getInt();
        break;
    case Host::TYPE_BOOL:
        def.flags = 1;
        // The host stores a switch as an integer, so the default is written as exactly 1 or 0 into
        // .i; no range is set. This is the value after buildRendererParamBlock's adjustment: 0 for
        // renderstamp.use outside a development environment, though the table says true.
        def.def.i = descriptor->defaultValue.getBool() ? 1 : 0;
        break;
    case Host::TYPE_STRING:
        def.flags = 1;
        // Converts the core's string to the host's string type; an empty default, as for resolved
        // file names or paths, simply stays empty.
        def.def.s = Host::toHost(descriptor->defaultValue.getString());
        break;
    case Host::TYPE_RGBA: {
        def.flags = 1;
        // The core hands vectors out with four components; the host's colour default takes the
        // first three and the fourth is dropped.
        const Float4 colour = descriptor->defaultValue.getVector();
        def.def.p = Host::Point3(colour[0], colour[1], colour[2]);
        break;
    }
    case Host::TYPE_MTL:
    case Host::TYPE_TEXMAP:
        // Slots hold references to other objects, so they get neither a range nor a default, and
        // the descriptor, which may be null here, is not touched.
        def.flags = Host::P_SUBANIM;
        break;
    case Host::TYPE_STRING_TAB:
    case Host::TYPE_INODE_TAB:
        // Lists start with no entries and may grow. For the two string lists the descriptor's type
        // is STRING and its default string is not used here; only its key matters, as the internal
        // name.
        def.flags = Host::P_VARIABLE_SIZE;
        def.tabSize = 0;
        break;
    default:
        // Catches a row whose explicit type has no case above. A new host type in BLOCK_ROWS needs
        // a case of its own that says how range and default are filled in.
        VELMIX_STOP();
    }
    return def;
}

} // namespace

// One object for the whole process, created on the first call. Callers may keep the reference, as
// velmixPbDesc does by storing its address in the block descriptor.
Host::ClassDesc2& velmixClassDesc() {
    static VelmixClassDesc desc;
    return desc;
}

Host::ParamBlockDesc2& velmixPbDesc() {
    // Evaluating the arguments calls velmixClassDesc first, so the class descriptor is complete
    // before the block descriptor exists, and at exit it is destroyed after it. No parameters are
    // passed here: the descriptor is empty until buildRendererParamBlock fills it, so that call
    // has to come before the block is used.
    static Host::ParamBlockDesc2 desc(VELMIX_PB_ID, u"VelmixPb", u"Paramblock of Velmix Core", &velmixClassDesc(),
                                      Host::P_AUTO_CONSTRUCT | Host::P_MULTIMAP | Host::P_VERSION, VELMIX_PB_VERSION,
                                      0);
    return desc;
}

// Run at plug-in start-up. The first pass adjusts and registers each host-side descriptor, and
// then the parameters are declared from the registered ones. The order matters twice over:
// declaredParam finds descriptors only once they are registered, and it copies their defaults, so
// a later change to a descriptor would not reach the block.
void buildRendererParamBlock() {
    // Creates the block descriptor if this is its first use; it is still without parameters then,
    // which the Count check further down relies on.
    Host::ParamBlockDesc2& desc = velmixPbDesc();
    // A second start-up in the same process (the core's registry was emptied by its shut-down)
    // registers the descriptors again; the block is declared once.
    static bool adjusted = false;
    const bool development = Utils::isDevelopmentEnviro();
    for (PropertyDescriptor& descriptor : hostDescriptorStore()) {
        if (adjusted) {
            // The flags and defaults set on the first start-up are still in the store, so
            // registering the pointer again is all that is needed.
            PropertyDescriptor::addDescriptor(&descriptor);
            continue;
        }
        if (descriptor.id == RendererSetting::RENDER_STAMP || descriptor.id == RendererSetting::RENDERSTAMP_USE) {
            // RENDERSTAMP_USE meets three of the conditions in this loop: it gets this flag
            // together with RENDER_STAMP, then ALWAYS_SAVED, and outside a development environment
            // a different default as well.
            descriptor.flags |= PropertyDescriptor::SCENE_SETTING;
        }
        if (descriptor.id == RendererSetting::DR_SLAVE_ADDRESSES || descriptor.id == RendererSetting::DR_SLAVE_RESOLVED_NAMES) {
            // Clears one bit and leaves the other flags as they were. The cast comes before the
            // complement so that the mask is an unsigned 32-bit value with just that bit at zero.
            descriptor.flags &= ~std::uint32_t(PropertyDescriptor::REPORTED);
        }
        if (descriptor.id == RendererSetting::RENDERSTAMP_USE) {
            descriptor.flags |= PropertyDescriptor::ALWAYS_SAVED;
        }
        // Replaces the table's development defaults for users in three rows: mtlEditor.custom goes
        // from false to true, renderstamp.use from true to false, and bg.source from 1 to 0. Any
        // other row has the same default in both environments.
        if (!development) {
            if (descriptor.id == RendererSetting::MTL_EDITOR_CUSTOM) {
                descriptor.defaultValue = PropertyValue(true);
            } else if (descriptor.id == RendererSetting::RENDERSTAMP_USE) {
                descriptor.defaultValue = PropertyValue(false);
            } else if (descriptor.id == RendererSetting::BG_SOURCE) {
                descriptor.defaultValue = PropertyValue(0);
            }
        }
        // Comes after the adjustments, so whatever reads the descriptor at or after registration
        // finds the final flags and default. The registry keeps the pointer and does not own the
        // object.
        PropertyDescriptor::addDescriptor(&descriptor);
    }
    // Set only after the whole loop: inside it, the descriptors after the first would skip their
    // adjustments.
    adjusted = true;
    // The block descriptor outlives a shut-down of the core, so on a second start-up its
    // parameters are still there, and adding them again would declare the same ids twice.
    if (desc.Count() > 0) {
        return;
    }
    // Follows the table from top to bottom, so the position of a row decides the position of its
    // parameter. Append new rows instead of putting them between existing ones.
    for (const BlockRow& row : BLOCK_ROWS) {
        desc.AddParam(declaredParam(row));
    }
    // One more removed parameter, built by hand because, unlike the removed rows in the table, it
    // carries a default (1) and other flags. It comes last, after the table's rows.
    Host::ParamDef placeholder;
    placeholder.ID = RemovedParam::PLACEHOLDER;
    placeholder.int_name = u"obsoleteParam";
    placeholder.type = Host::TYPE_BOOL;
    placeholder.flags = 0x10;
    placeholder.local_name = u"Removed parameter";
    placeholder.def.i = 1;
    desc.AddParam(placeholder);
}

// The accessor -------------------------------------------------------------------------------------

VelmixAccessor& VelmixAccessor::instance() {
    // The single accessor behind the live parameters. Its list of pending changes, its pending
    // mark and its lock are thus shared by all renderer objects in the process.
    static VelmixAccessor accessor;
    return accessor;
}

// Passes on just the owner and the parameter id. The new value, the list index and the time are
// dropped, so the receiver has to read the current value from the block when the change is
// delivered.
void VelmixAccessor::Set(Host::PB2Value&, Host::ReferenceMaker* owner, Host::ParamID id, int, Host::TimeValue) {
    noteChange(owner, id);
}

// A change to a list, such as adding or removing nodes, is reported as a change of the whole
// parameter: which entries are concerned is not passed on.
void VelmixAccessor::TabChanged(Host::tab_changes, int, Host::ReferenceMaker* owner, Host::ParamID id, int, int) {
    noteChange(owner, id);
}

namespace {

/// The posted delivery of the pending changes. A delivery that never runs (its window went with
/// the plug-in environment) gives up the pending mark, so that later changes are delivered again.
class PendingDelivery {
public:
    // A new delivery starts out armed, meaning that it still owes either a run or a call to
    // dropDelivery.
    PendingDelivery() = default;
    // Passes the duty on: the source is disarmed so that its destructor does nothing. Otherwise
    // the emptied temporary from noteChange would drop the changes that the moved object is still
    // to deliver. Declaring the move also rules out copies, so exactly one object is armed at a
    // time.
    PendingDelivery(PendingDelivery&& other) noexcept : m_armed(other.m_armed) { other.m_armed = false; }
    PendingDelivery& operator=(PendingDelivery&&) = delete;
    // Acts only if the task was thrown away without running. The pending mark would otherwise stay
    // set, and noteChange would never post another delivery.
    ~PendingDelivery() {
        if (m_armed) {
            VelmixAccessor::instance().dropDelivery();
        }
    }
    void operator()() const {
        // Disarmed before the flush, because from here on flushChanges looks after the pending
        // mark. An object still armed would call dropDelivery on destruction and could wipe out
        // changes noted in the meantime, along with the mark of a newer delivery.
        m_armed = false;
        VelmixAccessor::instance().flushChanges();
    }

private:
    // Mutable so that the const call operator can disarm the object.
    mutable bool m_armed = true;
};

} // namespace

// Records the change and makes sure that one delivery is on its way. Changes are kept by parameter
// id, so a burst collapses: if a spinner sets the same parameter fifty times before the task runs,
// the map holds one entry and the renderer hears of it once.
void VelmixAccessor::noteChange(Host::ReferenceMaker* owner, Host::ParamID id) {
    // The owner of the block's parameters is always the renderer.
    if (!owner || owner->SuperClassID() != Host::RENDERER_CLASS_ID) {
        // A null owner, or one of another super class, leaves no trace: nothing is recorded and no
        // task is posted. The check has to come before the cast to VelmixMax below.
        return;
    }
    bool wasPending = false;
    {
        // Recording the change and testing the mark happen under one lock. If they were apart, a
        // flush running in between could leave the new entry without a delivery.
        std::lock_guard<std::mutex> guard(m_lock);
        m_changes[id] = static_cast<VelmixMax*>(owner);
        // The old state of the mark is carried out of the locked block. Of several threads
        // arriving together, only the one that finds it false goes on to post the task.
        wasPending = m_flushPending;
        m_flushPending = true;
    }
    if (wasPending) {
        return;
    }
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        // Posted after the lock is released. Should the task be destroyed without running inside
        // postTask, its destructor calls dropDelivery, which takes the same non-recursive mutex
        // and would deadlock if it were still held here.
        environment->postTask(PendingDelivery());
    } else {
        // Without an environment nothing can be posted, so the mark and the recorded change are
        // taken back. Leaving the mark set would block deliveries once an environment exists.
        dropDelivery();
    }
}

// For a delivery that will not take place. Mark and changes go together: the entries hold plain
// renderer pointers that should not wait for an unknown later delivery, and the cleared mark lets
// the next change post a task again.
void VelmixAccessor::dropDelivery() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_flushPending = false;
    m_changes.clear();
}

// Runs in the posted task and delivers entry by entry until the map is empty. The mark is cleared
// before the loop: if it were cleared at the end, a change noted between the last look at the map
// and the clearing would post nothing and stay undelivered. A change arriving during the loop may
// be picked up here, and its own task then simply finds the map empty.
void VelmixAccessor::flushChanges() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_flushPending = false;
    }
    while (true) {
        VelmixMax* renderer = nullptr;
        Host::ParamID id = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_changes.empty()) {
                return;
            }
            // The entry is copied and erased before the call, so if the renderer changes the same
            // parameter again while handling it, that counts as a new entry and is delivered in
            // turn.
            id = m_changes.begin()->first;
            renderer = m_changes.begin()->second;
            m_changes.erase(m_changes.begin());
        }
        // Called without the lock, since the handler may set parameters itself. That leads back
        // through Set into noteChange, which locks the same mutex. A handler must not set its own
        // parameter anew on each call, or the loop would not end.
        renderer->onParamChanged(id);
    }
}

// Discards the changes but leaves the pending mark alone, unlike dropDelivery. A task already
// posted still runs, finds nothing to deliver and clears the mark itself.
void VelmixAccessor::clearCache() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_changes.clear();
}

// The map holds plain pointers that do not keep a renderer alive, so a renderer has to be
// forgotten before it is destroyed. Entries of other renderers stay, and so does the pending mark,
// because a posted task still has to come and clear it.
void VelmixAccessor::forget(VelmixMax* renderer) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase_if(m_changes, [renderer](const auto& entry) { return entry.second == renderer; });
}

// Conversion of old blocks ----------------------------------------------------------------------------

void convertRendererBlock(Host::IParamBlock2* block, int savedVersion) {
    using namespace RemovedParam;
    using namespace RendererSetting;
    // The first step to run; 0 means all of them, together with the block of moves that has no
    // number of its own. Each numbered step applies to blocks saved at that version or earlier, so
    // a step's number is the last version that still needs it.
    int first = 0;
    // These versions leave the block untouched, so values that are already in their present form
    // are not overwritten from removed parameters.
    if (savedVersion == 938478 || (savedVersion >= 938486 && savedVersion <= 938586)) {
        return;
    }
    if (savedVersion >= 938480 && savedVersion <= 938485) {
        // A block from this range begins with the step of its own version. One saved at 938483
        // skips 938480 to 938482 and runs 938483, 938484 and 938485. Version 938479 is outside the
        // range, keeps 0 and goes through everything.
        first = savedVersion;
    }
    // The test for 0 is needed for readability only in part: every step is above 0 anyway, so both
    // conditions say the same for a full conversion, and the second one does the selecting.
    auto stepIncluded = [first](int step) { return first == 0 || step >= first; };
    if (first == 0) {
        // Pairs of old and new parameter for the three exposure values. Both are floats, so the
        // number is carried over as it is, without a change of unit.
        const std::pair<int, int> moves[] = {{EXPOSURE_ISO, Setting::COLOR_MAP_ISO},
                                             {EXPOSURE_F_STOP, Setting::COLOR_MAP_F_STOP},
                                             {EXPOSURE_SHUTTER, Setting::COLOR_MAP_SHUTTER_SPEED}};
        for (const auto& [from, to] : moves) {
            const float old = block->GetFloat(Host::ParamID(from));
            // Only a positive old value is taken over. An old ISO of 200 becomes the new ISO,
            // while 0 leaves whatever the new parameter holds, since none of the three quantities
            // makes sense at zero.
            if (old > 0.f) {
                block->SetValue(Host::ParamID(to), 0, old);
            }
        }
        // Three separate floats become one colour. Unlike the exposure values they are not tested,
        // because 0 is a valid colour component.
        block->SetValue(Host::ParamID(Setting::COLOR_MAP_TINT), 0,
                        Host::Color(block->GetFloat(TINT_RED), block->GetFloat(TINT_GREEN), block->GetFloat(TINT_BLUE)));
        // Has to come before step 938483, which reads USE_PHOTOGRAPHIC to choose the exposure
        // type. For the oldest blocks the setting thus travels in two hops: from
        // USE_PHOTOGRAPHIC_OLD to USE_PHOTOGRAPHIC, and from there to COLORMAP_EXPOSURE_TYPE.
        block->SetValue(Host::ParamID(USE_PHOTOGRAPHIC), 0, block->GetInt(USE_PHOTOGRAPHIC_OLD) != 0 ? 1 : 0);
    }
    if (stepIncluded(938480)) {
        const PropertyDescriptor* descriptor = PropertyDescriptor::get(Setting::GEOMETRY_ACCELERATION_STRUCTURE);
        // Only values beyond the present maximum are replaced, by 2; a choice that still exists is
        // kept. The limit comes from the registered descriptor, and if that is not found the step
        // does nothing.
        if (descriptor && block->GetInt(Setting::GEOMETRY_ACCELERATION_STRUCTURE) > descriptor->maxValue.getInt()) {
            block->SetValue(Setting::GEOMETRY_ACCELERATION_STRUCTURE, 0, 2);
        }
    }
    if (stepIncluded(938481)) {
        // The old switches say "off" while the new parameters count the other way, so the sense is
        // reversed here: SCENE_ENVIRONMENT_OFF at 0 gives a BG_SOURCE of 1, and any other value
        // gives 0. The displacement type in the next line follows the same rule.
        block->SetValue(BG_SOURCE, 0, block->GetInt(SCENE_ENVIRONMENT_OFF) == 0 ? 1 : 0);
        block->SetValue(Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE, 0, block->GetInt(DISPLACEMENT_TYPE_OFF) == 0 ? 1 : 0);
    }
    if (stepIncluded(938482)) {
        // The old interval was a whole number of seconds and the new one is a float in minutes,
        // hence the factor of one sixtieth: 300 seconds become about 5 and 90 become about 1.5.
        block->SetValue(VFB_AUTOSAVE_INTERVAL, 0, float(block->GetInt(AUTOSAVE_SECONDS)) * 0.016666668f);
    }
    if (stepIncluded(938483)) {
        // Reads the removed switch either as it was saved or as the first block of this function
        // has just filled it in. Here the sense stays the same, on becoming 1 and off becoming 0,
        // and the sampling pattern lock below is carried over likewise.
        block->SetValue(COLORMAP_EXPOSURE_TYPE, 0, block->GetInt(USE_PHOTOGRAPHIC) != 0 ? 1 : 0);
        block->SetValue(LOCK_SAMPLING_PATTERN, 0, block->GetInt(RANDOM_SEED_LOCKED) != 0 ? 1 : 0);
    }
    // Renumbers a single choice, 3 to 4; other values stay as they are. The version test is
    // essential, because in a newer block a stored 3 is not to be rewritten.
    if (stepIncluded(938484) && block->GetInt(Setting::SHADING_SECONDARY_SOLVER) == 3) {
        block->SetValue(Setting::SHADING_SECONDARY_SOLVER, 0, 4);
    }
    // The same kind of renumbering, 0 to 2, for the render engine. It is the last step, so a block
    // saved at 938485 goes through this one alone.
    if (stepIncluded(938485) && block->GetInt(Setting::SHADING_RENDER_ENGINE) == 0) {
        block->SetValue(Setting::SHADING_RENDER_ENGINE, 0, 2);
    }
}

// Called by the host once loading has reached the point where the block can be read. It fetches
// the version the block was saved with and hands both to the conversion.
void VelmixMaxPostLoad::proc(Host::ILoad*) {
    Host::IParamBlock2* block = m_renderer->GetParamBlockByID(VELMIX_PB_ID);
    // A renderer without a block, or a block that offers no post-load information, is not
    // converted; the callback still has to delete itself below.
    Host::BaseInterface* found = block ? block->GetInterface(Host::IParamBlock2PostLoadInfo::ID) : nullptr;
    // The id is compared before the static_cast, which itself checks nothing: an object that
    // answered with another interface would otherwise be read as the wrong type.
    if (found && found->GetID() == Host::IParamBlock2PostLoadInfo::ID) {
        convertRendererBlock(block, static_cast<Host::IParamBlock2PostLoadInfo*>(found)->GetVersion());
    }
    // The callback owns itself, so it must be created with new, run once and not be touched after
    // this call. This line has to stay last, as m_renderer is gone afterwards.
    delete this;
}

// False for null. The super class is tested first, so a class id is looked up in the catalogue
// only for objects that are render elements at all.
bool isProductRenderElement(Host::ReferenceTarget* element) {
    return element && element->SuperClassID() == Host::RENDER_ELEMENT_CLASS_ID &&
           isCatalogueElement(element->ClassID());
}

} // namespace Velmix
