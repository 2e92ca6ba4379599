/*
 * Exercises the settings store against the live descriptor registry: its defaults, the ids that
 * name the standalone's settings, values refused and accepted, and a setting registered late. The
 * registry must hold the core's and the standalone's descriptors before a store is made, since the
 * store copies its defaults from there. The last test adds a descriptor and then rebuilds the
 * registry, so that tests run after it find the usual list.
 */
#include "standalone/StandaloneSettings.h"

#include "base/common/Exception.h"
#include "core/api/PropertyDescriptor.h"
#include "core/api/SettingIds.h"
#include "standalone/StandaloneDescriptors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace Velmix {
namespace {

// Turns the outcome of a set call into text: the exception's message, or a marker that equals none
// of the expected messages, so a value accepted by mistake shows up as a plain text mismatch.
String messageOfSet(StandaloneSettings& settings, int id, const PropertyValue& value) {
    try {
        settings.set(id, value);
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return String(u"(accepted)");
}

TEST(StandaloneSettings, StartsWithEveryRegisteredDefaultTheStandaloneTwoLast) {
    const StandaloneSettings settings;
    for (int i = 0; i < PropertyDescriptor::descriptorsCount(); ++i) {
        const PropertyDescriptor* d = PropertyDescriptor::getNth(i);
        EXPECT_EQ(settings.get(d->id), d->defaultValue) << d->key.toUtf8();
    }
    // The two standalone settings sit at the end only if the core's descriptors were registered
    // before them.
    const int count = PropertyDescriptor::descriptorsCount();
    EXPECT_EQ(PropertyDescriptor::getNth(count - 2)->id, Setting::RENDERSTAMP_USE);
    EXPECT_EQ(PropertyDescriptor::getNth(count - 1)->id, Setting::RENDER_STAMP);
    EXPECT_EQ(settings.get(Setting::RENDERSTAMP_USE), PropertyValue(true));
    EXPECT_EQ(
        settings.get(Setting::RENDER_STAMP),
        PropertyValue(u"Velmix Renderer | %c | Time: %pt | Passes: %pp | Primitives: %si | Rays/s: %pr"));
    // Not scene settings: the core neither checks nor resets them.
    EXPECT_EQ(StandaloneDescriptors::renderStamp().flags & PropertyDescriptor::SCENE_SETTING, 0u);
    EXPECT_EQ(StandaloneDescriptors::renderStampUse().flags & PropertyDescriptor::SCENE_SETTING, 0u);
}

// The standalone's named ids are its descriptors' ids, named after their keys, in registration order.
TEST(StandaloneSettings, SettingIdsNameTheStandaloneDescriptors) {
    struct Entry {
        const char* name;
        int id;
    };
    // The settings list is expanded through VELMIX_SETTING_ENTRY, where # turns each name into a
    // string, so the entries follow the list itself and not a copy of it.
    const std::vector<Entry> entries = {
#define VELMIX_SETTING_ENTRY(name, id) {#name, id},
        VELMIX_STANDALONE_SETTINGS(VELMIX_SETTING_ENTRY)
#undef VELMIX_SETTING_ENTRY
    };
    const PropertyDescriptor* descriptors[] = {&StandaloneDescriptors::renderStampUse(),
                                               &StandaloneDescriptors::renderStamp()};
    // Fatal, because the loop below uses the entry count to index both the descriptors and the
    // names.
    ASSERT_EQ(entries.size(), std::size(descriptors));
    const char* names[] = {"RENDERSTAMP_USE", "RENDER_STAMP"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, descriptors[i]->id);
        EXPECT_STREQ(entries[i].name, names[i]) << descriptors[i]->key.toUtf8();
    }
}

TEST(StandaloneSettings, RefusedValuesNameTheProblemAndKeepTheStoredValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int id;
        PropertyValue value;
        const char16_t* message;
    };
    // The type is compared before the range: 320.f would lie between 1 and 10000000, yet it is
    // refused as a float and not converted to an int.
    const Case cases[] = {
        {Setting::IMAGE_WIDTH, PropertyValue(320.f), u"Property image.width is float, not int"},
        {Setting::RENDERSTAMP_USE, PropertyValue(1), u"Property renderstamp.use is int, not bool"},
        {Setting::RENDER_STAMP, PropertyValue(0.f, 0.f, 0.f), u"Property renderStamp is vec3, not str"},
        {Setting::COLOR_MAP_TINT, PropertyValue(u"red"), u"Property colorMap.tint is str, not vec3"},
        {Setting::COLOR_MAP_GAMMA, PropertyValue(), u"Property colorMap.gamma is [ERROR], not float"},
        {Setting::IMAGE_WIDTH, PropertyValue(0),
         u"Illegal value of property image.width: '0'; required: Between 1 and 10000000"},
        {Setting::IMAGE_WIDTH, PropertyValue(10000001),
         u"Illegal value of property image.width: '10000001'; required: Between 1 and 10000000"},
        {Setting::COLOR_MAP_GAMMA, PropertyValue(0.05f),
         u"Illegal value of property colorMap.gamma: '0.05'; required: Between 0.1 and 10"},
        {Setting::COLOR_MAP_CONTRAST, PropertyValue(nan),
         u"Illegal value of property colorMap.contrast: 'nan'; required: Between 1 and 99"},
        {Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD, PropertyValue(-1.f),
         u"Illegal value of property geometry.displace.maxSizeWorld: '-1'; required: Between 1e-05 and inf"},
        {4242, PropertyValue(1), u"Property not found: 4242"},
    };
    for (const Case& c : cases) {
        // A fresh store for each case, so that the value before is the default and no case sees
        // what another one left.
        StandaloneSettings settings;
        // 4242 has no descriptor, so reading it here would throw outside messageOfSet; the case
        // takes an empty value and skips the comparison afterwards.
        const PropertyValue before = c.id == 4242 ? PropertyValue() : settings.get(c.id);
        EXPECT_EQ(messageOfSet(settings, c.id, c.value), String(c.message));
        if (c.id != 4242) {
            EXPECT_EQ(settings.get(c.id), before);
        }
    }
}

TEST(StandaloneSettings, RangeBoundsAreAcceptedAndOtherKindsAreNotRangeChecked) {
    StandaloneSettings settings;
    // Both ends of the range belong to it: 1 and 99 are stored, not refused.
    for (const float contrast : {1.f, 99.f}) {
        settings.set(Setting::COLOR_MAP_CONTRAST, PropertyValue(contrast));
        EXPECT_EQ(settings.get(Setting::COLOR_MAP_CONTRAST), PropertyValue(contrast));
    }
    settings.set(Setting::IMAGE_WIDTH, PropertyValue(1));
    settings.set(Setting::IMAGE_WIDTH, PropertyValue(10000000));
    EXPECT_EQ(settings.get(Setting::IMAGE_WIDTH), PropertyValue(10000000));
    // A vec3 has no range to keep, so -5 and 1e30 come back as they were given.
    settings.set(Setting::COLOR_MAP_TINT, PropertyValue(-5.f, 1e30f, 0.f));
    EXPECT_EQ(settings.get(Setting::COLOR_MAP_TINT), PropertyValue(-5.f, 1e30f, 0.f));
}

TEST(StandaloneSettings, SettingRegisteredAfterTheObjectIsNotInIt) {
    StandaloneSettings settings;
    static const PropertyDescriptor later(PropertyValue::INT, 4243, "test.registeredLater", PropertyValue(1),
                                          PropertyValue(0), PropertyValue(5));
    // The store was filled before this call and has no entry for 4243, but the descriptor lookup
    // now succeeds, which is why the error gives the key and not the number.
    PropertyDescriptor::addDescriptor(&later);
    try {
        settings.get(4243);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), String(u"Property not found: test.registeredLater"));
    }
    // Writing asks only the registry whether the id exists, and the map's operator[] inserts an
    // absent entry, so one write makes the late setting readable.
    settings.set(4243, PropertyValue(3));
    EXPECT_EQ(settings.get(4243), PropertyValue(3));
    // Back to the program's registry.
    PropertyDescriptor::clearRegistry();
    // Core first, then the standalone's own: the first test expects the last two places to belong
    // to the standalone.
    PropertyDescriptor::registerCoreDescriptors();
    StandaloneDescriptors::registerAll();
}

} // namespace
} // namespace Velmix
