// Fixture of the class-id check: a class whose id is written bare twice in one file.
namespace Velmix {

Class_ID Thing::ClassID() { return Class_ID(0x7E57, 1); }
static SimpleClassDesc<Thing> desc(u"Thing", 0, Class_ID(0x7e57, 0x1));
// Names ending in Class_ID are other types.
constexpr SClass_ID OTHER_SClass_ID(0x7e57, 0x1);
// Pi written as a number where Math::PI is meant.
constexpr float TO_DEGREES = 57.29578f;

} // namespace Velmix
