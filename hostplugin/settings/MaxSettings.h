#pragma once
// The renderer plug-in's settings: the core's Abstract::Settings over the renderer's parameter
// block. A property with a live parameter in the block (one not marked obsolete) is stored
// there; every other one is a local value of this object. Reads apply the plug-in's
// substitutions: values forced in interactive, distributed-rendering-slave or baking mode,
// values the scene imposes for the current render, the UHD-cache preset, and properties derived
// from others.
//
// Thread rules: the core reads from its worker threads while the user-interface thread may
// write; one recursive lock guards the block, the local maps and the scene overrides. Writes to
// the block only record the change for the user-interface thread (VelmixAccessor).

#include "core/api/PropertyValue.h"
#include "core/api/Settings.h"
#include "host/objects/HostMath.h"
#include "host/objects/ParamBlock2.h"

#include <map>
#include <mutex>
#include <set>

namespace Velmix {

namespace Host {
class Mtl;
class Texmap;
} // namespace Host

class FilePath;
class VelmixMax;

/// What the settings read of the plug-in's running environment: the distributed-rendering slave
/// flag (slave values) and the working directory (the defaults' configuration file). The
/// environment registers itself for its lifetime.
class SettingsEnvironment {
public:
    virtual bool isDrSlave() const = 0;
    virtual const FilePath& workingDirectory() const = 0;

    /// The registered environment; null outside its start-up and shut-down.
    static const SettingsEnvironment* current();
    static void setCurrent(const SettingsEnvironment* environment);

protected:
    ~SettingsEnvironment() = default;
};

class MaxSettings : public Abstract::Settings {
public:
    /// No block; the local values isInteractive, isResumed and isBaking false and the thread
    /// priority -2.
    MaxSettings();

    /// The value as renderers see it (getValue at time 0, not raw).
    PropertyValue get(int id) const override;
    /// Stores the value (setValue).
    void set(int id, const PropertyValue& value) override;

    /// See the header comment; the time only reaches the reads of other properties. Throws
    /// Exception "Property not found: " + id for a property that is neither live nor stored.
    PropertyValue getValue(int id, Host::TimeValue t, Host::Interval* valid, int tabIndex, bool raw) const;
    PropertyValue getValueAt(int id, Host::TimeValue t, Host::Interval* valid = nullptr, int tabIndex = 0) const {
        return getValue(id, t, valid, tabIndex, false);
    }
    /// The stored value without substitutions (derived properties still derive).
    PropertyValue getValueRaw(int id, Host::TimeValue t = 0, Host::Interval* valid = nullptr, int tabIndex = 0) const {
        return getValue(id, t, valid, tabIndex, true);
    }
    /// Checks the type and the range against the descriptor (Exception with the reason; nothing
    /// stored) and stores into the block or the local values.
    void setValue(int id, const PropertyValue& value);

    Host::Mtl* getMtlParam(int id) const;
    Host::Texmap* getTexmapParam(int id) const;
    /// Only for a live parameter; any other id is a failed check.
    void setMtlParam(int id, Host::Mtl* material);
    void setTexmapParam(int id, Host::Texmap* map);

    /// Scene overrides emptied, the block reset (its accessors told), the default ".conf" read
    /// again (its error shown as the configuration error).
    void resetToDefaults();
    /// Every map and material the block holds (a null entry for an empty slot).
    std::set<Host::ReferenceTarget*> collectReferencedMapsAndMtls() const;
    /// The environment for rendering and its colour at t (see the renderer's background source).
    Host::Texmap* getBackground(Host::TimeValue t, Host::Color& colour) const;

    bool hasLiveParameter(int id) const;
    /// A value the scene imposes for the current render (inserted or replaced unchecked).
    void setSceneOverride(int id, const PropertyValue& value);
    bool hasSceneOverride(int id) const;
    void clearSceneOverrides();

    void setBlock(Host::IParamBlock2* block);
    Host::IParamBlock2* getBlock() const { return m_block; }
    void setOwner(VelmixMax* owner) { m_owner = owner; }
    VelmixMax* getOwner() const { return m_owner; }
    /// Every local value back to its descriptor's default.
    void resetLocalValuesToDefaults();
    bool hasLocalValue(int id) const;

private:
    bool hasLiveParameterLocked(int id) const;
    PropertyValue readStored(int id, Host::Interval* valid, int tabIndex) const;

    mutable std::recursive_mutex m_lock;
    Host::IParamBlock2* m_block = nullptr;
    std::map<int, PropertyValue> m_localValues;
    std::map<int, Host::Texmap*> m_localTexmaps;
    std::map<int, PropertyValue> m_sceneOverrides;
    VelmixMax* m_owner = nullptr;
};

} // namespace Velmix
