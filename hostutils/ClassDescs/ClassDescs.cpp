// The descriptor of each of the utilities plug-in's 30 classes by its index in the class table
// (each class defines its descriptor in its own folder).

#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/PluginContract.h"

#include <array>
#include <iterator>

namespace Velmix {

ClassDescCommon* utilityClassDesc(int index) {
    static ClassDescCommon* const descriptors[] = {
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

} // namespace Velmix
