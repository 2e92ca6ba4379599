#pragma once
// The implementation of the renderer's scripting interface "VelmixFp"
// (velmixApi/VelmixFpInterface.h), with the helpers of its operations. VelmixFpImp holds no
// state: any code of the plug-in may call the operations on a temporary VelmixFpImp.
//
// Thread rules: the user-interface thread; the standalone renderer started by exportScene runs
// as a process of its own and is not waited for.

#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "host/app/FunctionPublishing.h"
#include "hostplugin/velmixApi/VelmixFpInterface.h"

#include <array>

namespace Velmix {

class CameraData;

namespace Host {
class Bitmap;
class ViewExp;
} // namespace Host

class VelmixFpImp : public VelmixFp {
public:
    VelmixFpImp();

    Host::FPInterfaceDesc* GetDesc() override;
    /// Runs function fid with the parameters by position; FPS_NO_SUCH_FUNCTION for 104 and for
    /// unknown ids; fewer parameters than the function reads fail with the out-of-range text.
    Host::FPStatus Invoke(Host::FunctionID fid, Host::FPValue& result, Host::FPParams* params) override;

    int showVfb(bool show) override;
    int resumeRender() override;
    int loadAndResume(const String& exrFilename) override;
    int dumpVfb(const String& exrFilename) override;
    int parseViewexp_INTERNAL(Host::ViewExp& view, CameraData& camera) override;
    int setDisplayedChannel(int channel) override;
    Host::Bitmap* getVfbContent(int channel, bool toneMapping, bool renderStamp) override;
    int resetSettings() override;
    int renderElements(bool useAntialiasing) override;
    int exportScene(const String& filename, bool renderImmediately) override;
    String getVelmixVersion() override;
    double getStatistic(int statisticId) override;
    std::array<float, 3> getBlackbodyColor(float temperature) override;
    int loadDrIpFile(const String& filename) override;
    int startInteractive() override;
    int startInteractiveDocked() override;
    int stopRender() override;
};

/// The index-th argument of a published function's call (params may be null: no arguments);
/// throws Exception when the call has fewer arguments.
const Host::FPValue& fpArgument(const Host::FPParams* params, std::size_t index);

/// Starts interactive rendering on the production renderer, docked or in the frame-buffer
/// window, and returns when the session ended: 0 started (and ended), 1 the production renderer
/// is not a VelmixMax, 2 a render is already running, 3 docked asked without the docked panel,
/// 4 the renderer's Open failed, 5 its Render failed, 6 no view size. A job that opened is always
/// closed; when Open fails the interactive flags are put back.
int startInteractiveSession(bool docked);

/// The standalone renderer as installed: the folder of the current user's registry value
/// "StandaloneInstallPath" under "SOFTWARE/VelmixRenderer" (the installer's record) joined with
/// "Velmix"; empty when the value is missing or the folder holds no such file.
FilePath installedStandalone();

/// Starts executable with sceneFile as its one argument (an argument vector, no shell), prints
/// "Running standalone..." first and does not wait for it. False (with the reason logged) when
/// the process could not be started.
bool runStandalone(const String& sceneFile, const FilePath& executable);

} // namespace Velmix
