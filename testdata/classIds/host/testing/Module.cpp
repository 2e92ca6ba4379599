// Fixture of the class-id check: test helpers are not read.
constexpr Class_ID MODULE_CID(0x1234, 0x5678);
