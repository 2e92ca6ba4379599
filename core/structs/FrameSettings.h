#pragma once
// The render settings of one frame, read once (FrameSettings::readAndWriteBack, when the host sets
// the frame up through ICore::setupFrame or else when the frame starts) and handed to everything
// the frame builds: the frame buffer, the scene preparation and tracer, the lights and their
// solvers, the shading core and path settings, the GI solvers, the renderers, the materials and
// the statistics' summary. A plain record: nothing in it refers back to the host's settings
// object, so a value read here stays the frame's value whatever the host changes meanwhile.
//
// Members follow the dotted keys (`lights.envResolution` is lights.envResolution); a record not
// read from settings holds zeros (tests set what they need, then call resolve()). Numeric values
// come clamped into their ranges, except the enumerations that pick a component (render engine,
// GI solvers, samplers, solvers, structures, prefilter, denoiser): those stay as given, so that
// a value outside its factory's table is an error there rather than a different component.
// Values that more than one user derives from the settings are derived here once (resolve()):
// the image size and render region, the colour mapping and the path-depth limits.

#include "base/common/String.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/PixelRect.h"
#include "core/api/PropertyValue.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Velmix {

namespace Abstract {
class Logger;
class Settings;
} // namespace Abstract

struct FrameSettings {
    struct System {
        int drMaxDumpPixels = 0;
        /// Trimmed of blanks; empty: no report.
        String sceneReportFile;
        /// Trimmed of blanks; empty: the frame is rendered, not exported.
        String sceneExportPath;
        bool exportVxgeo = true;
        int exportMapChannel = 0;
        int randomSampler = 0;
        int randomSeed = 0;
        int numThreads = 0;
        bool showPrevisualizations = false;
        bool minimizePrecomp = false;
        int threadPriority = 0;
        /// Machine-wide folder of the irradiance cache's file (not a scene setting).
        String workingDirectory;
    };
    struct Geometry {
        float shadowBias = 0.f;
        int minInstanceSaving = 0;
        float maxNormalDiff = 0.f;
        int accelerationStructure = 0;
        bool embreeLowMemory = false;
        bool embreeHighQuality = false;
        bool embreePrecise = false;
        float bvhCostIteration = 0.f;
        float bvhCostTriangle = 0.f;
        int bvhLeafSizeMin = 0;
        int bvhLeafSizeMax = 0;
        int displaceSubdivType = 0;
        float displaceMaxSizeScreen = 0.f;
        float displaceMaxSizeWorld = 0.f;
        bool displaceFilterMap = false;
        bool displaceSmoothNormals = false;
        float displaceMaxSizeScreenOutFrustumMultiplier = 0.f;
    };
    struct Progressive {
        int passLimit = 0;
        int timeLimit = 0;
    };
    struct Image {
        int width = 0;
        int height = 0;
        int regionStartX = 0;
        int regionStartY = 0;
        int regionEndX = 0;
        int regionEndY = 0;
        int prefilterType = 0;
        float prefilterWidth = 0.f;

        /// Resolved: width and height, values below 0 counting as 0.
        Pixel size;
        /// Resolved: the render region (start, end exclusive) from the region's settings, an end
        /// of 0 meaning the image width or height, clamped to the image (it may be empty).
        Pixel regionStart;
        Pixel regionEnd;

        Pixel resolution() const { return size; }
        void region(Pixel (&region)[2]) const {
            region[0] = regionStart;
            region[1] = regionEnd;
        }
        PixelRect regionRect() const { return PixelRect(regionStart.x, regionStart.y, regionEnd.x, regionEnd.y); }
        /// (regionEnd - regionStart) in pixels, as a count.
        std::int64_t regionPixels() const {
            return std::int64_t(regionEnd.x - regionStart.x) * std::int64_t(regionEnd.y - regionStart.y);
        }
    };
    struct Shading {
        bool enable = false;
        bool enableAa = false;
        int renderEngine = 0;
        int primarySolver = 0;
        int secondarySolver = 0;
        float maxSampleIntensity = 0.f;
        int giToAaRatio = 0;
        float firstPassQuality = 0.f;
        Float4 exitColor{0.f};
        int maxRayDepth = 0;
        float fbSampleClamp = 0.f;
        bool disableMotionBlur = false;
    };
    /// The path-depth limits, one per engine and solver, all with one meaning: a path continues
    /// from a vertex only while the vertex's depth (0 at the camera or the light) is below the
    /// limit. Resolved from shading.maxRayDepth and gi.photons.depth; the tracing kernel takes
    /// them as TracerParameters::maxDepth.
    struct PathDepth {
        /// The shading core's path step and the path-tracing engine: shading.maxRayDepth.
        int shading = 0;
        /// The light tracer, both walks of VCM, the virtual point lights and the UHD cache's
        /// precomputation: shading.maxRayDepth - 1.
        int tracer = 0;
        /// The photon map's photons: gi.photons.depth - 1, or tracer when gi.photons.depth is
        /// below 1.
        int photons = 0;
    };
    struct Lights {
        float samplesMult = 0.f;
        float texturedRes = 0.f;
        int samplingMode = 0;
        int envResolution = 0;
        int areaMethod = 0;
        int solver = 0;
        int enviroSolver = 0;
        float enviroSubdivThreshold = 0.f;
        float enviroDistance = 0.f;
        float portalSampleFraction = 0.f;
        float solverFracLocal = 0.f;
        float solverFractGlobal = 0.f;
        float hiesolverCutError = 0.f;
        int hiesolverCutSize = 0;
        int hiesolverInitCutSize = 0;
        int hiesolverCutLevel = 0;
        int hiesolverClusteringAlgorithm = 0;
        int hiesolverClusteringMetric = 0;
        int hiesolverClusteringStructure = 0;
        int hiesolverClusteringStart = 0;
        int hiesolverClusterEstimates = 0;
        int hiesolverClusterKeyEstimates = 0;
    };
    struct Denoise {
        int filterType = 0;
        float sensitivity = 0.f;
        float textureBlur = 0.f;
        bool filterAfterEnd = false;
    };
    struct Adaptivity {
        bool enable = false;
        int interval = 0;
        float targetError = 0.f;
    };
    struct Gi {
        int icSearchStructure = 0;
        bool hdCacheSave = false;
        int hdCachePrecalcMode = 0;
        String hdCacheFile;
        bool hdCacheDoViz = false;
        float uhdcachePrecision = 0.f;
        float uhdcachePrecompDensity = 0.f;
        int uhdcacheInterpolationCount = 0;
        int uhdcacheRecordQuality = 0;
        float uhdcacheNormalSensitivity = 0.f;
        float uhdcacheDirSensitivity = 0.f;
        float uhdcacheGlossThreshold = 0.f;
        float uhdcacheStrictness = 0.f;
        float uhdcacheMsi = 0.f;
        bool uhdcacheCorrelatePrecomp = false;

        bool icIncrementalBuild = false;
        String icIncrementalFilename;
        int icHemisphereSubdiv = 0;
        float icPrecompAmount = 0.f;
        bool icPathtracingCorners = false;
        float icMaxError = 0.f;
        float icSmoothing = 0.f;
        float icColorThreshold = 0.f;
        float icRecordSpacingMin = 0.f;
        float icRecordSpacingMax = 0.f;
        bool icUseRotGrad = false;
        bool icUseTransGrad = false;
        int icInterpolationSchema = 0;
        int icViz = 0;
        int icMinInterpSamples = 0;

        int photonsEmitted = 0;
        bool photonsStoreDirect = false;
        int photonsDepth = 0;
        int photonsLookupCount = 0;
        int photonsFilter = 0;

        int vplEmittedCount = 0;
        int vplUsedCount = 0;
        int vplProgressiveBatch = 0;
        float vplClamping = 0.f;

        int ppmPtSamplesPerIter = 0;
        int ppmPhotonsPerIter = 0;
        float ppmAlpha = 0.f;
        float ppmInitialRadius = 0.f;

        bool vcmMis = false;
        int vcmMode = 0;
    };

    System system;
    Geometry geometry;
    Progressive progressive;
    Image image;
    /// colorMap.* and denoise.blendAmount: every tint lane at least 1e-6 and the exposure time
    /// 1 / colorMap.shutterSpeed.
    ColorMappingParams colorMap;
    Shading shading;
    PathDepth depth;
    Lights lights;
    Denoise denoise;
    Adaptivity adaptivity;
    Gi gi;

    /// The values read outside their ranges, as clamped (id, value), in descriptor order.
    std::vector<std::pair<int, PropertyValue>> clamped;

    /// Every member from the settings, each setting read once. A value of another type throws
    /// the type-mismatch Exception; a value outside its range is reported (to the logger, else
    /// to the core log) and clamped, the enumerations above excepted.
    static FrameSettings read(const Abstract::Settings& settings, Abstract::Logger* logger = nullptr);
    /// The frame's one read of the host's settings: every scene setting the settings hold (every
    /// registered descriptor with the scene-setting flag; an id the settings refuse is skipped),
    /// each read once and clamped into its range with a report (the enumerations too, as a host
    /// gets them clamped), every member from those values, and the clamped values (`clamped`)
    /// written back into the settings once, so that what reads the store itself (hosts, the scene
    /// export and report) sees the frame's values. Throws as read() does, writing nothing.
    static FrameSettings readAndWriteBack(Abstract::Settings& settings, Abstract::Logger* logger);

    /// Derives the resolved members (image size and region, path depths) from the read ones.
    void resolve();

private:
    static FrameSettings read(const Abstract::Settings& settings, Abstract::Logger* logger, bool pass);
};

} // namespace Velmix
