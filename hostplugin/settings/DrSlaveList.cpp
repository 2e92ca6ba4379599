#include "hostplugin/settings/DrSlaveList.h"

#include "base/common/Exception.h"
#include "host/objects/HostText.h"
#include "host/objects/ParamBlock2.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"

#include <vector>

namespace Velmix {

namespace {

/// Whether settings hold the same table of strings.
bool sameTable(Host::IParamBlock2* block, Host::ParamID id, const std::vector<String>& entries) {
    if (block->Count(id) != int(entries.size())) {
        return false;
    }
    for (int i = 0; i < int(entries.size()); ++i) {
        const Host::MCHAR* stored = block->GetStr(id, 0, i);
        if ((stored ? String(stored) : String()) != entries[std::size_t(i)]) {
            return false;
        }
    }
    return true;
}

void writeTable(Host::IParamBlock2* block, Host::ParamID id, const std::vector<String>& entries) {
    if (sameTable(block, id, entries)) {
        return;
    }
    block->SetCount(id, int(entries.size()));
    for (int i = 0; i < int(entries.size()); ++i) {
        block->SetValue(id, 0, Host::toHost(entries[std::size_t(i)]).c_str(), i);
    }
}

} // namespace

void parseDrSlaveList(const String& text, MaxSettings& settings) {
    std::vector<String> addresses;
    std::vector<String> names;
    for (String line : text.split("\n")) {
        line.trim();
        String address = line;
        String name;
        const int open = line.find(u'(');
        const int close = line.findLast(u')');
        // Only a split that the address box shows again as the same line ("address (name)"):
        // no "(" left in the address after the name, and no address that reads as a "#" line.
        if (open != String::nPos && close != String::nPos && open < close && !line.startsWith("#") &&
            line.find(u'(', close) == String::nPos) {
            String splitAddress = line.substr(0, open) + line.substr(close + 1);
            splitAddress.trim();
            if (!splitAddress.startsWith("#")) {
                name = line.substr(open + 1, close - open - 1);
                name.trim();
                address = splitAddress;
            }
        }
        addresses.push_back(address);
        names.push_back(name);
    }
    // Empty lines at the end are line ends after the last entry, not entries.
    while (!addresses.empty() && addresses.back().isEmpty() && names.back().isEmpty()) {
        addresses.pop_back();
        names.pop_back();
    }
    Host::IParamBlock2* block = settings.getBlock();
    if (!block) {
        throw Exception("The renderer has no parameter block for the node list");
    }
    writeTable(block, RendererSetting::DR_SLAVE_ADDRESSES, addresses);
    writeTable(block, RendererSetting::DR_SLAVE_RESOLVED_NAMES, names);
}

} // namespace Velmix
