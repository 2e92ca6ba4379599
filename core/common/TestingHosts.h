#pragma once
// Test helpers: a settings store and a logger the way a host would implement them.

#include "base/common/Exception.h"
#include "core/api/Logger.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/Settings.h"

#include <map>
#include <mutex>
#include <vector>

namespace Velmix::Testing {

/// Values by id; unknown ids throw like a host's store does. Like a host's store, each call is
/// atomic: the window's thread reads while the render thread does.
class MapSettings : public Abstract::Settings {
public:
    MapSettings() = default;
    MapSettings(const MapSettings& other) { *this = other; }
    MapSettings& operator=(const MapSettings& other) {
        if (this != &other) {
            std::scoped_lock lock(m_lock, other.m_lock);
            values = other.values;
            gets = other.gets;
            getsOf = other.getsOf;
        }
        return *this;
    }

    /// Every registered descriptor's default, as hosts fill their stores.
    static MapSettings withDefaults() {
        MapSettings settings;
        for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
            const PropertyDescriptor* d = PropertyDescriptor::getNth(i);
            settings.set(d->id, d->defaultValue);
        }
        return settings;
    }
    /// withDefaults() with the core's descriptors registered first when none are.
    static MapSettings withCoreDefaults() {
        if (PropertyDescriptor::descriptorsCount() == 0) {
            PropertyDescriptor::registerCoreDescriptors();
        }
        return withDefaults();
    }

    PropertyValue get(int id) const override {
        std::lock_guard<std::mutex> lock(m_lock);
        ++gets;
        ++getsOf[id];
        const auto found = values.find(id);
        if (found == values.end()) {
            throw Exception("no setting " + toString(id));
        }
        return found->second;
    }
    void set(int id, const PropertyValue& value) override {
        std::lock_guard<std::mutex> lock(m_lock);
        values[id] = value;
    }

    /// Read and changed directly only while no render runs.
    std::map<int, PropertyValue> values;
    mutable int gets = 0;
    /// How often each id was asked for.
    mutable std::map<int, int> getsOf;

private:
    mutable std::mutex m_lock;
};

/// Keeps every message and stage; safe for concurrent calls.
class RecordingLogger : public Abstract::Logger {
public:
    void setStage(int stage) override {
        std::lock_guard<std::mutex> lock(mutex);
        stages.push_back(stage);
    }
    void log(const LogMessage& message) override {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(message);
    }
    void setProgress(float) override {}

    std::vector<String> texts() const {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<String> result;
        for (const LogMessage& message : messages) {
            result.push_back(message.text);
        }
        return result;
    }

    mutable std::mutex mutex;
    std::vector<LogMessage> messages;
    std::vector<int> stages;
};

} // namespace Velmix::Testing
