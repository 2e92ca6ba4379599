// Every test of this program runs with the core library started, as the program runs.

#include "standalone/StandaloneTesting.h"

namespace {
const ::testing::Environment* const ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new Velmix::Testing::CoreLibraryEnvironment);
} // namespace
