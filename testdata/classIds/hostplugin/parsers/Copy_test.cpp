// Fixture of the class-id check: tests are not read.
constexpr Host::Class_ID PINNED(0x1234, 0x5678);
constexpr Host::Class_ID MADE_UP(0x7e57, 0x1);
constexpr float PINNED_PI = 3.14159265f;
