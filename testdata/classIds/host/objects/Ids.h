#pragma once
// Fixture of the class-id check: the host's ids.

namespace Velmix::Host {

constexpr Class_ID FIRST_CID(0x1234, 0x5678);
// Two classes of different superclasses with one value: allowed.
constexpr Class_ID DERIVOB_CID(0x0002, 0);
constexpr Class_ID STANDARD_MATERIAL_CID(0x2, 0);
// The same numbers as FIRST_CID but an interface: counted apart.
constexpr Interface_ID FIRST_INTERFACE(0x1234, 0x5678);
// No class's.
constexpr Class_ID NONE(0, 0);

class Thing {
public:
    static constexpr Interface_ID ID{0x51, 0x52};
    Class_ID ClassID() { return Class_ID(0, 0); }
};

} // namespace Velmix::Host
