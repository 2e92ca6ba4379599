// The utilities plug-in's sun into the core scene's one sun record: direction from the node's z
// axis (never below the horizon), colour from the sun object (in realistic mode from the sky
// model with the environment's sky map settings), size, visibility, sampling, include/exclude
// list and, when asked, the textured disc computed by the core's sky shader. The first active
// sun of a translation wins; another one is reported and left out.

#include "core/api/IScene.h"
#include "core/api/SkyShader.h"
#include "core/api/Sun.h"
#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "hostplugin/parsers/ReferenceManager.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/contract/SunSkyContract.h"

#include <cmath>

namespace Velmix {

namespace P = Contract::SunParam;

namespace {

/// Disc texels of a textured sun (width and height).
constexpr int SUN_TEXTURE_SIZE = 200;

} // namespace

Host::Texmap* findSkyTex(Host::Texmap* map) {
    if (!map) {
        return nullptr;
    }
    if (map->ClassID() == Contract::SKY_CLASS_ID) {
        return map;
    }
    for (int i = 0; i < map->NumSubTexmaps(); ++i) {
        if (!map->SubTexmapOn(i)) {
            continue;
        }
        if (Host::Texmap* found = findSkyTex(map->GetSubTexmap(i))) {
            return found;
        }
    }
    return nullptr;
}

double sunSizeFactor(double sizeMultiplier) {
    // (1 - cos h) / (1 - cos hs) without the cancellation of the cosines near 1.
    const double h = double(Sun::PROJECTED_HALF_ANGLE);
    const double a = std::sin(h / 2.0);
    const double b = std::sin(h * sizeMultiplier / 2.0);
    return (a * a) / (b * b);
}

void SceneParser::translateSun(const NodeEntry& entry) {
    Host::INode* node = entry.node;
    const Host::TimeValue t = m_params->time;
    Host::Object* base = getBaseObject(node, t);
    auto* sun = dynamic_cast<Contract::SunSource*>(base);
    auto* light = dynamic_cast<Host::GenLight*>(base);
    if (!sun || !light) {
        return;
    }
    Host::Color background;
    Host::Texmap* sky = findSkyTex(m_context.settings->getBackground(t, background));
    if (!light->GetUseLight()) {
        return;
    }
    Sun& record = m_context.scene->getOptions();
    const Host::ULONG handle = node->GetHandle();
    // A record left active by a translation before this one, for this very node, is refreshed.
    if (record.active && m_index.sunNode != 0 && m_index.sunNode != handle) {
        logObjectError(node, 12,
                       "Duplicate active sun found, it will be ignored.\nOffending object: " +
                           Host::fromHost(node->GetName()),
                       "Select extra sun");
        return;
    }
    Host::IParamBlock2* block = base->GetParamBlock(0);
    if (!block) {
        return;
    }
    Host::Point3 z = node->GetObjectTM(t).VectorTransform(Host::Point3(0.f, 0.f, 1.f));
    z.z = std::max(z.z, 0.f);
    const double length = std::sqrt(double(z.x) * z.x + double(z.y) * z.y + double(z.z) * z.z);
    if (!(length > 1e-6) || !std::isfinite(length)) {
        logObjectWarning(node, 13,
                         "The sun points straight down, below the horizon: it gives no light and is left "
                         "out.\nOffending object: " +
                             Host::fromHost(node->GetName()),
                         "Select sun");
        return;
    }
    if (m_references) {
        m_references->environmentChanged = true;
    }
    const float size = block->GetFloat(P::SIZE_MULTIPLIER, t);
    const float factor = float(sunSizeFactor(size));
    record.active = true;
    record.separateSampling = block->GetInt(P::SEPARATE_SAMPLING, t) != 0;
    record.dirTo = Dir(float(z.x / length), float(z.y / length), float(z.z / length));
    Host::Interval valid = Host::FOREVER;
    const float intensity = light->GetIntensity(t, valid);
    const Rgb colour = sun->evalSunColor(t, sky, record.dirTo, valid, 1000);
    record.visibleDirect = block->GetInt(P::VISIBLE_DIRECTLY, t) != 0;
    record.visibleReflect = block->GetInt(P::VISIBLE_REFL, t) != 0;
    record.visibleRefract = block->GetInt(P::VISIBLE_REFR, t) != 0;
    record.sizeMult = size;
    record.color = colour * (intensity * factor);
    record.excluded = ExcludedNodes();
    loadNodeListFromParamBlock(block, P::EXCLUDE_LIST, P::EXCLUDE_LIST_INCLUDE, record.excluded);
    const SkyParams* params = nullptr;
    if (sky) {
        sky->Update(t, valid);
        if (auto* source = dynamic_cast<Contract::SkySource*>(sky)) {
            params = &source->skyParams();
        }
    }
    record.textured = block->GetInt(P::TEXTURED, t) != 0 && block->GetInt(P::COLOR_MODE, t) == P::REALISTIC &&
                      (!params || params->skyModel == SkyParams::HOSEK_WILKIE);
    if (record.textured) {
        record.texture.resize(SUN_TEXTURE_SIZE, SUN_TEXTURE_SIZE);
        SkyShader shader;
        shader.init(params, &record);
        shader.evalSunTexture(record.texture);
        Rgb* texels = record.texture.data();
        for (std::int64_t i = 0; i < record.texture.getElementsCount(); ++i) {
            texels[i] = texels[i] * (intensity * factor);
        }
    }
    m_index.sunNode = handle;
}

} // namespace Velmix
