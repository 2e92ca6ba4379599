// The descriptors of the utilities plug-in's 30 classes (built at library load, in the order of
// the class table), the parameter-block descriptor each class's objects are built with, and the
// map-slot tables of the maps and materials.

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/CameraMod/CameraMod.h"
#include "hostutils/DisplacementMod/DisplacementMod.h"
#include "hostutils/LayeredMtl/LayeredMtl.h"
#include "hostutils/Mtl/Mtl.h"
#include "hostutils/PluginContract.h"
#include "hostutils/RaySwitchMtl/RaySwitchMtl.h"

#include <array>

namespace Velmix {

namespace {

constexpr const char16_t* VELMIX = u"Velmix";

} // namespace

// Descriptors and their blocks (block id 0, reference 0, built with every object), in table order.
#define VELMIX_DEFINE_UTILITY_DESC(Name, index, category)                                                           \
    static TableClassDesc<Name> g_##Name##Cd(category, index);                                                      \
    static Host::ParamBlockDesc2 g_##Name##Block(0, Contract::UTILITY_CLASSES[index].internalName, u"",             \
                                                 &g_##Name##Cd, Host::P_AUTO_CONSTRUCT, 0, 0);                      \
    ClassDescCommon* get##Name##Cd() { return &g_##Name##Cd; }

#undef VELMIX_DEFINE_UTILITY_DESC

ClassDescCommon* utilityClassDesc(int index) {
    static ClassDescCommon* const descriptors[] = {
#define VELMIX_LIST_DESC(Name, HostBase, Template) get##Name##Cd(),
        VELMIX_UTILITY_CLASSES(VELMIX_LIST_DESC)
#undef VELMIX_LIST_DESC
#define VELMIX_LIST_OWN_DESC(Name) get##Name##Cd(),
        VELMIX_OWN_UTILITY_CLASSES(VELMIX_LIST_OWN_DESC)
#undef VELMIX_LIST_OWN_DESC
    };
    static_assert(std::size(descriptors) == Contract::UTILITY_CLASS_COUNT_DEVELOPMENT);
    // In the order of the class table, by class id.
    static const std::array<ClassDescCommon*, std::size(Contract::UTILITY_CLASSES)> byIndex = [] {
        std::array<ClassDescCommon*, std::size(Contract::UTILITY_CLASSES)> table{};
        for (ClassDescCommon* desc : descriptors) {
            for (std::size_t i = 0; i < table.size(); ++i) {
                if (Contract::UTILITY_CLASSES[i].id == desc->ClassID()) {
                    table[i] = desc;
                }
            }
        }
        return table;
    }();
    return index >= 0 && index < int(byIndex.size()) ? byIndex[std::size_t(index)] : nullptr;
}

// Map-slot tables: (name, map parameter, on/off parameter); the order of the block's map buttons.

// Classes without map slots of their own.
#define VELMIX_NO_SLOTS(Name)                                                                                       \
    Array<TexmapSlot> Name##Traits::texmapSlots() { return {}; }
#undef VELMIX_NO_SLOTS

} // namespace Velmix
