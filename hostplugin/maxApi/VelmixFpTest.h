#pragma once
// The renderer's scripting test interface "VelmixFpTest", the harness of the plug-in's end-to-end
// tests: test renders with a scaled pass limit that write the core's scene report (and a scene
// export) to known files, the beauty of the main frame buffer as colour tables, colour tables to
// and from image files, a folder chosen by the user, and published calls run while a render goes
// on (the only way a script reaches a running interactive session from the host's command line).
//
// Published: dummy (id 0, answers through the dispatcher with 1) and the harness functions
// renderToFiles, renderAndExport, loadColorTable, callDuringRender (see VelmixTestFpImp) and
// chooseDirectory (title, start folder; no parent window).
//
// Thread rules: the user-interface thread; callDuringRender's watcher thread only posts work to it.

#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "host/app/FunctionPublishing.h"
#include "host/objects/HostMath.h"

#include <vector>

namespace Velmix {

constexpr Host::Interface_ID VELMIX_FP_TEST_ID(0x0AB39874, 0x49382734);

using ColorTable = std::vector<Host::AColor>;

class VelmixTestFp : public Host::FPInterface {
public:
    enum : Host::FunctionID {
        DUMMY = 0,
        RENDER_TO_FILES = 1,
        RENDER_AND_EXPORT = 2,
        LOAD_COLOR_TABLE = 3,
        CALL_DURING_RENDER = 4,
        CHOOSE_DIRECTORY = 5,
    };

    /// A test render (pass limit scaled by passFactor, scene report beside the scene file); raw
    /// and mapped get the beauty (plain with alpha 1, colour-mapped with its alpha), entry k the
    /// frame buffer's pixel k. False (tables untouched) when the production renderer is not a
    /// VelmixMax or the render failed.
    virtual bool renderToTables(float passFactor, ColorTable& raw, ColorTable& mapped, int& width, int& height) = 0;
    /// A test render that writes folder/stats.xml and the scene export folder/export.scn.
    virtual bool renderAndExport(float passFactor, const FilePath& folder) = 0;
    /// Writes width x height entries as an image (format from the name).
    virtual void saveColorTable(const String& filename, const ColorTable& table, int width, int height,
                                bool gamma) = 0;
    /// Appends the image's pixels (alpha 1); answers their count. Throws when it cannot be read.
    virtual int loadColorTable(const String& filename, ColorTable& table, int& width, int& height) = 0;
    /// The folder the user chose in the host's folder dialog (empty when cancelled, which also
    /// forgets the previous choice); kept until the next call.
    virtual String chooseDirectory(void* parent, const String& title, const String& start) = 0;
    virtual void dummy() = 0;
};

class VelmixTestFpImp : public VelmixTestFp {
public:
    Host::FPInterfaceDesc* GetDesc() override;
    Host::FPStatus Invoke(Host::FunctionID fid, Host::FPValue& result, Host::FPParams* params) override;

    bool renderToTables(float passFactor, ColorTable& raw, ColorTable& mapped, int& width, int& height) override;
    bool renderAndExport(float passFactor, const FilePath& folder) override;
    void saveColorTable(const String& filename, const ColorTable& table, int width, int height, bool gamma) override;
    int loadColorTable(const String& filename, ColorTable& table, int& width, int& height) override;
    String chooseDirectory(void* parent, const String& title, const String& start) override;
    void dummy() override {}

    /// Runs the published call (interface.function(arguments)) on the user-interface thread once
    /// a render is active and its main core counted at least passes passes; the outcome is printed
    /// to standard output as "during render: " + the result (or the reason it failed).
    void callDuringRender(int passes, const String& expression);
};

/// The process's published instance.
VelmixTestFpImp& velmixFpTest();
/// The calls of callDuringRender not run yet.
int callsWaitingDuringRender();
/// Ends callDuringRender's watcher (the plug-in's shut-down); waiting calls are dropped.
void stopCallsDuringRender();

/// The pass limit of a test render: max(1, int(limit * factor)).
int scaledPassLimit(int limit, float factor);

} // namespace Velmix
