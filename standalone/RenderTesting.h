#pragma once
// Test helper: a render as a user runs it (Velmix on a scene with a settings file, the image
// written as an EXR), its image read back.

#include "base/image/Image.h"
#include "base/io/FilePath.h"
#include "base/io/TestDirectory.h"
#include "standalone/ProgramTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace Velmix::Testing {

struct ExrRender {
    ProgramResult run;
    /// Read back when the run succeeded.
    std::optional<Image> image;
    /// The run's wall-clock time.
    double seconds = 0.0;
};

/// Writes the settings as <name>.conf in the folder and renders the scene (a path, or a file in
/// the folder) with them into <name>.exr through the output option ("-oR" the raw image, "-oAR"
/// with its alpha). A run that hangs or fails fails the test; when quiet, so does anything it says
/// on standard error.
inline ExrRender renderExr(const FilePath& folder, const std::string& name, const std::string& scene,
                           const std::string& conf, bool quiet, const char* output = "-oR") {
    const std::string confName = name + ".conf";
    const std::string exrName = name + ".exr";
    writeBytes(folder / String::fromUtf8(confName.c_str()), conf);
    ExrRender render;
    const auto start = std::chrono::steady_clock::now();
    render.run = runVelmix({scene, "-silent", "-c", confName, output, exrName}, folder);
    render.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(render.run.hung) << name;
    EXPECT_EQ(render.run.exitCode, 0) << name << ": " << render.run.err << render.run.out;
    if (quiet) {
        EXPECT_EQ(render.run.err, "") << name;
    }
    if (render.run.exitCode == 0) {
        render.image.emplace(folder / String::fromUtf8(exrName.c_str()), ImageFormat::EXR);
    }
    return render;
}

} // namespace Velmix::Testing
