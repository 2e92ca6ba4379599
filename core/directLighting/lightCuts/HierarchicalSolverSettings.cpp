#include "core/directLighting/lightCuts/HierarchicalSolverSettings.h"

#include "core/api/PropertyValue.h"
#include "core/api/Settings.h"
#include "core/core/RenderSession.h"
#include "core/core/SettingsReader.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

constexpr int SETTING_CUT_ERROR = 280;
constexpr int SETTING_CUT_SIZE = 281;
constexpr int SETTING_INIT_CUT_SIZE = 282;
constexpr int SETTING_CUT_LEVEL = 283;
constexpr int SETTING_CLUSTERING_ALGORITHM = 284;
constexpr int SETTING_CLUSTERING_METRIC = 285;
constexpr int SETTING_CLUSTERING_STRUCTURE = 286;
constexpr int SETTING_CLUSTERING_START = 287;
constexpr int SETTING_CLUSTER_ESTIMATES = 288;
constexpr int SETTING_CLUSTER_KEY_ESTIMATES = 289;
constexpr int SETTING_FRACTION_LOCAL = 187;
constexpr int SETTING_FRACTION_GLOBAL = 188;

int readEnum(const Abstract::Settings& settings, int id) {
    return settings.get(id).getInt();
}

} // namespace

HierarchicalSolverSettings HierarchicalSolverSettings::read(const RenderSession& session) {
    const Abstract::Settings& settings = *session.settings();
    Abstract::Logger* logger = session.logger();
    HierarchicalSolverSettings s;
    s.clusteringAlgorithm = readEnum(settings, SETTING_CLUSTERING_ALGORITHM);
    s.clusteringStructure = readEnum(settings, SETTING_CLUSTERING_STRUCTURE);
    s.clusteringMetric = readEnum(settings, SETTING_CLUSTERING_METRIC);
    s.clusteringStart = readEnum(settings, SETTING_CLUSTERING_START);
    // The cut's storage holds 104 finite nodes: the size never leaves its range.
    s.cutSize = SettingsReader::readInt(settings, SETTING_CUT_SIZE, logger);
    s.initCutSize = SettingsReader::readInt(settings, SETTING_INIT_CUT_SIZE, logger);
    s.cutError = SettingsReader::readFloat(settings, SETTING_CUT_ERROR, logger);
    s.localFraction = SettingsReader::readFloat(settings, SETTING_FRACTION_LOCAL, logger);
    const float global = SettingsReader::readFloat(settings, SETTING_FRACTION_GLOBAL, logger);
    s.globalFraction = std::min(1.f - s.localFraction, global);
    s.restFraction = 1.f - s.localFraction - s.globalFraction;

    const BBox& box = session.tracer().geometryBounds();
    s.sceneDiagonal = 0.f;
    if (box.isValid()) {
        const float diagonal = Dir((box.maximum - box.minimum) & xyzMask()).length();
        if (std::isfinite(diagonal)) {
            s.sceneDiagonal = diagonal;
        }
    }
    s.cutLevel = SettingsReader::readInt(settings, SETTING_CUT_LEVEL, logger);
    s.clusterEstimates = readEnum(settings, SETTING_CLUSTER_ESTIMATES);
    s.clusterKeyEstimates = readEnum(settings, SETTING_CLUSTER_KEY_ESTIMATES);
    return s;
}

} // namespace Velmix
