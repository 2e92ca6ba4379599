/*
 * Adds test operations to the host's scripting: rendering with a scaled pass limit into colour
 * tables or files, reading a picture back, asking for a path, and running script expressions while
 * a render goes on. Rendering goes through scaledTestRender, which puts the pass limit and report
 * file back afterwards. Colour tables are filled column by column, and writer and reader rely on
 * that order. Expressions for a running render wait in a shared list under a mutex; a watcher
 * thread only polls it and posts the check to the user-interface thread, where they run.
 */
#include "hostplugin/maxApi/VelmixFpTest.h"

#include "base/common/Exception.h"
#include "base/geometry/Bitmap.h"
#include "base/image/BitmapIterator.h"
#include "base/image/Image.h"
#include "base/image/ImageWriter.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/ui/ParamMap2.h"
#include "hostplugin/maxApi/StringTable.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Velmix {

namespace {

using namespace Host;
namespace S = Setting;

VelmixMax* productionVelmix() {
    Interface* host = GetCOREInterface11();
    return host ? dynamic_cast<VelmixMax*>(host->GetRenderer(0, true)) : nullptr;
}

bool testRender() {
    Interface* host = GetCOREInterface11();
    return host && host->RenderOneFrame(host->GetTime(), nullptr, nullptr) != 0;
}

/// The report path: the scene's folder (the whole path when it has no separator) + "/stats.xml".
String sceneReportPath() {
    Interface* host = GetCOREInterface();
    const String path = host && host->GetCurFilePath() ? fromHost(host->GetCurFilePath()) : String();
    // The later separator wins, so mixed paths work: "a\b/c.scn" gives "a\b/stats.xml".
    const int cut = std::max(path.findLast(u'\\'), path.findLast(u'/'));
    return (cut == String::nPos ? path : path.substr(0, cut)) + "/stats.xml";
}

/// A float colour array as an opaque picture: entry x * height + y is pixel (x, y).
class RgbBitmapIterator : public Abstract::BitmapIterator {
public:
    // Keeps a reference to the colours, not a copy, so the vector must outlive the iterator.
    RgbBitmapIterator(const std::vector<Rgb>& colours, int width, int height)
        : m_colours(colours), m_width(width), m_height(height) {}
    Pixel getSize() const override { return Pixel(m_width, m_height); }
    Rgb getPixel(const Pixel& p, float& alpha) override {
        alpha = 1.f;
        // With height 3, pixel (2, 1) is entry 2 * 3 + 1 = 7. The widening comes before the
        // multiplication, so large pictures do not overflow int.
        return m_colours[std::size_t(p.x) * std::size_t(m_height) + std::size_t(p.y)];
    }
    Alpha alphaKind() const override { return Alpha::NONE; }

private:
    const std::vector<Rgb>& m_colours;
    int m_width;
    int m_height;
};

/// The watcher of callDuringRender: every 20 ms it asks the user-interface thread to check the
/// waiting calls.
struct DuringRender {
    struct Call {
        int passes;
        String expression;
    };
    // Guards calls, which both the watcher and the user-interface thread use; the two atomics are
    // read outside it.
    std::mutex lock;
    std::vector<Call> calls;
    std::thread watcher;
    std::atomic<bool> stop{false};
    std::atomic<bool> checkPosted{false};

    void runDue() {
        // Cleared before any early return, or the watcher would post no further check.
        checkPosted = false;
        MaxEnvironment* environment = MaxEnvironment::get();
        // Without an active render the calls stay in the list and wait for the next one.
        if (!environment || !environment->activeRender() || !environment->mainCore()) {
            return;
        }
        const std::uint64_t passes = environment->mainCore()->getStats()->getCounter(IStats::PASSES);
        // Due calls are taken out under the lock but run after it is released: an expression may
        // itself queue a call through callDuringRender, and locking the same mutex twice would
        // deadlock.
        std::vector<Call> due;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto it = calls.begin(); it != calls.end();) {
                // A call waiting for pass 5 stays at 4 and runs at 5 or at 7, since checks can
                // skip passes. A negative number counts as 0 and is due at the first check.
                if (passes >= std::uint64_t(std::max(0, it->passes))) {
                    due.push_back(*it);
                    it = calls.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const Call& call : due) {
            const CallOutcome outcome = CallPublishedFunction(toHost(call.expression));
            std::printf("during render: %s\n", fromHost(outcome.text).toUtf8().c_str());
            std::fflush(stdout);
        }
    }
    void watch() {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bool waiting;
            {
                std::lock_guard<std::mutex> guard(lock);
                waiting = !calls.empty();
            }
            MaxEnvironment* environment = MaxEnvironment::get();
            // exchange stands last, so the flag is raised only when a task is about to be posted.
            // While it is up, further rounds post nothing and checks do not pile up behind a busy
            // user-interface thread.
            if (waiting && environment && !checkPosted.exchange(true)) {
                environment->postTask([this] { runDue(); });
            }
        }
    }
};

DuringRender& duringRender() {
    // Not deleted at exit: a posted task may still hold the pointer, and destroying a thread
    // object that is still joinable would end the process through std::terminate.
    static auto* state = new DuringRender();
    return *state;
}

FilePath& chosenDirectory() {
    static auto* folder = new FilePath();
    return *folder;
}

} // namespace

// Cuts off the fraction and gives at least one pass: limit 100 with factor 0.25 gives 25, limit 10
// with 0.05 gives 0.5 and so 1. A limit of 0 also becomes 1.
int scaledPassLimit(int limit, float factor) { return std::max(1, int(float(limit) * factor)); }

VelmixTestFpImp& velmixFpTest() {
    static VelmixTestFpImp instance;
    return instance;
}

int callsWaitingDuringRender() {
    DuringRender& state = duringRender();
    std::lock_guard<std::mutex> guard(state.lock);
    return int(state.calls.size());
}

void stopCallsDuringRender() {
    DuringRender& state = duringRender();
    state.stop = true;
    // Joined without holding the lock, because the watcher takes it in its loop and could not
    // finish. stop is lowered only after the join, so that the next callDuringRender can start a
    // new watcher.
    if (state.watcher.joinable()) {
        state.watcher.join();
    }
    std::lock_guard<std::mutex> guard(state.lock);
    state.calls.clear();
    state.stop = false;
}

FPInterfaceDesc* VelmixTestFpImp::GetDesc() {
    static FPInterfaceDesc desc = [] {
        FPInterfaceDesc d(VELMIX_FP_TEST_ID, u"VelmixFpTest", stringResource(IDS_FP_TEST_INTERFACE));
        d.AppendFunction(FPFunctionDef{DUMMY, u"dummy", TYPE_VOID, {}, stringResource(IDS_FP_SHOW_VFB)});
        d.AppendFunction(FPFunctionDef{RENDER_TO_FILES,
                                       u"renderToFiles",
                                       TYPE_STRING,
                                       {{u"passFactor", TYPE_FLOAT}, {u"rawFile", TYPE_STRING}, {u"mappedFile", TYPE_STRING}}});
        d.AppendFunction(FPFunctionDef{
            RENDER_AND_EXPORT, u"renderAndExport", TYPE_BOOL, {{u"passFactor", TYPE_FLOAT}, {u"folder", TYPE_STRING}}});
        d.AppendFunction(FPFunctionDef{LOAD_COLOR_TABLE, u"loadColorTable", TYPE_INT, {{u"filename", TYPE_STRING}}});
        d.AppendFunction(FPFunctionDef{
            CALL_DURING_RENDER, u"callDuringRender", TYPE_BOOL, {{u"passes", TYPE_INT}, {u"expression", TYPE_STRING}}});
        d.AppendFunction(FPFunctionDef{
            CHOOSE_DIRECTORY, u"chooseDirectory", TYPE_STRING, {{u"title", TYPE_STRING}, {u"start", TYPE_STRING}}});
        return d;
    }();
    return &desc;
}

FPStatus VelmixTestFpImp::Invoke(FunctionID fid, FPValue& result, FPParams* params) {
    auto at = [params](std::size_t i) -> const FPValue& { return fpArgument(params, i); };
    try {
        switch (fid) {
        case DUMMY:
            dummy();
            result = FPValue();
            break;
        case RENDER_TO_FILES: {
            ColorTable raw, mapped;
            int width = 0, height = 0;
            // A failed render is answered with an empty text and FPS_OK, not with an error.
            if (!renderToTables(at(0).f, raw, mapped, width, height)) {
                result = FPValue::String(u"");
                break;
            }
            saveColorTable(fromHost(at(1).s), raw, width, height, true);
            saveColorTable(fromHost(at(2).s), mapped, width, height, false);
            result = FPValue::String(toHost(toString(width) + "x" + toString(height)));
            break;
        }
        case RENDER_AND_EXPORT:
            result = FPValue::Bool(renderAndExport(at(0).f, FilePath(fromHost(at(1).s))));
            break;
        case LOAD_COLOR_TABLE: {
            ColorTable table;
            int width = 0, height = 0;
            // The table is dropped here; a script learns only the number of pixels.
            result = FPValue::Int(loadColorTable(fromHost(at(0).s), table, width, height));
            break;
        }
        case CALL_DURING_RENDER:
            callDuringRender(at(0).i, fromHost(at(1).s));
            result = FPValue::Bool(true);
            break;
        case CHOOSE_DIRECTORY:
            result = FPValue::String(toHost(chooseDirectory(nullptr, fromHost(at(0).s), fromHost(at(1).s))));
            break;
        default:
            return FPS_NO_SUCH_FUNCTION;
        }
    } catch (const Exception& e) {
        result = FPValue::String(toHost(e.getMessage()));
        return FPS_FAIL;
    }
    return FPS_OK;
}

namespace {

/// Renders the production VelmixMax once (no other render running) with its pass limit scaled by
/// passFactor and the scene report written to reportPath, and exported to exportPath unless
/// empty; the pass limit and report file are put back, the export path emptied. False when the
/// renderer is no VelmixMax, a render runs or the render failed.
bool scaledTestRender(float passFactor, const String& reportPath, const String& exportPath) {
    VelmixMax* renderer = productionVelmix();
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!renderer || !environment || environment->activeRender()) {
        return false;
    }
    MaxSettings& settings = renderer->settings();
    const PropertyValue report = settings.get(S::SYSTEM_SCENE_REPORT_FILE);
    const PropertyValue passes = settings.get(S::PROGRESSIVE_PASS_LIMIT);
    settings.set(S::PROGRESSIVE_PASS_LIMIT, PropertyValue(scaledPassLimit(passes.getInt(), passFactor)));
    settings.set(S::SYSTEM_SCENE_REPORT_FILE, PropertyValue(reportPath));
    // With no export path given, the setting is not touched at all, neither here nor after the
    // render.
    if (!exportPath.isEmpty()) {
        settings.set(S::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(exportPath));
    }
    const bool rendered = testRender();
    settings.set(S::PROGRESSIVE_PASS_LIMIT, passes);
    settings.set(S::SYSTEM_SCENE_REPORT_FILE, report);
    if (!exportPath.isEmpty()) {
        settings.set(S::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(String()));
    }
    return rendered;
}

} // namespace

bool VelmixTestFpImp::renderToTables(float passFactor, ColorTable& raw, ColorTable& mapped, int& width, int& height) {
    if (!scaledTestRender(passFactor, sceneReportPath(), String())) {
        return false;
    }
    // The environment needs no test: scaledTestRender returns true only with one present.
    IFrameBuffer* frameBuffer = MaxEnvironment::get()->mainFrameBuffer();
    const Velmix::Bitmap<Float4, 1> plain = frameBuffer->getBitmap(IFrameBuffer::ELEMENT_BEAUTY, 49, PixelRect());
    const Velmix::Bitmap<Float4, 1> colourMapped = frameBuffer->getBitmap(IFrameBuffer::ELEMENT_BEAUTY, 55, PixelRect());
    const Pixel size = frameBuffer->getSize();
    const std::size_t count = std::size_t(size.x) * std::size_t(size.y);
    // The tables are appended to, not cleared, so entries already in them stay in front of the new
    // ones.
    raw.reserve(raw.size() + count);
    mapped.reserve(mapped.size() + count);
    // x runs outside and y inside, so a picture 2 wide and 3 high puts pixel (1, 2) at 1 * 3 + 2 =
    // 5, as RgbBitmapIterator expects. raw becomes opaque, mapped keeps the fourth component as
    // alpha.
    for (int x = 0; x < size.x; ++x) {
        for (int y = 0; y < size.y; ++y) {
            const Float4 a = plain(x, y);
            const Float4 b = colourMapped(x, y);
            raw.push_back(AColor(a[0], a[1], a[2], 1.f));
            mapped.push_back(AColor(b[0], b[1], b[2], b[3]));
        }
    }
    width = size.x;
    height = size.y;
    return true;
}

bool VelmixTestFpImp::renderAndExport(float passFactor, const FilePath& folder) {
    return scaledTestRender(passFactor, (folder / "stats.xml").nativeStr(), (folder / "export.scn").nativeStr());
}

void VelmixTestFpImp::saveColorTable(const String& filename, const ColorTable& table, int width, int height,
                                     bool gamma) {
    const std::size_t count = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
    // Too few entries throw, extra ones are ignored: 640 x 480 needs 307,200. A negative size
    // counts as 0.
    if (table.size() < count) {
        throw Exception("The colour table holds " + toString(table.size()) + " entries, " + toString(count) +
                        " are needed");
    }
    std::vector<Rgb> colours(count);
    for (std::size_t i = 0; i < count; ++i) {
        colours[i] = Rgb(table[i].r, table[i].g, table[i].b);
    }
    RgbBitmapIterator pixels(colours, width, height);
    saveImage(FilePath(filename), pixels, gamma);
}

int VelmixTestFpImp::loadColorTable(const String& filename, ColorTable& table, int& width, int& height) {
    Velmix::Bitmap<Rgb, 1> colour;
    loadImage(FilePath(filename), colour, nullptr);
    width = colour.getWidth();
    height = colour.getHeight();
    // Same column order as in renderToTables, so a pixel of a saved table returns to the same
    // place. The entries are appended, and the count returned covers only the new ones.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const Rgb& c = colour(x, y);
            table.push_back(AColor(c.r(), c.g(), c.b(), 1.f));
        }
    }
    return width * height;
}

String VelmixTestFpImp::chooseDirectory(void*, const String& title, const String&) {
    // The host's dialogs answer what the host program chose; they have no start folder.
    const MSTR chosen = AskForFile(toHost(title), MSTR(), false);
    // An empty answer also replaces the earlier choice, and the caller gets an empty text.
    chosenDirectory() = chosen.empty() ? FilePath() : FilePath(fromHost(chosen));
    return chosenDirectory().nativeStr();
}

void VelmixTestFpImp::callDuringRender(int passes, const String& expression) {
    DuringRender& state = duringRender();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.calls.push_back({passes, expression});
    }
    // joinable is false before the first call and again after stopCallsDuringRender, so one
    // watcher serves all waiting calls. This method returns without waiting; the outcome of the
    // expression is printed to stdout when its pass is reached.
    if (!state.watcher.joinable()) {
        state.watcher = std::thread([&state] { state.watch(); });
    }
}

} // namespace Velmix
