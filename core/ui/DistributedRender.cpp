#include "core/ui/DistributedRender.h"

namespace Velmix {

void DistributedRender::getNodeInfo(int index, bool& active, int& millisecondsSinceLastDump, String& name) {
    active = false;
    millisecondsSinceLastDump = 0;
    name.clear();
}

} // namespace Velmix
