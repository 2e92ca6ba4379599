// Fixture of the class-id check: outside the host side, not read.
constexpr Class_ID ELSEWHERE(0x1234, 0x5678);
