#pragma once
// Declaration of one render setting (type, id, key, default, range, flags, optional enumeration
// serializer) and the process-wide registry of all declared settings.
//
// The registry does not own descriptors: they are static objects of the core or of a host and
// must outlive their registration. Registration happens on the host's start-up thread before any
// render; afterwards every thread may read without locking. Nothing is locked.

#include "base/common/Memory.h"
#include "base/common/Optional.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "core/api/PropertyValue.h"

#include <cstdint>

namespace Velmix {

class PropertyDescriptor : public Noncopyable {
public:
    /// Turns the values of an enumeration setting into names and back.
    class AbstractSerializer : public Polymorphic {
    public:
        /// The name of an int value, or an empty String when the value has none. Throws the
        /// type-mismatch Exception for a value that is not an int.
        virtual String toString(const PropertyValue& value) const = 0;
        /// An int value read from a decimal number or a name (case ignored); type NONE when the
        /// text is neither. Never throws.
        virtual PropertyValue fromString(const String& text) const = 0;
    };

    enum Flag : std::uint32_t {
        /// Listed in the settings section of the scene report; set on every descriptor.
        REPORTED = 0x8,
        /// Written to settings files even when equal to the default.
        ALWAYS_SAVED = 0x400,
        /// A scene setting: saved to settings files, checked by ICore::checkSettings, reset by the
        /// material preview.
        SCENE_SETTING = 0x8000,
    };

    /// Copies the values and the key, sets flags to REPORTED, shares the serializer. Validates
    /// nothing.
    PropertyDescriptor(int type, int id, const char* key, const PropertyValue& defaultValue,
                       const PropertyValue& minValue, const PropertyValue& maxValue,
                       const SharedPtr<AbstractSerializer>& serializer = SharedPtr<AbstractSerializer>());

    /// True for int and float settings whose minimum and maximum have the setting's type.
    bool hasRange() const noexcept;

    /// When value has this setting's numeric type and lies outside [minimum, maximum] (a NaN float
    /// counts as outside): "Illegal value of property <key>: '<value>'; required: Between <min>
    /// and <max>" (numbers as a default-formatted stream writes them); otherwise nothing.
    Optional<String> rangeError(const PropertyValue& value) const;

    /// When value has this setting's numeric type and lies outside [minimum, maximum] (a NaN float
    /// counts as outside), replaces it by the nearest bound (a NaN by the default) and returns the
    /// warning text naming the key, the range and the value used; otherwise leaves value alone
    /// and returns nothing. A bound that means "no limit" (a pass, time or sample-intensity
    /// limit of 0) is never the replacement: such a value throws the rangeError Exception.
    Optional<String> clampToRange(PropertyValue& value) const;

    // Registry --------------------------------------------------------------------------------

    /// Appends to the registration list and indexes by id and by lower-cased key; a later
    /// descriptor with the same id or key takes over the index entry. No null check.
    static void addDescriptor(const PropertyDescriptor* descriptor);
    static int descriptorsCount();
    /// 24-bit hash over the keys of the core descriptors, computed by registerCoreDescriptors;
    /// 0 before the first registration, kept by clearRegistry.
    static unsigned descriptorsHash();
    /// Lookup by key without regard to case (nothing trimmed); null when not registered.
    static const PropertyDescriptor* get(const String& key);
    /// Lookup by id; null when not registered.
    static const PropertyDescriptor* get(int id);
    /// The index-th registered descriptor; null when out of range (negative included).
    static const PropertyDescriptor* getNth(int index);

    /// Registers the 140 core descriptors in table order (once: a second call before
    /// clearRegistry adds none again), sets their flags and the defaults of the environment
    /// (Utils::isDevelopmentEnviro), then computes the hash.
    static void registerCoreDescriptors();
    /// Empties the registration list and both indexes; the hash keeps its value.
    static void clearRegistry();

    // Fields, in declaration order; public by design, read directly by the core and the hosts.
    int type;
    int id;
    String key;
    PropertyValue defaultValue;
    PropertyValue minValue;
    PropertyValue maxValue;
    std::uint32_t flags;
    SharedPtr<AbstractSerializer> serializer;
};

namespace Detail {
/// registerCoreDescriptors with the environment given instead of asked (tests).
void registerCoreDescriptors(bool developmentEnvironment);
/// Per-key value of the descriptors' hash: FNV-style mixing over the UTF-16 little-endian bytes.
std::uint64_t descriptorKeyHash(const String& key);
/// The 24-bit hash of a set of keys, as registerCoreDescriptors computes it.
unsigned descriptorsHashOf(const PropertyDescriptor* const* descriptors, int count, bool developmentEnvironment);
/// Stores the hash descriptorsHash returns (registerCoreDescriptors).
void setDescriptorsHash(unsigned hash);
} // namespace Detail

} // namespace Velmix
