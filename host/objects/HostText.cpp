#include "host/objects/HostText.h"

namespace Velmix::Host::Detail {

String hexText(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    char text[11] = {'0', 'x'};
    for (int i = 0; i < 8; ++i) {
        text[2 + i] = digits[(value >> (28 - 4 * i)) & 0xf];
    }
    text[10] = 0;
    return String(text);
}

String classIdText(const Class_ID& id) { return "(" + hexText(id.PartA()) + ", " + hexText(id.PartB()) + ")"; }

} // namespace Velmix::Host::Detail
