#pragma once
// The scene-wide tables of named maps and named materials that every material library of a
// scene fills and every later library, material and scene element looks up. Keys are stored
// normalised (String::toIdentifier) and ordered without regard to ASCII letter case, so "Red"
// and "red" are one name.

#include "core/api/ColorOrMap.h"
#include "core/api/IMaterialSet.h"

#include "base/common/String.h"

#include <map>

namespace Velmix {

/// Code unit by code unit after lower-casing ASCII letters; a prefix comes first.
struct NameLess {
    bool operator()(const String& a, const String& b) const noexcept;
};

using NamedMaps = std::map<String, ColorOrMap, NameLess>;
using NamedMaterials = std::map<String, IMaterialSet, NameLess>;

} // namespace Velmix
