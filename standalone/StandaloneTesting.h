#pragma once
// Test helpers of the standalone renderer: the setting registry and the started core library.

#include "core/api/ICore.h"
#include "core/api/PropertyDescriptor.h"
#include "standalone/StandaloneDescriptors.h"

#include <gtest/gtest.h>

namespace Velmix::Testing {

/// Starts the core library (which registers the core's settings) and registers the standalone's
/// settings before the first test of the program; stops the library after the last.
class CoreLibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ICore::initLib(ApplicationId::HOST);
        StandaloneDescriptors::registerAll();
    }
    void TearDown() override { ICore::shutdownLib(); }
};

} // namespace Velmix::Testing
