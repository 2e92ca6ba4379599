#pragma once
// Fixture of the class-id check: test helpers are not read.
constexpr Class_ID FAKE_THING(0x7e57, 0x1);
