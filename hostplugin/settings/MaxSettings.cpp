#include "hostplugin/settings/MaxSettings.h"

#include "base/common/Exception.h"
#include "base/io/FilePath.h"
#include "core/api/ConfFile.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"
#include "host/objects/HostText.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/settings/HostSettingIds.h"

#include <cmath>

namespace Velmix {

namespace {

using namespace Setting;
using namespace RendererSetting;

const PropertyDescriptor& descriptorOf(int id) {
    const PropertyDescriptor* descriptor = PropertyDescriptor::get(id);
    if (!descriptor) {
        throw Exception("Property not found: " + toString(id));
    }
    return *descriptor;
}

template <typename T>
T clampToDescriptor(T value, const PropertyDescriptor& descriptor) {
    if constexpr (std::is_same_v<T, int>) {
        if (descriptor.maxValue.getType() == PropertyValue::INT) {
            value = std::min(value, descriptor.maxValue.getInt());
        }
        if (descriptor.minValue.getType() == PropertyValue::INT) {
            value = std::max(value, descriptor.minValue.getInt());
        }
    } else {
        if (descriptor.maxValue.getType() == PropertyValue::FLOAT) {
            value = std::min(value, descriptor.maxValue.getFloat());
        }
        if (descriptor.minValue.getType() == PropertyValue::FLOAT) {
            value = std::max(value, descriptor.minValue.getFloat());
        }
    }
    return value;
}

/// A number as a default wide stream prints it.
String numberText(const PropertyValue& value) {
    return value.getType() == PropertyValue::INT ? toString(value.getInt()) : toString(value.getFloat());
}

bool isDrSlave() {
    const SettingsEnvironment* environment = SettingsEnvironment::current();
    return environment && environment->isDrSlave();
}

const SettingsEnvironment* g_settingsEnvironment = nullptr;

} // namespace

const SettingsEnvironment* SettingsEnvironment::current() { return g_settingsEnvironment; }

void SettingsEnvironment::setCurrent(const SettingsEnvironment* environment) { g_settingsEnvironment = environment; }

MaxSettings::MaxSettings() {
    m_localValues[IS_INTERACTIVE] = PropertyValue(false);
    m_localValues[IS_RESUMED] = PropertyValue(false);
    m_localValues[IS_BAKING] = PropertyValue(false);
    m_localValues[SYSTEM_THREAD_PRIORITY] = PropertyValue(-2);
}

PropertyValue MaxSettings::get(int id) const { return getValue(id, 0, nullptr, 0, false); }

void MaxSettings::set(int id, const PropertyValue& value) { setValue(id, value); }

void MaxSettings::setBlock(Host::IParamBlock2* block) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_block = block;
}

bool MaxSettings::hasLiveParameterLocked(int id) const {
    if (!m_block || id < 0 || id > 0xffff) {
        return false;
    }
    const int index = m_block->IDtoIndex(Host::ParamID(id));
    return index >= 0 && (m_block->GetDesc()->GetParamDefByIndex(index).flags & Host::P_OBSOLETE) == 0;
}

bool MaxSettings::hasLiveParameter(int id) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return hasLiveParameterLocked(id);
}

bool MaxSettings::hasLocalValue(int id) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_localValues.count(id) != 0;
}

PropertyValue MaxSettings::getValue(int id, Host::TimeValue t, Host::Interval* valid, int tabIndex, bool raw) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto value = [&](int other) { return getValue(other, t, valid, tabIndex, false); };
    auto rawValue = [&](int other) { return getValue(other, t, valid, tabIndex, true); };

    if (!raw) {
        // 1. Mode substitutions: interactive, else distributed-rendering slave, else baking.
        const bool interactive = m_localValues.at(IS_INTERACTIVE).getBool();
        const bool slave = !interactive && isDrSlave();
        const bool baking = !interactive && !slave && m_localValues.at(IS_BAKING).getBool();
        if (interactive) {
            switch (id) {
            case SHADING_GI_TO_AA_RATIO:
                return PropertyValue(
                    std::max(1, int(float(rawValue(SHADING_GI_TO_AA_RATIO).getInt()) *
                                    rawValue(INTERACTIVE_GI_SAMPLES_MULT).getFloat())));
            case PROGRESSIVE_TIME_LIMIT:
                return PropertyValue(0);
            case PROGRESSIVE_PASS_LIMIT:
                return value(INTERACTIVE_PASS_LIMIT);
            case SYSTEM_NUM_THREADS:
                return value(INTERACTIVE_NUM_THREADS);
            case VFB_AUTOSAVE_ENABLE:
            case DR_ENABLE:
            case LOCK_MAX:
            case SUBSTITUTE_TEXMAPS:
                return PropertyValue(false);
            case GI_UHDCACHE_PRECOMP_DENSITY: {
                const float density = rawValue(GI_UHDCACHE_PRECOMP_DENSITY).getFloat() *
                                      rawValue(INTERACTIVE_HD_PRECOMP_MULT).getFloat();
                const PropertyDescriptor& descriptor = descriptorOf(id);
                return PropertyValue(descriptor.minValue.getType() == PropertyValue::FLOAT
                                         ? std::max(density, descriptor.minValue.getFloat())
                                         : density);
            }
            case GI_UHDCACHE_RECORD_QUALITY: {
                const int quality = int(float(rawValue(GI_UHDCACHE_RECORD_QUALITY).getInt()) *
                                        rawValue(INTERACTIVE_HD_QUALITY_MULT).getFloat());
                const PropertyDescriptor& descriptor = descriptorOf(id);
                return PropertyValue(descriptor.minValue.getType() == PropertyValue::INT
                                         ? std::max(quality, descriptor.minValue.getInt())
                                         : quality);
            }
            case SYSTEM_SCENE_EXPORT_PATH:
                return PropertyValue(String());
            case ADAPTIVITY_TARGET_ERROR:
                return PropertyValue(0.f);
            case DENOISE_FILTER_TYPE:
                return PropertyValue(0);
            case CLONE_TEXMAPS:
                return PropertyValue(true);
            default:
                break;
            }
        } else if (slave) {
            switch (id) {
            case PROGRESSIVE_TIME_LIMIT:
            case PROGRESSIVE_PASS_LIMIT:
            case VFB_TYPE:
                return PropertyValue(0);
            case RendererSetting::RENDERSTAMP_USE:
            case VFB_AUTOSAVE_ENABLE:
            case SYSTEM_VFB_HISTORY_AUTOSAVE:
            case ADAPTIVITY_ENABLE:
            case DENOISE_FILTER_AFTER_END:
            case DR_ENABLE:
            case LOCK_SAMPLING_PATTERN:
                return PropertyValue(false);
            case SYSTEM_NUM_THREADS:
                return rawValue(DR_NUM_THREADS);
            case ADAPTIVITY_TARGET_ERROR:
                return PropertyValue(0.f);
            case LOCK_MAX:
                return PropertyValue(true);
            default:
                break;
            }
        } else if (baking) {
            switch (id) {
            case IMAGE_PREFILTER_TYPE:
                return PropertyValue(0);
            case RendererSetting::RENDERSTAMP_USE:
            case MB_USE_CAMERA:
            case MB_USE_GEOMETRY:
                return PropertyValue(false);
            default:
                break;
            }
        }
        // 2. Values the scene imposes for this render.
        if (auto found = m_sceneOverrides.find(id); found != m_sceneOverrides.end()) {
            return found->second;
        }
        // 3. The UHD-cache preset scales four settings while it is 0.
        const float presetFactor = id == GI_UHDCACHE_MSI              ? 3.0f
                                   : id == GI_UHDCACHE_RECORD_QUALITY ? 0.5f
                                   : id == GI_UHDCACHE_STRICTNESS     ? 0.33f
                                   : id == GI_UHDCACHE_PRECISION      ? 0.4f
                                                                      : 0.f;
        if (presetFactor != 0.f && rawValue(GI_UHDCACHE_PRESET).getInt() == 0) {
            const PropertyDescriptor& descriptor = descriptorOf(id);
            const PropertyValue stored = rawValue(id);
            if (stored.getType() == PropertyValue::INT) {
                return PropertyValue(clampToDescriptor(int(float(stored.getInt()) * presetFactor), descriptor));
            }
            return PropertyValue(clampToDescriptor(stored.getFloat() * presetFactor, descriptor));
        }
        // 4. The frame-buffer history belongs to the core's window.
        if (id == SYSTEM_VFB_HISTORY_AUTOSAVE && value(VFB_TYPE).getInt() != 2) {
            return PropertyValue(false);
        }
    }

    // 5. Derived properties.
    switch (id) {
    case SYSTEM_RANDOM_SEED:
        return PropertyValue(getValue(LOCK_SAMPLING_PATTERN, 0, valid, tabIndex, false).getBool() ? 1234 : 0);
    case COLOR_MAP_GAMMA: {
        const float additional = getValue(COLORMAP_ADDITIONAL_GAMMA, 0, valid, tabIndex, false).getFloat();
        return PropertyValue(additional +
                             (Host::gammaMgr.IsEnabled() ? Host::gammaMgr.GetDisplayGamma() : 1.0f));
    }
    case COLOR_MAP_USE_PHOTOGRAPHIC:
        return PropertyValue(getValue(COLORMAP_EXPOSURE_TYPE, 0, valid, tabIndex, false).getInt() == 1);
    case SYSTEM_MINIMIZE_PRECOMP:
        return PropertyValue(get(IS_INTERACTIVE).getBool());
    case SYSTEM_WORKING_DIRECTORY: {
        const String configFolder = Host::fromHost(Host::GetBitmapManager()->GetDir(Host::APP_PLUGCFG_DIR));
        return PropertyValue((FilePath(configFolder) / "velmix/").nativeStr());
    }
    case HD_CACHE_SAVE_AS_INT:
        return PropertyValue(getValue(GI_HD_CACHE_SAVE, 0, valid, tabIndex, false).getBool() ? 1 : 0);
    default:
        break;
    }

    // 6. Stored values.
    return readStored(id, valid, tabIndex);
}

PropertyValue MaxSettings::readStored(int id, Host::Interval* valid, int tabIndex) const {
    if (hasLiveParameterLocked(id)) {
        const PropertyDescriptor& descriptor = descriptorOf(id);
        Host::Interval scratch = Host::FOREVER;
        Host::Interval& interval = valid ? *valid : scratch;
        const Host::ParamID param = Host::ParamID(id);
        switch (descriptor.type) {
        case PropertyValue::INT: {
            int v = 0;
            m_block->GetValue(param, 0, v, interval, tabIndex);
            return PropertyValue(clampToDescriptor(v, descriptor));
        }
        case PropertyValue::FLOAT: {
            float v = 0.f;
            m_block->GetValue(param, 0, v, interval, tabIndex);
            return PropertyValue(clampToDescriptor(v, descriptor));
        }
        case PropertyValue::BOOL: {
            int v = 0;
            m_block->GetValue(param, 0, v, interval, tabIndex);
            return PropertyValue(v != 0);
        }
        case PropertyValue::VEC3: {
            Host::Color c;
            m_block->GetValue(param, 0, c, interval, tabIndex);
            return PropertyValue(c.r, c.g, c.b);
        }
        case PropertyValue::STRING: {
            const Host::MCHAR* text = nullptr;
            m_block->GetValue(param, 0, text, interval, tabIndex);
            return PropertyValue(text ? String(text) : String());
        }
        default:
            VELMIX_STOP();
        }
    }
    if (valid) {
        *valid = Host::FOREVER;
    }
    auto found = m_localValues.find(id);
    if (found == m_localValues.end()) {
        throw Exception("Property not found: " + toString(id));
    }
    return found->second;
}

void MaxSettings::setValue(int id, const PropertyValue& value) {
    if (id == HD_CACHE_SAVE_AS_INT) {
        setValue(GI_HD_CACHE_SAVE, PropertyValue(value.getInt() != 0));
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const PropertyDescriptor& descriptor = descriptorOf(id);
    if (value.getType() != descriptor.type) {
        throw Exception("Property " + descriptor.key + " is " + propertyTypeName(value.getType()) + ", not " +
                        propertyTypeName(descriptor.type));
    }
    switch (descriptor.type) {
    case PropertyValue::INT:
    case PropertyValue::FLOAT: {
        const bool isInt = descriptor.type == PropertyValue::INT;
        const double v = isInt ? double(value.getInt()) : double(value.getFloat());
        const bool hasMin = descriptor.minValue.getType() == descriptor.type;
        const bool hasMax = descriptor.maxValue.getType() == descriptor.type;
        const double minimum = !hasMin ? 0.0 : isInt ? double(descriptor.minValue.getInt()) : double(descriptor.minValue.getFloat());
        const double maximum = !hasMax ? 0.0 : isInt ? double(descriptor.maxValue.getInt()) : double(descriptor.maxValue.getFloat());
        if (std::isnan(v) || (hasMin && v < minimum) || (hasMax && v > maximum)) {
            throw Exception("Illegal value of property " + descriptor.key + ": '" + numberText(value) +
                            "'; required: Between " + numberText(descriptor.minValue) + " and " +
                            numberText(descriptor.maxValue));
        }
        break;
    }
    case PropertyValue::BOOL:
    case PropertyValue::VEC3:
    case PropertyValue::STRING:
        break;
    default:
        VELMIX_STOP();
    }
    if (!hasLiveParameterLocked(id)) {
        m_localValues[id] = value;
        return;
    }
    const Host::ParamID param = Host::ParamID(id);
    switch (descriptor.type) {
    case PropertyValue::INT:
        m_block->SetValue(param, 0, value.getInt());
        break;
    case PropertyValue::FLOAT:
        m_block->SetValue(param, 0, value.getFloat());
        break;
    case PropertyValue::BOOL:
        m_block->SetValue(param, 0, value.getBool() ? 1 : 0);
        break;
    case PropertyValue::VEC3: {
        const Float4 v = value.getVector();
        m_block->SetValue(param, 0, Host::Color(v[0], v[1], v[2]));
        break;
    }
    case PropertyValue::STRING:
        m_block->SetValue(param, 0, Host::toHost(value.getString()).c_str());
        break;
    default:
        VELMIX_STOP();
    }
}

Host::Mtl* MaxSettings::getMtlParam(int id) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return hasLiveParameterLocked(id) ? m_block->GetMtl(Host::ParamID(id)) : nullptr;
}

Host::Texmap* MaxSettings::getTexmapParam(int id) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (hasLiveParameterLocked(id)) {
        return m_block->GetTexmap(Host::ParamID(id));
    }
    auto found = m_localTexmaps.find(id);
    return found == m_localTexmaps.end() ? nullptr : found->second;
}

void MaxSettings::setMtlParam(int id, Host::Mtl* material) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!hasLiveParameterLocked(id)) {
        VELMIX_STOP();
    }
    m_block->SetValue(Host::ParamID(id), 0, material);
}

void MaxSettings::setTexmapParam(int id, Host::Texmap* map) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (hasLiveParameterLocked(id)) {
        m_block->SetValue(Host::ParamID(id), 0, map);
    } else {
        m_localTexmaps[id] = map;
    }
}

void MaxSettings::resetToDefaults() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_sceneOverrides.clear();
        if (m_block) {
            m_block->ResetAll(1, 1);
        }
    }
    const SettingsEnvironment* environment = SettingsEnvironment::current();
    const FilePath folder = environment ? environment->workingDirectory()
                                        : FilePath(get(SYSTEM_WORKING_DIRECTORY).getString());
    try {
        ConfFile::parseFile(folder / ConfFile::defaultFileName(), this, true, nullptr);
    } catch (const Exception& e) {
        showConfErrorMessage(e.getMessage());
    }
}

std::set<Host::ReferenceTarget*> MaxSettings::collectReferencedMapsAndMtls() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::set<Host::ReferenceTarget*> found;
    if (!m_block) {
        return found;
    }
    for (int i = 0; i < m_block->NumParams(); ++i) {
        const Host::ParamDef& def = m_block->GetDesc()->GetParamDefByIndex(i);
        if (def.type == Host::TYPE_TEXMAP) {
            found.insert(getTexmapParam(def.ID));
        } else if (def.type == Host::TYPE_MTL) {
            found.insert(getMtlParam(def.ID));
        }
    }
    return found;
}

Host::Texmap* MaxSettings::getBackground(Host::TimeValue t, Host::Color& colour) const {
    if (get(BG_SOURCE).getInt() == 0) {
        Host::Interface* host = Host::GetCOREInterface();
        if (!host) {
            colour = Host::Color();
            return nullptr;
        }
        Host::Interval valid = Host::FOREVER;
        const Host::Point3 background = host->GetBackGround(t, valid);
        colour = Host::Color(background.x, background.y, background.z);
        return host->GetUseEnvironmentMap() ? host->GetEnvironmentMap() : nullptr;
    }
    const Float4 main = get(BG_COLOR).getVector();
    colour = Host::Color(main[0], main[1], main[2]);
    return get(BG_TEXMAP_USE_MAIN).getBool() ? getTexmapParam(BG_TEXMAP) : nullptr;
}

void MaxSettings::setSceneOverride(int id, const PropertyValue& value) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_sceneOverrides[id] = value;
}

bool MaxSettings::hasSceneOverride(int id) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_sceneOverrides.count(id) != 0;
}

void MaxSettings::clearSceneOverrides() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_sceneOverrides.clear();
}

void MaxSettings::resetLocalValuesToDefaults() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& [id, value] : m_localValues) {
        if (const PropertyDescriptor* descriptor = PropertyDescriptor::get(id)) {
            value = descriptor->defaultValue;
        }
    }
}

} // namespace Velmix
