// Fixture of the class-id check: the plug-in writes the host's ids again.
namespace Velmix {

constexpr Host::Class_ID AGAIN(0x00001234, 0x5678u);
const Host::Interface_ID again = Host::Interface_ID(81, 82);
// Uses of the constants are no values.
const bool same = AGAIN == Host::FIRST_CID;

} // namespace Velmix
