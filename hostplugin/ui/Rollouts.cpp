#include "hostplugin/ui/Rollouts.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/geometry/MathConstants.h"
#include "base/system/Shell.h"
#include "core/api/DrJob.h"
#include "core/api/ICore.h"
#include "core/api/IDistributedRender.h"
#include "core/api/SettingEnums.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/ParamBlock2.h"
#include "host/ui/HostShell.h"
#include "host/ui/ParamMap2.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/ui/ProductLogo.h"
#include "hostplugin/ui/RenderSettingsDialog.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/VelmixFpInterface.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <set>
#include <sstream>

namespace Velmix {

using namespace Host;
using Kind = RolloutRow::Kind;

namespace {

const char* const DEFAULT_RENDER_STAMP =
    "Velmix Renderer | %c | Time: %pt | Passes: %pp | Primitives: %si | Rays/s: %pr";

// ---- Row makers

RolloutRow check(int id, int control, const String& label, const String& tooltip) {
    RolloutRow r;
    r.kind = Kind::CHECK;
    r.id = id;
    r.controls = {control};
    r.label = label;
    r.tooltip = tooltip;
    return r;
}

RolloutRow spin(int id, int edit, int spinner, const String& label, const String& tooltip, float scale = 1.f,
                bool world = false, int labelId = 0) {
    RolloutRow r;
    r.kind = Kind::SPINNER;
    r.id = id;
    r.controls = {edit, spinner};
    if (labelId) {
        r.controls.push_back(labelId);
    }
    r.label = label;
    r.tooltip = tooltip;
    r.scale = scale;
    r.worldUnits = world;
    return r;
}

RolloutRow list(int id, int control, const String& label, std::vector<ListboxItem> items, const String& tooltip,
                int outsideDevelopment = 0) {
    RolloutRow r;
    r.kind = Kind::LIST;
    r.id = id;
    r.controls = {control};
    r.label = label;
    r.items = std::move(items);
    r.tooltip = tooltip;
    r.itemsOutsideDevelopment = outsideDevelopment;
    return r;
}

RolloutRow radio(int id, std::vector<RadioItem> items, std::vector<String> labels) {
    RolloutRow r;
    r.kind = Kind::RADIO;
    r.id = id;
    r.radio = std::move(items);
    r.radioLabels = std::move(labels);
    return r;
}

RolloutRow swatch(int id, int control, const String& label, const String& title, const String& tooltip) {
    RolloutRow r;
    r.kind = Kind::SWATCH;
    r.id = id;
    r.controls = {control};
    r.label = label;
    r.swatchTitle = title;
    r.tooltip = tooltip;
    return r;
}

RolloutRow slot(int id, int control, int mode, const String& label, const String& tooltip) {
    RolloutRow r;
    r.kind = Kind::MTL_MAP;
    r.id = id;
    r.controls = {control};
    r.mode = mode;
    r.label = label;
    r.tooltip = tooltip;
    return r;
}

RolloutRow text(Kind kind, int id, int control, const String& label, const String& tooltip = String()) {
    RolloutRow r;
    r.kind = kind;
    r.id = id;
    r.controls = {control};
    r.label = label;
    r.tooltip = tooltip;
    return r;
}

RolloutRow button(int control, const String& label, const String& tooltip, ButtonCallback action,
                  bool rightClick = false) {
    RolloutRow r;
    r.kind = Kind::BUTTON;
    r.controls = {control};
    r.label = label;
    r.tooltip = tooltip;
    r.action = std::move(action);
    r.rightClick = rightClick;
    return r;
}


// ---- Actions

HWND mainWindow() {
    Interface* core = GetCOREInterface();
    return core ? core->GetMAXHWnd() : nullptr;
}

bool renderActive() {
    MaxEnvironment* environment = MaxEnvironment::get();
    return environment && environment->activeRender() != nullptr;
}

/// The node-list buttons: click edits the list in the host's include/exclude dialog, right-click
/// offers "Clear list".
ButtonCallback nodeListAction(int listParam, int includeParam) {
    return [listParam, includeParam](Abstract::Rollout& rollout, bool click) {
        IParamBlock2* block = rollout.settings().getBlock();
        if (!block) {
            return;
        }
        if (click) {
            editExclusionList(block, ParamID(listParam), ParamID(includeParam));
        } else if (DoPopupMenu(rollout.window(), {u"Clear list"}) == 0) {
            block->SetCount(ParamID(listParam), 0);
        }
        rollout.updateEnabled();
    };
}

/// The "+" buttons: click adds the selected nodes, right-click offers "Remove selected".
ButtonCallback nodeAddAction(int listParam) {
    return [listParam](Abstract::Rollout& rollout, bool click) {
        IParamBlock2* block = rollout.settings().getBlock();
        Interface* core = GetCOREInterface();
        if (!block || !core) {
            return;
        }
        const ParamID id = ParamID(listParam);
        std::set<INode*> selected;
        std::vector<INode*> selection;
        for (int i = 0; i < core->GetSelNodeCount(); ++i) {
            selection.push_back(core->GetSelNode(i));
            selected.insert(selection.back());
        }
        std::set<INode*> listed;
        for (int i = 0; i < block->Count(id); ++i) {
            listed.insert(block->GetINode(id, 0, i));
        }
        if (click) {
            for (INode* node : selection) {
                if (node && listed.insert(node).second) {
                    block->Append(id, 1, &node);
                }
            }
        } else if (DoPopupMenu(rollout.window(), {u"Remove selected"}) == 0) {
            std::vector<INode*> kept;
            for (INode* node : listed) {
                if (node && !selected.count(node)) {
                    kept.push_back(node);
                }
            }
            block->SetCount(id, 0);
            for (INode* node : kept) {
                block->Append(id, 1, &node);
            }
        }
        rollout.updateEnabled();
    };
}

/// Runs a scripting operation later on the user-interface thread, outside the dialog procedure
/// (the host's render starts there).
template <typename Operation>
void post(Operation operation) {
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->postTask(std::move(operation));
    }
}

void resumeFromFile(Abstract::Rollout&, bool) {
    if (renderActive()) {
        return;
    }
    const MSTR chosen = AskForFile(u"Select file...", u"Velmix EXR (*.exr)|*.exr", false);
    if (!chosen.empty()) {
        const String path = FilePath(fromHost(chosen)).nativeStr();
        post([path] { velmixFp().loadAndResume(path); });
    }
}

void saveFrameBuffer(Abstract::Rollout&, bool) {
    const MSTR chosen = AskForFile(u"Select file...", u"Velmix EXR (*.exr)|*.exr", true);
    if (chosen.empty()) {
        return;
    }
    const String path = FilePath(fromHost(chosen)).nativeStr();
    if (velmixFp().dumpVfb(path) != 0) {
        MessageBox(mainWindow(), toHost("The frame buffer could not be saved to " + path + ".").c_str(),
                   u"Velmix renderer error", MB_OK);
    }
}

void resumeLastRender(Abstract::Rollout&, bool) {
    if (!renderActive()) {
        post([] { velmixFp().resumeRender(); });
    }
}

void renderOnlyElements(Abstract::Rollout&, bool) {
    if (!renderActive()) {
        post([] { velmixFp().renderElements(true); });
    }
}

void startInteractive(Abstract::Rollout&, bool) {
    post([] { velmixFp().startInteractive(); });
}

/// Export scene (3086) and Export and render (13052).
ButtonCallback exportSceneAction(bool renderImmediately) {
    return [renderImmediately](Abstract::Rollout&, bool) {
        if (renderActive()) {
            return;
        }
        const MSTR chosen = AskForFile(u"Select file...", u"Velmix scene (*.scn)|*.scn", true);
        if (chosen.empty()) {
            return;
        }
        const int result = velmixFp().exportScene(FilePath(fromHost(chosen)).nativeStr(), renderImmediately);
        if (!renderImmediately) {
            return;
        }
        if (result == 1) {
            MessageBox(mainWindow(), u"Error: Export path does not exist or is not writable.", u"Velmix Error", MB_OK);
        } else if (result == 2) {
            MessageBox(mainWindow(), u"Error: Velmix standalone executable not found.", u"Velmix Error", MB_OK);
        }
    };
}

void slaveListFile(Abstract::Rollout&, bool) {
    const MSTR chosen = AskForFile(u"Select file...", u"Plain text IP addresses|*.txt", false);
    if (!chosen.empty() && velmixFp().loadDrIpFile(FilePath(fromHost(chosen)).nativeStr()) != 0) {
        MessageBox(mainWindow(), u"Cannot open/read the specified file.", u"Velmix renderer error", MB_OK);
    }
}

void showFrameBuffer(Abstract::Rollout&, bool) {
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->showFbWindow(true);
    }
}

void resetSettings(Abstract::Rollout& rollout, bool) {
    if (MessageBox(mainWindow(), u"Really reset all Velmix render settings?", u"Velmix confirmation", MB_OKCANCEL) ==
        IDOK) {
        rollout.settings().resetToDefaults();
    }
}

void chooseAutosaveFile(Abstract::Rollout& rollout, bool) {
    const MSTR chosen = AskForFile(u"Select file...", u"EXR images (*.exr)|*.exr", true);
    if (chosen.empty()) {
        return;
    }
    const FilePath path(fromHost(chosen));
    rollout.settings().setValue(RendererSetting::VFB_AUTOSAVE_FILENAME,
                                PropertyValue(FilePath(path.parentDirectory()).genericStr() + "/" + path.fileName()));
}

void openAutosaveFolder(Abstract::Rollout& rollout, bool) {
    const String file = rollout.settings().getValueRaw(RendererSetting::VFB_AUTOSAVE_FILENAME, currentHostTime()).getString();
    ShellOpenFile(toHost(FilePath(file).parentDirectory()));
}

void resetRenderStamp(Abstract::Rollout& rollout, bool) {
    if (MessageBox(rollout.window(), u"Do you really want to reset render stamp?", u"Velmix", MB_OKCANCEL) == IDOK) {
        rollout.settings().setValue(RendererSetting::RENDER_STAMP, PropertyValue(String(DEFAULT_RENDER_STAMP)));
    }
}

const char* const RENDER_STAMP_HELP =
    "Special sequences that are replaced with statistics/info:\n\n\t%pr\tPerformance: Rays per second\n\t%pp\t"
    "Performance: Passes\n\t%pe\tPerformance: Noise level\n\t%pt\tPerformance: Total elapsed time\n\t%ps\t"
    "Performance: Rays per sample\n\t%sl\tScene: Number of light primitives\n\t%so\tScene: Number of objects\n\t"
    "%sp\tScene: Number of portals\n\t%si\tScene: Number of instanced primitives\n\t%su\tScene: Number of unique "
    "primitives\n\t%c\tCPU name\n\t%i\tThis computer name\n\t%f\tCurrently rendered filename\n\t%n\tActual frame "
    "number\n\t%d\tCurrent date / time\n\t%b\tVelmix build datestamp\n\t%v\tCurrent camera name\n\t%o\tOutput "
    "filename\n";

void renderStampHelp(Abstract::Rollout& rollout, bool) {
    MessageBox(rollout.window(), toHost(String(RENDER_STAMP_HELP)).c_str(), u"Help", MB_OK);
}

void searchNetwork(Abstract::Rollout& rollout, bool) {
    MaxEnvironment* environment = MaxEnvironment::get();
    ICore* core = environment ? environment->mainCore() : nullptr;
    if (!core) {
        return;
    }
    Array<DrNodeAddress> nodes;
    core->getDistributedRender()->discoverNodes(nodes, "Max" + toString(getMaxVersion()));
    std::vector<String> addresses, names;
    for (int i = 0; i < int(nodes.size()); ++i) {
        addresses.push_back(nodes[i].address);
        names.push_back(nodes[i].hostName);
    }
    writeSlaveLists(rollout.settings(), addresses, names);
}

void testMessages(Abstract::Rollout&, bool) {
    logError(333333, "Dummy error message triggered by pressing the button in the development section.", LogAttachment(), 0);
    logWarning(666666, "Dummy warning message triggered by pressing the button in the development section.",
               LogAttachment(), 0);
}

void openConfigurationFolder(Abstract::Rollout&, bool) {
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        ShellOpenFile(toHost(environment->workingDirectory().nativeStr()));
    }
}

void chooseUhdCacheFile(Abstract::Rollout& rollout, bool) {
    const TimeValue t = currentHostTime();
    const int mode = rollout.settings().getValueRaw(Setting::GI_HD_CACHE_PRECALC_MODE, t).getInt();
    const int after = rollout.settings().getValueRaw(RendererSetting::HD_CACHE_SAVE_AS_INT, t).getInt();
    const bool open = mode == 1 && after == 0;
    const MSTR chosen = AskForFile(u"Select file...", u"Velmix UHD cache dump (*.uhd)|*.uhd", !open);
    if (!chosen.empty()) {
        rollout.settings().setValue(Setting::GI_HD_CACHE_FILE, PropertyValue(FilePath(fromHost(chosen)).genericStr()));
    }
}

std::vector<ListboxItem> items(std::initializer_list<std::pair<int, const char*>> list) {
    std::vector<ListboxItem> out;
    for (const auto& item : list) {
        out.push_back(ListboxItem{item.first, String(item.second)});
    }
    return out;
}

const char* const THREADS_RULE =
    "\n\nPositive values work in a straightforward way, value 0 will use all system cores, value -1 will use all "
    "cores but 1, value -2 will use all but 2, etc.";

// ---- The rows of every rollout

std::vector<RolloutRow> mainRows() {
    using namespace RendererSetting;
    return {
        check(LIGHTS_RENDER_HIDDEN, 3218, "Render hidden lights", "When checked, even hidden lights in the scene will be rendered."),
        check(MTL_OVERRIDE_ENABLED, 3183, "Mtl. override:", "When checked, all scene materials will be overriden with a single specified material."),
        check(MTL_OVERRIDE_PRESERVE_DISPLACEMENT, 3427, "Mtl. override preserves displacement", "When enabled, displacement from scene materials will be used even when the materials themselves are replaced with the override."),
        slot(MTL_OVERRIDE, 3187, 0, String(), String()),
        button(3188, "Exclude/Include...", "Exclude/Include list of scene objects for the material override function. Right-clicking clears the list.", nodeListAction(OVERRIDE_MTL_EXCLUDE, MTL_OVERRIDE_INCLUDE_MODE), true),
        button(3186, "+", "Adds the currently selected objects to the Exclude/Include list. Right-clicking removes the current selection.", nodeAddAction(OVERRIDE_MTL_EXCLUDE), true),
        [] {
            RolloutRow r;
            r.kind = Kind::TIME_SPINNER;
            r.id = Setting::PROGRESSIVE_TIME_LIMIT;
            r.controls = {3163, 3164, 3165, 3166, 3167, 3168};
            r.label = "Time limit:";
            r.tooltip = "The time after which the rendering will stop. The format is HOURS:MINUTES:SECONDS";
            return r;
        }(),
        spin(Setting::PROGRESSIVE_PASS_LIMIT, 3161, 3162, "Pass limit:", "Number of passes after which the rendering will stop. Each pass performs one antialiasing sample per pixel and a variable number of secondary samples set by the GI vs. AA balance parameter."),
        spin(Setting::ADAPTIVITY_TARGET_ERROR, 13156, 13856, "Noise level limit:", "Sets the target error (noise level) at which rendering stops. Only available when adaptivity is used. Set to 0 to disable (render indefinitely)."),
        button(3153, "Resume from file...", "Resumes rendering from a file saved with \"Save VFB\".", resumeFromFile),
        button(3071, "Save VFB...", "Saves the frame buffer with the data needed to resume the rendering later. A render must have run in this 3ds Max session.", saveFrameBuffer),
        button(3152, "Resume last render", "Resumes the last rendering in this session.", resumeLastRender),
        button(3217, "Render only elements", "Renders only the render elements that do not depend on the beauty pass, almost instantly; each is antialiased according to its own \"Enable Filtering\" check box.", renderOnlyElements),
        button(3278, "Show VFB", "Shows the frame buffer of the last render; a render must have run in this 3ds Max session.", showFrameBuffer),
        button(3406, "Start interactive", "Starts an interactive rendering session in the Velmix VFB. To use a docked VFB, change one of the 3ds Max viewports to \"Extended->Velmix Interactive\".", startInteractive),
        button(3273, "Reset settings", "Resets all Velmix render settings to their default values.", resetSettings),
        spin(RENDER_SELECTED_OBJECT_ID, 13169, 13170, "Object ID:", String(), 1.f, false, 3702),
        text(Kind::LABEL, 0, 3701, "List:"),
        button(13189, "Exclude/Include...", "Exclude/Include list of scene objects for the render selected function. Right-clicking clears the list.", nodeListAction(RENDER_SELECTED_LIST, RENDER_SELECTED_INCLUDE_MODE), true),
        button(13190, "+", "Adds the currently selected objects to the render selected list. Right-clicking removes the current selection.", nodeAddAction(RENDER_SELECTED_LIST), true),
        list(RENDER_SELECTED_MODE, 3700, "Mode:", items({{0, "Disabled"}, {3, "Include/exclude list"}, {1, "Viewport selection"}, {2, "Object GBuffer ID"}}),
             "An extension to 3ds Max 'Area to render: Selected' feature. Render a cutout region of only some scene objects while keeping indirect shading contribution of the others.\n\nWhen 'Clear VFB inbetween renders' is ON, this feature will render a cutout of the selection against a black background with alpha channel - useful for quick fixes. When 'Clear VFB inbetween renders' is OFF, this feature will render a cutout on top of the previous render - useful for rapid re-rendering individual objects when tweaking their materials.\n\nThe mode selector sets how the selection is defined - it can be the current selection in viewport, an include/exclude list, or a specific object GBuffer ID."),
        spin(Setting::DENOISE_SENSITIVITY, 13154, 13155, "Denoise Radius:", "Controls the blurring radius of the 'Full denoising' filter. Increasing the value can prevent splotches when denoising extremely noisy images, and lowering it can prevent loss of details, but the default value usually works best."),
        list(Setting::DENOISE_FILTER_TYPE, 13192, "Denoise Mode:", items({{0, "None"}, {1, "Only remove fireflies"}, {2, "Full denoising"}}),
             "Post-render image denoising. If enabled, the beauty element will be replaced after rendering with its denoised version. You can use the 'Denoise Blend' option to interactively control strength of the effect. There are 2 options available:\n\n- Only remove fireflies: fast filter that just removes very bright pixels from the image (created by any source - noise, caustics, sun reflections, ...)\n- Full denoising: more memory and CPU intensive filter that removes all random noise from the image, creating noise-free image considerably faster than waiting for the rendering to converge."),
        spin(Setting::DENOISE_BLEND_AMOUNT, 13438, 13439, "Denoise Amount:", "Mixing coefficient between the original (noisy) and processed (non-noisy) image. It allows fine-tuning the effect strength to find the sweetspot between preserving the finest details and removing excessive noise.\n\nThis parameter can be changed interactively after render."),
    };
}

std::vector<RolloutRow> cameraRows() {
    using namespace RendererSetting;
    return {
        radio(COLORMAP_EXPOSURE_TYPE,
              {{0, 3431, "When using simple exposure mode, only the EV exposure parameter will be used to determine the image brightness."},
               {1, 3432, "When using photographic exposure mode, the image brightness will be computed from shutter speed, f-stop, and ISO, just like in a real camera."}},
              {"Use simple exposure", "Use photographic exposure"}),
        spin(Setting::COLOR_MAP_SHUTTER_SPEED, 3169, 3170, "Shutter speed [1/s]:", String()),
        spin(Setting::COLOR_MAP_F_STOP, 3059, 3060, "F-stop:", "The aperture of the camera: lower f-numbers give more depth of field blur and a brighter image (with photographic exposure). Usual values: 1.4, 2, 2.8, 4, 5.6, 8, 11, 16, 22."),
        spin(DOF_SENSOR_WIDTH, 3055, 3056, "Sensor width [mm]:", "Width of the camera sensor; a larger sensor gives more depth of field blur. Typical values: 36 mm (full frame), 25.1 mm (APS-C)."),
        spin(Setting::COLOR_MAP_ISO, 3146, 3147, "ISO:", "Sensitivity of the sensor: higher values give a brighter image (with photographic exposure). Usual values: 100, 200, 400, 800, 1600."),
        check(DOF_USE, 3062, "Enable", String()),
        slot(DOF_BOKEH_TEXMAP, 3053, 2, String(), "Map used as the custom aperture shape; a coloured map fakes chromatic aberration."),
        spin(DOF_BOKEH_BLADES, 3024, 3025, "Blades:", "Number of blades used for the DoF bokeh shape.", 1.f, false, 3430),
        spin(DOF_BOKEH_ROTATION, 3026, 3027, "Rotation [deg]:", "Rotational offset of the DoF bokeh shape.", Math::PI / 180.f, false, 3429),
        spin(DOF_FOCAL_DISTANCE, 3057, 3058, "Perspective view focus distance:", "This value is used only when rendering from a free perspective view - otherwise the focus distance is read from the camera", 1.f, true),
        list(DOF_BOKEH_SHAPE, 3428, "Shape:", items({{0, "Circular"}, {1, "Bladed"}, {2, "Custom"}}), "Shape of the bokeh: a circular aperture, a polygon of blades, or a custom map."),
        check(MB_USE_CAMERA, 3177, "Enable camera", "Motion blur of the camera's movement; geometry motion blur is needed as well for the complete effect."),
        check(MB_USE_GEOMETRY, 3178, "Enable geometry", "Motion blur of moving and deforming objects; camera motion blur is needed as well for the complete effect."),
        spin(MB_FRAME_OFFSET, 3175, 3176, "Frame offset:", "Offsets the time interval from which the motion blur effect is generated. The value is defined in frames, with 0 meaning that the center of the interval is exactly in the current frame, -1 meaning that the entire interval happens just before the current frame, and 1 meaning the entire interval happens just after the current frame."),
        spin(MB_SEGMENTS_TRANSFORM, 3173, 3174, "Transform segments:", "Quality of the motion blur of rigid (transformation) motion."),
        spin(MB_SEGMENTS_GEOMETRY, 3171, 3172, "Geometry segments:", "Quality of the motion blur of deforming (geometry) motion."),
        spin(Setting::COLOR_MAP_SIMPLE_EXPOSURE, 3037, 3038, "Exposure (EV):", "Exposure used with simple exposure; it can be changed during and after rendering."),
        spin(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, 3039, 3040, "Highlight compress:", "Values other than 1.0 make the output non-linear, so composited render elements need 1.0."),
        spin(Setting::COLOR_MAP_COLOR_TEMP, 3033, 3034, "White balance [K]:", "White balance as a colour temperature in Kelvin."),
        swatch(Setting::COLOR_MAP_TINT, 3401, "Color tint:", "Color tint", "The whole image is multiplied by this colour."),
        spin(Setting::COLOR_MAP_CONTRAST, 3035, 3036, "Contrast:", "Values above 1 raise the contrast; values other than the default make the output non-linear."),
    };
}

std::vector<RolloutRow> environmentRows() {
    using namespace RendererSetting;
    return {
        slot(GLOBAL_VOLUME_MTL, 3088, 0, String(), "Material whose volumetric medium is used instead of air in the scene"),
        slot(BG_TEXMAP, 3289, 1, String(), String()),
        slot(BG_TEXMAP_DIRECT, 3290, 1, String(), "Map seen directly from the camera instead of the environment."),
        slot(BG_TEXMAP_REFLECT, 3292, 1, String(), "Map seen in reflections instead of the environment."),
        slot(BG_TEXMAP_REFRACT, 3293, 1, String(), "Map seen in refractions instead of the environment."),
        radio(BG_SOURCE,
              {{0, 3156, "When selected, Velmix will use the environment color/map set up in the 3ds Max's Environment and Effects window."},
               {1, 3294, "When selected, Velmix will use its own environment color/map slot next to this radio button."}},
              {"Use 3ds Max settings (Environment tab)", "Use Velmix:"}),
        check(BG_TEXMAP_USE_MAIN, 3022, String(), "Use the map instead of the colour."),
        check(BG_TEXMAP_USE_REFLECT, 3019, String(), "Use the map instead of the colour."),
        check(BG_TEXMAP_USE_REFRACT, 3021, String(), "Use the map instead of the colour."),
        check(BG_TEXMAP_USE_DIRECT, 3017, String(), "Use the map instead of the colour."),
        check(GLOBAL_VOLUME_MTL_USE, 3295, "Global volume material:", "The material beside it becomes the scene's global volumetric medium (fog, aerial perspective)."),
        check(BG_OVERRIDE_DIRECT, 3016, "Direct visibility override:", "Overrides the environment seen directly from the camera."),
        check(BG_OVERRIDE_REFLECT, 3018, "Reflections override:", "Overrides the environment seen in reflections."),
        check(BG_OVERRIDE_REFRACT, 3020, "Refractions override:", "Overrides the environment seen in refractions."),
        swatch(BG_COLOR, 3028, String(), "Environment color", String()),
        swatch(BG_COLOR_DIRECT, 3029, String(), "Directly visible enviro override", String()),
        swatch(BG_COLOR_REFLECT, 3031, String(), "Reflect enviro override", String()),
        swatch(BG_COLOR_REFRACT, 3032, String(), "Refract enviro override", String()),
    };
}

std::vector<RolloutRow> stickyRows() {
    return {
        list(Setting::SHADING_PRIMARY_SOLVER, 3209, "Primary solver:",
             items({{0, "None (biased)"}, {1, "Path Tracing"}, {4, "UHD Cache"}, {2, "Photon Mapping"}, {3, "VPLs"}, {5, "Irradiance Caching"}}),
             "Global illumination solver used for the primary (first) light bounce.\n\n- None disables GI, leaving only direct lighting.\n- Path Tracing is an accurate brute force solution", 2),
        list(Setting::SHADING_SECONDARY_SOLVER, 3276, "Secondary solver:",
             items({{0, "None (biased)"}, {1, "Path Tracing"}, {4, "UHD Cache"}, {2, "Photon Mapping"}, {3, "VPLs"}}),
             "Global illumination solver used for the further light bounces.\n\n- None gives one GI bounce only.\n- Path Tracing suits exteriors.\n- UHD Cache suits interiors.", 3),
        text(Kind::LABEL, 0, 3447, "NOTE: Settings below are optimal by default. There is no need to change them unless there is a problem or you know exactly what you are doing."),
    };
}

std::vector<RolloutRow> performanceRows() {
    using namespace RendererSetting;
    return {
        check(INTERACTIVE_CLEAR_VFB, 3402, "Clear VFB inbetween renders", "When enabled, new frame will not be dissolved into the old one during interactive rendering, and the image will be updated only after the entire first pass has been computed."),
        check(INTERACTIVE_ENABLE_MTL_EDITOR, 3403, "Enable material editor", "Enables rendering of material editor shaderballs during interactive rendering"),
        spin(INTERACTIVE_NUM_THREADS, 3434, 3435, "# of threads override:", String("Number of cores to use for interactive rendering. ") + THREADS_RULE),
        spin(INTERACTIVE_PASS_LIMIT, 3436, 3437, "Max passes:", "Limits the number of passes of interactive rendering."),
        spin(Setting::GEOMETRY_DISPLACE_MAX_SIZE_SCREEN, 3047, 3048, String(), String()),
        spin(Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD, 3045, 3046, String(), String(), 1.f, true),
        radio(Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE,
              {{0, 3049, "Adaptive tessellation in screen space: the size is the number of pixels per tessellated triangle."},
               {1, 3050, "Tessellation in world space: the size is the maximum triangle edge in world units. Low values on large objects can exhaust the memory."}},
              {"Screen size (px):", "World size (units):"}),
        spin(Setting::SHADING_MAX_RAY_DEPTH, 3157, 3158, "Max ray depth:", "Maximum number of light bounces; the default is advised."),
        spin(Setting::LIGHTS_SAMPLES_MULT, 3014, 3015, "Light Samples Multiplier:", "Number of direct lighting samples per each GI sample.\n\nIncrease this value in scenes with visible noise in direct lighting. Default value of 2.0 works well in most cases."),
        spin(Setting::SHADING_GI_TO_AA_RATIO, 3190, 3191, "GI vs. AA balance:", "Number of GI samples per each anti-aliasing sample.\n\nHigher values will make global illumination and light noise clean up faster, while lower values will make the antialiasing, motion blur, and depth of field noise clean up faster.\n\nSetting this value under 2 or above 64 is not recommended."),
        spin(Setting::SHADING_MAX_SAMPLE_INTENSITY, 3210, 3211, "Max Sample Intensity:", "Maximum brightness of the secondary GI samples. This is the tradeoff between rendering performance and physical accuracy.\n\n- Lower values suppress noise, but produce darker image with lower intensity of reflections and caustics.\n- Higher values produce brighter reflections and caustics, but also more noise in the image.\n\nDefault value of 20 works well in most scenes. Value 0 is a special case that enables an unbiased mode (this mode is not production-ready as it will never clear noise in some scenes)."),
        check(LOCK_SAMPLING_PATTERN, 3404, "Lock sampling pattern", "When checked, the noise pattern stays the same in every frame; when clear, it differs from frame to frame."),
        spin(Setting::SYSTEM_NUM_THREADS, 3184, 3185, "# of threads (0 = unlim.):", String("Number of cores to use for rendering. ") + THREADS_RULE),
        text(Kind::PLAIN_CHECK, 0, 3405, "Enable devel/debug mode"),
    };
}

std::vector<RolloutRow> develRows(TabManager* tabManager) {
    using namespace RendererSetting;
    return {
        check(Setting::GEOMETRY_EMBREE_HIGH_QUALITY, 3410, "Quality", String()),
        check(Setting::GEOMETRY_EMBREE_PRECISE, 3411, "Precise", String()),
        check(Setting::GEOMETRY_EMBREE_LOW_MEMORY, 3409, "Lowmem", String()),
        swatch(Setting::SHADING_EXIT_COLOR, 3030, "Exit color:", "Exit Color", "Color returned by rays that exceed maximum depth."),
        spin(Setting::GEOMETRY_MAX_NORMAL_DIFF, 3159, 3160, "Max normal diff:", String()),
        list(Setting::GEOMETRY_ACCELERATION_STRUCTURE, 3006, "Acc. structure:", items({{0, "None (slooow)"}, {1, "BVH full SAH"}, {2, "Intel(r) Embree"}}), String()),
        check(ALPHA_ALWAYS_SOLID, 3013, "All objects have solid alpha", "The alpha of every material is forced to solid white; otherwise features such as refraction show grey in alpha."),
        check(MULTITHREADED_PARSING, 3415, "Multithreaded parsing", "The 3ds Max scene is parsed with several threads."),
        spin(Setting::LIGHTS_ENVIRO_DISTANCE, 3084, 3085, "Enviro distance:", String(), 1.f, true),
        list(TEXMAP_FILTERING, 3087, "Texmap filtering:", items({{0, "None"}, {1, "All but opacity"}, {2, "All"}}), String()),
        list(Setting::SYSTEM_RANDOM_SAMPLER, 3212, "Random sampler:",
             items({{0, "Shared PRNG"}, {1, "Per-pixel Shirley"}, {7, "Per-pixel Xorshift128"}, {5, "Per-pixel TEA"}, {8, "Per-pixel Xorshift*"}, {2, "5D Deterministic + PRNG"}, {3, "5D High-D + PRNG"}, {4, "One-sample High-D"}, {6, "Optimal 1S High-D"}}), String()),
        spin(Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, 3199, 3200, "Portal fraction:", String()),
        list(Setting::LIGHTS_SOLVER, 3044, "Solver:", items({{0, "Combined"}, {1, "Better Object-based"}, {2, "Object-based"}, {3, "Photons-based"}, {4, "Hierarchical"}}), String(), 3),
        list(Setting::LIGHTS_SAMPLING_MODE, 3189, "Sampling mode:", items({{0, "Lights only"}, {1, "BSDF only"}, {2, "MIS - both (best)"}}), String()),
        text(Kind::TEXT_AREA, STRING_OPTIONS, 3395, String()),
        button(3051, "[DEBUG] Do Assert/Error", "This button just tests the functionality of error messages in the debug (assert) builds, you can ignore it in stable builds.", testMessages),
        button(3054, "Save UI screenshot", "Saves screenshots of all settings pages, with the settings documentation, to a chosen folder.",
               [tabManager](Abstract::Rollout&, bool) {
                   const MSTR folder = AskForFile(u"Select a folder where to save screenshots", u"", true);
                   if (!folder.empty() && tabManager) {
                       tabManager->exportDocumentation(FilePath(fromHost(folder)));
                   }
               }),
        button(13056, "Open config dir", "Opens the config/working directory of Velmix.", openConfigurationFolder),
        button(13052, "Export+Render", "Exports scene data for rendering in the Velmix Standalone application + renders it assuming Velmix executable being present in the exported-to folder.", exportSceneAction(true)),
        list(Setting::SHADING_RENDER_ENGINE, 3221, "Render engine:", items({{2, "Progressive"}, {3, "Bidir/VCM"}, {1, "Light Tracer"}, {5, "PPM"}, {0, "Simple Path Tracing"}, {4, "VPL"}}), "Only Progressive is production ready; Bidir/VCM is experimental (slower, but resolves caustics); the others are for testing."),
        check(Setting::ADAPTIVITY_ENABLE, 13412, "Enable adaptivity", String()),
        spin(Setting::DENOISE_TEXTURE_BLUR, 13156, 13157, "Denoising textures blur:", String()),
        spin(Setting::ADAPTIVITY_INTERVAL, 13440, 13441, "Adaptivity recalculation (passes):", String()),
    };
}

std::vector<RolloutRow> systemRows() {
    using namespace RendererSetting;
    return {
        check(MTL_EDITOR_CUSTOM, 3042, "Custom previews", "When checked, previews in the material editor will use Velmix's own material editor preview scene. When unchecked, the native 3ds Max's one will be used."),
        spin(MTL_EDITOR_QUALITY, 3181, 3182, "Preview quality:", "Quality of the material editor previews.\n\nHigher quality provides less noisy previews albeit in a longer time."),
        check(LOCK_MAX, 3154, "Lock 3ds Max during render", "Locks the whole 3ds Max interface except the frame buffer and the progress dialog while rendering, so that bitmaps cannot change during rendering."),
        button(3086, "Export scene...", "Exports scene data for rendering in the Velmix Standalone application.", exportSceneAction(false)),
        text(Kind::PLAIN_CHECK, 0, 3451, "Enable settings tooltips"),
    };
}

std::vector<RolloutRow> framebufferRows() {
    using namespace RendererSetting;
    const String countTip = "Number of most recent (auto)saved image files kept on the hard drive. After reaching this number of files, older images will start to get replaced with newer ones.";
    return {
        spin(VFB_AUTOSAVE_COUNT, 3299, 3300, "During render:", countTip),
        spin(VFB_AUTOSAVE_COUNT_END, 3082, 3083, "On render end:", countTip),
        spin(VFB_AUTOSAVE_INTERVAL, 3302, 3303, "Autosave interval:", "The interval with which the render output is autosaved during rendering. The value is in minutes"),
        check(VFB_AUTOSAVE_ENABLE, 3304, "Enable autosave", "Saves the output automatically during rendering (for comparisons, and as a backup against crashes of 3ds Max)."),
        text(Kind::TEXT, VFB_AUTOSAVE_FILENAME, 3301, "Filename:", "The output path for autosaving of render output to the hard drive during rendering."),
        button(3286, "...", String(), chooseAutosaveFile),
        button(3287, "Open", String(), openAutosaveFolder),
        check(RENDERSTAMP_USE, 3220, String(), "When enabled, a text with render informations will be added to the bottom right corner of the rendered output."),
        text(Kind::TEXT, RENDER_STAMP, 3219, String(), "What should be displayed in render stamp. Click the \"?\" button to see the list of all available variables."),
        button(3285, "R", "Resets the content of the render stamp text field to its defaults.", resetRenderStamp),
        button(3284, "?", String(), renderStampHelp),
        check(VFB_CLEAR_BETWEEN_RENDERS, 3407, "Clear VFB inbetween renders", "When enabled, the frame buffer will be reset to black before each rendering. When disabled, the last render will stay on and be gradually replaced by the new one."),
        spin(Setting::SYSTEM_VFB_UPDATE_INTERVAL, 3306, 3307, "Update interval [ms]:", "Refresh interval of the frame buffer window in milliseconds: lower values are smoother but cost rendering time."),
        list(VFB_TYPE, 3305, "Type:", items({{0, "None"}, {1, "Native 3ds Max VFB"}, {2, "Velmix VFB"}}), "Sets the frame buffer type used for rendering.\n\n- Velmix VFB: Velmix's own customized frame buffer with extra functionality (recommended)\n- Native 3ds Max VFB: Use the default \"scanline\" VFB\n- None: Do not display any VFB (the image still gets saved if file output is configured)"),
        spin(Setting::IMAGE_PREFILTER_WIDTH, 3142, 3143, "Width [px]:", "Filter radius in pixels.\n\nLarger value will reduce the noise at the cost of image sharpness and vice-versa. The default value of 2.0 works fine in most cases."),
        list(Setting::IMAGE_PREFILTER_TYPE, 3141, "Type:", items({{0, "None"}, {1, "Box"}, {2, "Tent"}, {4, "Symmetric Tent"}, {3, "Parabolic"}, {5, "Hann"}, {6, "Blackman-Harris"}}),
             String(u"Image pre-filters reduce noise and suppress Moir\u00e9 patterns by slightly blurring the image. \n\n\"None\" disables the filtering, while other filters give similar results, with \"Parabolic\" being the most reliable and hence used by default.")),
        spin(Setting::SHADING_FB_SAMPLE_CLAMP, 13442, 13443, "Highlight clamping:", "Clamps all samples before they are written into the frame buffer to this maximum value. This can help reduce noise and improve anti-aliasing around bright light edges at the cost of bias. Setting the value too low will result in visibly clamped highlights.\n\nSet to 0 to disable for unbiased, highest-quality output."),
        check(Setting::SYSTEM_VFB_HISTORY_AUTOSAVE, 13413, "Automatic saving on render end", "If enabled, then new item will be added to the render history in Velmix VFB after each render ends. If disabled, items will be added only manually via a button in VFB."),
        spin(Setting::SYSTEM_VFB_HISTORY_MAX_SIZE_MB, 13444, 13445, "Size on HDD (MB):", "Maximum size in megabytes of the folder that holds the render history. If the size of all stored items exceeds this limit, then oldest renders will get automatically removed."),
    };
}

std::vector<RolloutRow> drRows() {
    using namespace RendererSetting;
    String dump;
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        dump = (environment->workingDirectory() / "drDump/").nativeStr();
    }
    RolloutRow box = text(Kind::IP_BOX, DR_SLAVE_ADDRESSES, 3396, String());
    return {
        check(DR_RETAIN_EXR, 3072, "[DEBUG] retain EXRs", "When enabled, received EXR files from slaves will be stored in the folder " + dump),
        check(DR_ENABLE, 3064, "Enable", String()),
        check(DR_SEARCH_DURING_RENDER, 3063, "Search LAN during render", "When enabled, Velmix searches for any machines with the slave application running and adds them to the rendering even after it has already started. As a result, any machines where the slave application was launched at some point during the rendering will join, and any machines where the rendering was interrupted due to an error or user intervention will be able to re-join the rendering again."),
        spin(DR_SYNCH_INTERVAL, 3069, 3070, "Synchronization interval [s]:", "The interval at which the slave machines send rendered data to the master machine. Lower values increase the update rate at the expense of network traffic and vice-versa."),
        spin(Setting::SYSTEM_DR_MAX_DUMP_PIXELS, 3065, 3066, "Max pixels to transfer at once:", "The size of packets into which data from slave machines will be split. Lower values decrease network traffic and memory usage."),
        button(3067, "Search LAN", "Search the network and list all machines available for distributed rendering.", searchNetwork),
        button(3068, "From file...", "Loads IPs from a specified plain text file (one IP per line).", slaveListFile),
        box,
    };
}

std::vector<RolloutRow> aboutRows() { return {text(Kind::READ_ONLY_TEXT, 0, 3041, String())}; }

std::vector<RolloutRow> uhdCacheRows() {
    RolloutRow viz = check(Setting::GI_HD_CACHE_DO_VIZ, 3422, "Viz", "Display UHD cache visualization window.");
    viz.developmentOnly = true;
    RolloutRow file = button(3425, "[...]", String(), chooseUhdCacheFile);
    return {
        spin(Setting::GI_UHDCACHE_PRECISION, 3418, 3419, "Precision:", "Quality against time of the cache; high values lower the cache's success rate."),
        viz,
        text(Kind::TEXT, Setting::GI_HD_CACHE_FILE, 3424, "Filename:", "The path where to save/load the cached secondary GI solution."),
        list(Setting::GI_HD_CACHE_PRECALC_MODE, 3421, "Precomputation:", items({{0, "Calculate from scratch"}, {1, "Load from file"}, {2, "Try to load + append"}}),
             "Determines how the UHD cache for rendering is obtained:\n\n-Calculate from scratch: The cache will be calculated independently for each frame in a precomputation pass.\n-Load from file: The cache will be loaded from the specified file instead of computing it. Good for animations as it prevents flickering.\n-Load from file + append: The cache will be first loaded from the specified file, and then the precomputation pass will run on top of it. The loaded and computed caches will be merged. Good for animation precomputation (when ran e.g. every 30 frames)."),
        list(RendererSetting::HD_CACHE_SAVE_AS_INT, 3420, "After render:", items({{0, "Discard"}, {1, "Save to file"}}), "When set to 'Save', the UHD cache will be saved to the specified file after rendering, possibly overwriting it."),
        file,
        radio(RendererSetting::GI_UHDCACHE_PRESET,
              {{0, 3426, "Configuration with short precomputation that works great in still frames, but might flicker in animations."},
               {1, 3433, "Configuration with longer precomputation that aims at eliminating flickering in animations."}},
              {"Still frame (fast precomputation)", "Animation (flicker-free)"}),
    };
}

std::vector<RolloutRow> icRows() {
    return {
        check(Setting::GI_IC_USE_ROT_GRAD, 3131, "Rotation", String()),
        check(Setting::GI_IC_USE_TRANS_GRAD, 3133, "Trans.", String()),
        check(Setting::GI_IC_PATHTRACING_CORNERS, 3110, "Use path tracing in corners", String()),
        check(Setting::GI_IC_INCREMENTAL_BUILD, 3115, "incremental build", String()),
        check(Setting::GI_IC_RELAXED_INTERPOLATION, 3130, "Relaxed interpolation", String()),
        spin(Setting::GI_IC_HEMISPHERE_SUBDIV, 3113, 3114, "hemispherical subdiv", String()),
        spin(Setting::GI_IC_PRECOMP_AMOUNT, 3123, 3124, "Amount:", String()),
        spin(Setting::GI_IC_MAX_ERROR, 3119, 3120, "Max geometric error:", String()),
        spin(Setting::GI_IC_SMOOTHING, 3117, 3118, "Smoothing:", String()),
        spin(Setting::GI_IC_COLOR_THRESHOLD, 3111, 3112, "Color threshold:", String()),
        spin(Setting::GI_IC_RECORD_SPACING_MIN, 3128, 3129, "validity (px)", String()),
        spin(Setting::GI_IC_RECORD_SPACING_MAX, 3126, 3127, String(), String()),
        spin(Setting::GI_IC_MIN_INTERP_SAMPLES, 3121, 3122, "Min. interp. samples:", String()),
        list(Setting::GI_IC_INTERPOLATION_SCHEMA, 3116, "schema", items({{0, "Ward et. al."}, {1, "Tabellion&Lamorlette"}}), String()),
        list(Setting::GI_IC_SEARCH_STRUCTURE, 3132, "Search struct", items({{0, "MultiRef Octree"}, {1, "MultiRef kD-tree"}, {2, "BVH"}}), String()),
        list(Setting::GI_IC_VIZ, 3134, "Previz", items({{0, "Off"}, {1, "Dots"}, {2, "Indirect lighting"}}), String()),
        text(Kind::LABEL, 0, 3135, "Apply preset:"),
    };
}

std::vector<RolloutRow> photonMapRows() {
    return {
        check(Setting::GI_PHOTONS_STORE_DIRECT, 3198, "Store direct lighting", String()),
        spin(Setting::GI_PHOTONS_LOOKUP_COUNT, 3196, 3197, "lookup count", String()),
        spin(Setting::GI_PHOTONS_EMITTED, 3192, 3193, "Emitted photons (k)", String(), 1000.f),
        spin(Setting::GI_PHOTONS_DEPTH, 3194, 3195, "Max depth", String()),
    };
}

std::vector<RolloutRow> ppmRows() {
    return {
        spin(Setting::GI_PPM_PHOTONS_PER_ITER, 3205, 3206, "Photons/iteration [k]:", String(), 1000.f),
        spin(Setting::GI_PPM_PT_SAMPLES_PER_ITER, 3207, 3208, "PT samples/iteration:", String()),
        spin(Setting::GI_PPM_ALPHA, 3201, 3202, "Alpha (radius reduction):", String()),
        spin(Setting::GI_PPM_INITIAL_RADIUS, 3203, 3204, "Initial lookup radius [px]:", String()),
    };
}

std::vector<RolloutRow> vcmRows() {
    return {
        check(Setting::GI_VCM_MIS, 3023, "Use MIS", "Enables Multiple Importance Sampling in this engine. Have to be turned on to get any usable results."),
        spin(Setting::GI_PPM_ALPHA, 3201, 3202, "Alpha (radius reduction):", "How fast the photon radii shrink over the iterations; the default is optimal."),
        spin(Setting::GI_PPM_INITIAL_RADIUS, 3203, 3204, "Initial lookup radius [px]:", "A larger radius gives more splotches and fewer fireflies."),
        spin(Setting::GI_PHOTONS_EMITTED, 3297, 3298, "Paths (photons) per iteration (k):", "Photons per iteration; more help the VCM mode but cost memory.", 1000.f),
        list(Setting::GI_VCM_MODE, 3296, "Mode:", items({{0, "[PT+MIS] Path tracing + Next event est."}, {1, "[LT] Light tracing"}, {2, "[PPM] Progressive Photon mapping"}, {3, "[BDPM] Bidirectional PPM"}, {4, "[BDPT] Bidirectional Path tracing"}, {5, "[VCM] Vertex connection and merging"}}),
             "Which algorithm to use in this engine. Only 2 practical choices are [BDPT] and [VCM]."),
    };
}

std::vector<RolloutRow> vplRows() {
    return {
        spin(Setting::GI_VPL_CLAMPING, 3308, 3309, "Max intensity (clamping):", String()),
        spin(Setting::GI_VPL_EMITTED_COUNT, 3310, 3311, "Emitted count [k]", String(), 1000.f),
        spin(Setting::GI_VPL_USED_COUNT, 3314, 3315, "Used count:", String()),
    };
}

std::vector<RolloutRow> progressiveVplRows() {
    return {
        spin(Setting::GI_VPL_CLAMPING, 3308, 3309, "Max intensity (clamping):", String()),
        spin(Setting::GI_VPL_PROGRESSIVE_BATCH, 3312, 3313, "VPLs per batch:", String()),
    };
}

// ---- Templates

/// One piece of a line of a page: the controls of a row (named by the row's first control, by a
/// radio choice's control or by a label's id), or a text of the page's own (control 0).
struct Cell {
    int control = 0;
    /// Dialog units; 0: an equal share of what the cells of fixed width leave.
    int width = 0;
    /// The control's own width beside its label (0: the kind's).
    int controlWidth = 0;
    String text;
};

/// A line of cells; a line in the same place as the one before it holds controls that are never
/// shown together with that one's.
struct Line {
    std::vector<Cell> cells;
    /// Dialog units; 0: the tallest cell's.
    int height = 0;
    bool samePlace = false;
};

/// Lines under a group box of the title (none: lines without a box).
struct Group {
    String title;
    std::vector<Line> lines;
};

Cell c(int control, int width = 0, int controlWidth = 0) { return Cell{control, width, controlWidth, String()}; }
Cell words(const String& text, int width = 0) { return Cell{0, width, 0, text}; }
Cell gap(int width) { return Cell{0, width, 0, String()}; }
Line line(std::vector<Cell> cells, int height = 0) { return Line{std::move(cells), height, false}; }
Line samePlace(std::vector<Cell> cells) { return Line{std::move(cells), 0, true}; }

std::vector<Group> rolloutLayout(int index) {
    switch (index) {
    case 0:
        return {
            {"Progressive rendering limits", {line({c(3163, 150), c(3161)}), line({c(13156, 150)})}},
            {"Save/Resume rendering", {line({c(3153), c(3071), c(3152)})}},
            {"Render overrides",
             {line({c(3218)}), line({c(3183, 64), c(3187), c(3188, 82), c(3186, 14)}), line({c(3427)})}},
            {"Render selected",
             {line({c(3700, 140, 90), c(13169)}), samePlace({gap(140), c(3701, 18), c(13189), c(13190, 14)})}},
            {"Denoising", {line({c(13192, 140, 88), c(13154)}), line({c(13438, 140)})}},
            {String(), {line({c(3217), c(3278)}), line({c(3406), c(3273)})}},
        };
    case 1:
        return {
            {"Tone mapping",
             {line({c(3431), c(3432)}), line({c(3037), c(3039)}), line({c(3033), c(3035)}), line({c(3401)})}},
            {"Basic photographic settings", {line({c(3169), c(3059)}), line({c(3146)})}},
            {"Depth of field",
             {line({c(3062), c(3428)}), line({c(3057)}), line({c(3055)}), line({c(3024), c(3026)}),
              samePlace({c(3053)})}},
            {"Motion blur", {line({c(3177), c(3178)}), line({c(3175), c(3173)}), line({c(3171)})}},
        };
    case 2:
        return {
            {"Scene environment",
             {line({c(3156)}), line({c(3294, 105), c(3028, 30), c(3022, 12), c(3289)}),
              line({c(3295, 105), c(3088)})}},
            {"Environment overrides",
             {line({c(3016, 105), c(3029, 30), c(3017, 12), c(3290)}),
              line({c(3018, 105), c(3031, 30), c(3019, 12), c(3292)}),
              line({c(3020, 105), c(3032, 30), c(3021, 12), c(3293)})}},
        };
    case 3:
        return {
            {"Global illumination", {line({c(3209, 0, 120)}), line({c(3276, 0, 120)})}},
            {String(), {line({c(3447)}, 18)}},
        };
    case 4:
        return {
            {"Basic configuration", {line({c(3184), c(3404)}), line({c(3405)})}},
            {"Sampling balance", {line({c(3190), c(3014)})}},
            {"Speed vs. Accuracy balance", {line({c(3157), c(3210)})}},
            {"Displacement", {line({c(3049, 80), c(3047, 45), c(3050, 80), c(3045, 45)})}},
            {"Interactive rendering", {line({c(3402), c(3403)}), line({c(3434), c(3436)})}},
        };
    case 5:
        return {
            {"Ray tracing core",
             {line({words("Embree:", 34), c(3410, 48), c(3411, 48), c(3409)}), line({c(3006, 129, 76), c(3159)}),
              line({c(3030)})}},
            {"Basic configuration",
             {line({c(3221, 0, 120)}), line({c(3212, 0, 120)}), line({c(3087, 129, 70), c(3084)}),
              line({c(3013), c(3415)})}},
            {"Adaptivity and denoising", {line({c(13412), c(13156)}), line({c(13440, 180)})}},
            {"Lights", {line({c(3044, 129, 82), c(3189, 129, 70)}), line({c(3199)})}},
            {"String options", {line({c(3395)}, 40)}},
            {String(), {line({c(3051), c(3054)}), line({c(13056), c(13052)})}},
        };
    case 6:
        return {
            {"System settings", {line({c(3154), c(3451)}), line({c(3086, 90)})}},
            {"Material editor", {line({c(3042), c(3181)})}},
        };
    case 7:
        return {
            {"Render stamp", {line({c(3220, 12), c(3219), c(3285, 14), c(3284, 14)})}},
            {"Output autosave",
             {line({c(3304, 100), c(3302), words("minutes", 30)}), line({words("Number of images kept:")}),
              line({c(3299), c(3082)}), line({c(3301), c(3286, 16), c(3287, 32)})}},
            {"Image filter", {line({c(3141, 129, 78), c(3142)}), line({c(13442)})}},
            {"VFB Settings", {line({c(3305, 129, 78), c(3306)}), line({c(3407)})}},
            {"Render history and A/B comparison", {line({c(13413), c(13444)})}},
        };
    case 8:
        return {
            {String(),
             {line({c(3064, 50), c(3063), c(3072)}), line({c(3069, 180)}), line({c(3065, 180)}),
              line({c(3067, 90), c(3068, 90)}), line({words("Slave machines:", 60), words("(1 IP/hostname per line)")}),
              line({c(3396)}, 48)}},
        };
    case 9:
        return {
            {String(), {line({gap(145), words("Velmix Renderer")}), line({gap(1)}, 14), line({c(3041)}, 44)}},
        };
    case 10:
        return {
            {"Preset", {line({c(3426), c(3433)}), line({c(3418), c(3422)})}},
            {"Save/load", {line({c(3421, 180, 110)}), line({c(3420, 180, 110)}), line({c(3424), c(3425, 20)})}},
        };
    case 11:
        return {
            {"Interpolation",
             {line({words("Gradients:", 40), c(3131, 45), c(3133, 40), c(3130)}), line({c(3116, 129, 82), c(3121)}),
              line({c(3132, 129, 82)})}},
            {"Precomputation", {line({c(3113), c(3123)}), line({c(3115), c(3110)}), line({c(3135)})}},
            {"Records",
             {line({c(3119), c(3117)}), line({c(3111), c(3134, 129, 82)}),
              line({c(3128, 129), words("-", 8), c(3126, 45)})}},
        };
    case 12:
        return {{String(), {line({c(3198), c(3196)}), line({c(3192), c(3194)})}}};
    case 13:
        return {{String(), {line({c(3205), c(3207)}), line({c(3201), c(3203)})}}};
    case 14:
        return {
            {String(), {line({c(3296, 0, 170)}), line({c(3023)})}},
            {"Modes with photon mapping:", {line({c(3201), c(3203)}), line({c(3297, 180)})}},
        };
    case 15:
        return {{String(), {line({c(3308), c(3310)}), line({c(3314)})}}};
    case 16:
        return {{String(), {line({c(3308), c(3312)})}}};
    default:
        VELMIX_STOP();
    }
}

// Page geometry in dialog units.
constexpr int GROUP_X = 3, GROUP_W = 269, LINE_X = 8, LINE_W = 259, CELL_GAP = 3;
constexpr int SPIN_EDIT_W = 36, SPIN_ARROWS_W = 8, LIST_W = 80, SWATCH_W = 30, SLOT_W = 100;

/// A row's part that a cell names: the row and, for a radio choice, the choice.
struct Named {
    const RolloutRow* row = nullptr;
    int choice = -1;
};

Named findNamed(const std::vector<RolloutRow>& rows, int control) {
    for (const RolloutRow& row : rows) {
        if (row.kind == Kind::RADIO) {
            for (std::size_t i = 0; i < row.radio.size(); ++i) {
                if (row.radio[i].controlId == control) {
                    return Named{&row, int(i)};
                }
            }
        } else if (!row.controls.empty() && row.controls[0] == control) {
            return Named{&row, -1};
        }
    }
    throw Exception("The layout names control " + toString(control) + ", which no row has");
}

int cellHeight(const Cell& cell, const std::vector<RolloutRow>& rows) {
    if (cell.control == 0) {
        return 10;
    }
    switch (findNamed(rows, cell.control).row->kind) {
    case Kind::LIST:
    case Kind::BUTTON:
    case Kind::MTL_MAP:
        return 12;
    case Kind::TEXT_AREA:
    case Kind::IP_BOX:
    case Kind::READ_ONLY_TEXT:
        return 40;
    default:
        return 10;
    }
}

/// The template controls of one cell at (x, y), w x h.
void placeCell(std::vector<DialogControl>& out, const Cell& cell, const std::vector<RolloutRow>& rows, int x, int y,
               int w, int h) {
    auto add = [&out](int id, const MCHAR* className, const String& text, int cx, int cy, int cw, int ch,
                      DWORD style = 0) {
        out.push_back(MakeDialogControl(id, className, toHost(text).c_str(), cx, cy, cw, ch, style));
    };
    // Labels sit one unit lower than the fields beside them, so that their texts line up.
    auto label = [&](int id, const String& text, int right) {
        if (!text.isEmpty()) {
            add(id, WC_STATIC, text, x, y + 1, right - x - 2, h - 1);
        }
    };
    if (cell.control == 0) {
        if (!cell.text.isEmpty()) {
            add(0, WC_STATIC, cell.text, x, y + 1, w, h - 1);
        }
        return;
    }
    const Named named = findNamed(rows, cell.control);
    const RolloutRow& row = *named.row;
    const int middle = y + (h - 10) / 2;
    // The row's control at the right of the cell, its label in the rest; without a label the
    // control fills the cell.
    auto labelled = [&](const MCHAR* className, const String& text, int defaultWidth, int top, int height) {
        const int width = row.label.isEmpty() ? w : cell.controlWidth ? cell.controlWidth : defaultWidth;
        label(0, row.label, x + w - width);
        add(row.controls[0], className, text, x + w - width, top, width, height);
    };
    switch (row.kind) {
    case Kind::CHECK:
    case Kind::PLAIN_CHECK:
        add(row.controls[0], WC_BUTTON, row.label, x, middle, w, 10, BS_AUTOCHECKBOX);
        break;
    case Kind::RADIO:
        add(cell.control, WC_BUTTON, row.radioLabels[std::size_t(named.choice)], x, middle, w, 10,
            BS_AUTORADIOBUTTON | (named.choice == 0 ? WS_GROUP : 0));
        break;
    case Kind::SPINNER: {
        const int edit = cell.controlWidth ? cell.controlWidth : SPIN_EDIT_W;
        const int left = x + w - edit - SPIN_ARROWS_W - 1;
        label(row.controls.size() > 2 ? row.controls[2] : 0, row.label, left);
        add(row.controls[0], CUSTEDITWINDOWCLASS, String(), left, middle, edit, 10);
        add(row.controls[1], SPINNERWINDOWCLASS, String(), left + edit + 1, middle, SPIN_ARROWS_W, 10);
        break;
    }
    case Kind::TIME_SPINNER: {
        constexpr int EDIT = 18, ARROWS = 7, UNIT = 7, PART = EDIT + 1 + ARROWS + 1 + UNIT + 1;
        const int left = x + w - 3 * PART;
        label(0, row.label, left);
        const char* units[3] = {"h", "m", "s"};
        for (int i = 0; i < 3; ++i) {
            const int px = left + i * PART;
            add(row.controls[std::size_t(2 * i)], CUSTEDITWINDOWCLASS, String(), px, middle, EDIT, 10);
            add(row.controls[std::size_t(2 * i + 1)], SPINNERWINDOWCLASS, String(), px + EDIT + 1, middle, ARROWS, 10);
            add(0, WC_STATIC, units[i], px + EDIT + ARROWS + 2, middle + 1, UNIT, 9);
        }
        break;
    }
    case Kind::LIST:
        labelled(WC_COMBOBOX, String(), LIST_W, y, 12);
        break;
    case Kind::SWATCH:
        labelled(COLORSWATCHWINDOWCLASS, String(), SWATCH_W, middle, 10);
        break;
    case Kind::MTL_MAP:
        labelled(CUSTBUTTONWINDOWCLASS, "None", SLOT_W, y, 12);
        break;
    case Kind::TEXT:
        labelled(CUSTEDITWINDOWCLASS, String(), w - 40, middle, 10);
        break;
    case Kind::TEXT_AREA:
    case Kind::IP_BOX:
    case Kind::READ_ONLY_TEXT:
        add(row.controls[0], WC_EDIT, String(), x, y, w, h,
            ES_MULTILINE | (row.kind == Kind::READ_ONLY_TEXT ? ES_READONLY : 0));
        break;
    case Kind::BUTTON:
        add(row.controls[0], CUSTBUTTONWINDOWCLASS, row.label, x, y + (h - 12) / 2, w, 12);
        break;
    case Kind::LABEL:
        add(row.controls[0], WC_STATIC, row.label, x, y + 1, w, h - 1);
        break;
    }
}

/// The page's template: its groups one under the other, each line's cells side by side. The
/// choices of a radio group stand one after the other in the template, wherever the layout puts
/// them, so that they make one group.
DialogTemplate buildTemplate(const RolloutInfo& info, const std::vector<RolloutRow>& rows,
                             const std::vector<Group>& layout) {
    DialogTemplate t;
    t.id = info.templateId;
    t.width = info.width;
    t.title = toHost(String(info.title));
    std::vector<DialogControl> boxes, controls;
    int y = 3;
    for (const Group& group : layout) {
        const bool boxed = !group.title.isEmpty();
        const int top = y;
        if (boxed) {
            y += 10;
        }
        int lineTop = y;
        for (const Line& l : group.lines) {
            if (!l.samePlace) {
                lineTop = y;
            }
            int height = l.height;
            int fixed = 0, shared = 0;
            for (const Cell& cell : l.cells) {
                height = l.height ? height : std::max(height, cellHeight(cell, rows));
                fixed += cell.width;
                shared += cell.width == 0;
            }
            const int free = LINE_W - fixed - CELL_GAP * (int(l.cells.size()) - 1);
            int x = LINE_X;
            for (const Cell& cell : l.cells) {
                const int w = cell.width ? cell.width : free / std::max(shared, 1);
                placeCell(controls, cell, rows, x, lineTop, w, height);
                x += w + CELL_GAP;
            }
            y = std::max(y, lineTop + height + 3);
        }
        if (boxed) {
            boxes.push_back(MakeDialogControl(0, WC_BUTTON, toHost(group.title).c_str(), GROUP_X, top, GROUP_W,
                                              y - top + 1, BS_GROUPBOX));
            y += 4;
        }
    }
    t.controls = boxes;
    std::set<int> placed;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (placed.count(int(i))) {
            continue;
        }
        t.controls.push_back(controls[i]);
        const bool radio = controls[i].className == WC_BUTTON && (controls[i].style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        if (!radio) {
            continue;
        }
        // The other choices of its row follow at once.
        for (const RolloutRow& row : rows) {
            if (row.kind != Kind::RADIO || row.radio.empty() || row.radio[0].controlId != controls[i].id) {
                continue;
            }
            for (std::size_t k = 1; k < row.radio.size(); ++k) {
                for (std::size_t j = i + 1; j < controls.size(); ++j) {
                    if (controls[j].id == row.radio[k].controlId && !placed.count(int(j))) {
                        t.controls.push_back(controls[j]);
                        placed.insert(int(j));
                    }
                }
            }
        }
    }
    t.height = y + 1;
    return t;
}

} // namespace

std::vector<RolloutRow> rolloutRows(int index) {
    switch (index) {
    case 0: return mainRows();
    case 1: return cameraRows();
    case 2: return environmentRows();
    case 3: return stickyRows();
    case 4: return performanceRows();
    case 5: return develRows(nullptr);
    case 6: return systemRows();
    case 7: return framebufferRows();
    case 8: return drRows();
    case 9: return aboutRows();
    case 10: return uhdCacheRows();
    case 11: return icRows();
    case 12: return photonMapRows();
    case 13: return ppmRows();
    case 14: return vcmRows();
    case 15: return vplRows();
    case 16: return progressiveVplRows();
    default: VELMIX_STOP();
    }
}

void registerRolloutTemplates() {
    MaxEnvironment* environment = MaxEnvironment::get();
    HINSTANCE module = environment ? environment->moduleInstance() : nullptr;
    for (int index = 0; index < ROLLOUT_COUNT; ++index) {
        const RolloutInfo& info = rolloutInfo(index);
        if (!FindDialogTemplate(module, info.templateId)) {
            RegisterDialogTemplate(module, buildTemplate(info, rolloutRows(index), rolloutLayout(index)));
            if (index == 9) {
                RegisterBitmapResource(module, LOGO_BITMAP_ID, drawProductLogo());
            }
        }
    }
}

String nodeListLabel(int count, bool include) {
    return toString(count) + (count == 1 ? " object " : " objects ") + (include ? "included..." : "excluded...");
}

String shutterTooltip(double framesPerSecond, double shutterSpeed) {
    const double duration = framesPerSecond / shutterSpeed;
    std::wostringstream numbers;
    numbers << duration << L" frames (" << duration * 360.0;
    std::wstring wide = numbers.str();
    String tail;
    for (wchar_t ch : wide) {
        tail += char16_t(ch);
    }
    return String("This parameter affects the image exposure (when using photographic exposure) and length of the motion blur effect. The input value is reciprocal of the result, so to set shutter speed to 1/125 s, input 125. Longer exposure times increase exposure and motion blur length and vice versa.\n\nStandard values used in photography are: 1,  1/2,  1/8,  1/15,  1/25,  1/30,  1/50,  1/60,  1/125,  1/150,  1/250,  1/500,  1/1000.\n\nCurrent motion blur duration: ") +
           tail + u"\u00b0)";
}

String aboutVersionText() {
    String text = "Velmix version: " + ICore::getLibVersion() + " \r\n";
#if defined(VELMIX_LEGACY_CPU)
    text += "WARNING: this is slower LEGACY_CPU version";
#else
    text += "Full-speed, Non-debug";
#endif
    text += ", MaxSDK " + toString(getMaxVersion()) + "\r\n";
    text += String("Build timestamp: ") + __DATE__ + " " + __TIME__ + " \r\n";
    text += "Defines: Wide RGB ";
    if (Utils::isDevelopmentEnviro()) {
        text += "DEVEL_RUNTIME";
    }
#if defined(VELMIX_LEGACY_CPU)
    text += " LEGACY ";
#endif
    return text;
}

// ---- TableRollout

TableRollout::TableRollout(MaxSettings* settings, int index, std::vector<RolloutRow> rows)
    : Abstract::Rollout(settings, rolloutInfo(index).templateId, index, rolloutInfo(index).tab, rolloutInfo(index).title),
      m_rows(std::move(rows)) {}

bool TableRollout::boolSetting(int id) const { return settings().getValueRaw(id, currentHostTime()).getBool(); }
int TableRollout::intSetting(int id) const { return settings().getValueRaw(id, currentHostTime()).getInt(); }
float TableRollout::floatSetting(int id) const { return settings().getValueRaw(id, currentHostTime()).getFloat(); }

void TableRollout::create() {
    const bool development = Utils::isDevelopmentEnviro();
    for (const RolloutRow& row : m_rows) {
        if (row.developmentOnly && !development) {
            for (int id : row.controls) {
                showControl(id, false);
            }
            continue;
        }
        switch (row.kind) {
        case Kind::CHECK:
            addCheckbox(row.id, row.controls[0], row.tooltip);
            break;
        case Kind::SPINNER:
            addSpinner(row.id, row.controls[0], row.controls[1], row.tooltip, row.scale, row.worldUnits);
            break;
        case Kind::TIME_SPINNER:
            addTimeSpinner(row.id, row.controls[0], row.controls[1], row.controls[2], row.controls[3], row.controls[4],
                           row.controls[5], row.tooltip);
            break;
        case Kind::LIST: {
            std::vector<ListboxItem> shown = row.items;
            if (row.itemsOutsideDevelopment > 0 && !development) {
                shown.resize(std::size_t(row.itemsOutsideDevelopment));
            }
            addListbox(row.id, row.controls[0], shown, row.tooltip);
            break;
        }
        case Kind::RADIO:
            addRadio(row.id, row.radio);
            break;
        case Kind::SWATCH:
            addColorswatch(row.id, row.controls[0], row.swatchTitle, row.tooltip);
            break;
        case Kind::MTL_MAP:
            addMtlMapButton(row.id, row.controls[0], row.mode, row.tooltip);
            break;
        case Kind::TEXT:
            addTextedit(row.id, row.controls[0], row.tooltip);
            break;
        case Kind::TEXT_AREA:
            addTextarea(row.id, row.controls[0]);
            break;
        case Kind::BUTTON:
            addButton(row.controls[0], row.action, row.rightClick, row.tooltip);
            break;
        case Kind::IP_BOX:
            registerWidget(new IpBox(window(), row.controls[0]),
                           {RendererSetting::DR_SLAVE_ADDRESSES, RendererSetting::DR_SLAVE_RESOLVED_NAMES},
                           {row.controls[0]}, String());
            break;
        case Kind::PLAIN_CHECK:
        case Kind::LABEL:
        case Kind::READ_ONLY_TEXT:
            break;
        }
    }
}

// ---- The rollouts

MainRollout::MainRollout(MaxSettings* settings) : TableRollout(settings, 0, mainRows()) {}

void MainRollout::updateEnabled() {
    using namespace RendererSetting;
    const bool o = boolSetting(MTL_OVERRIDE_ENABLED);
    enableButton(3188, o);
    enableButton(3186, o);
    enableParam(MTL_OVERRIDE, o);
    enableParam(MTL_OVERRIDE_PRESERVE_DISPLACEMENT, o);
    if (IParamBlock2* block = settings().getBlock()) {
        auto caption = [&](int buttonId, int listParam, int includeParam) {
            if (auto* widget = dynamic_cast<Button*>(widgetByControl(buttonId))) {
                const String label = nodeListLabel(block->Count(ParamID(listParam)), block->GetInt(ParamID(includeParam), 0) != 0);
                widget->button()->SetText(toHost(label).c_str());
            }
        };
        caption(3188, OVERRIDE_MTL_EXCLUDE, MTL_OVERRIDE_INCLUDE_MODE);
        caption(13189, RENDER_SELECTED_LIST, RENDER_SELECTED_INCLUDE_MODE);
    }
    const bool p = intSetting(Setting::SHADING_RENDER_ENGINE) == int(RenderEngineType::PROGRESSIVE);
    const int filter = intSetting(Setting::DENOISE_FILTER_TYPE);
    enableParam(Setting::ADAPTIVITY_TARGET_ERROR, p && boolSetting(Setting::ADAPTIVITY_ENABLE));
    enableParam(Setting::DENOISE_FILTER_TYPE, p);
    enableParam(Setting::DENOISE_SENSITIVITY, p && filter == 2);
    enableParam(Setting::DENOISE_BLEND_AMOUNT, p && filter != 0);
    onPaint();
}

void MainRollout::onPaint() {
    const bool idle = !renderActive();
    for (int id : {3153, 3152, 3217, 3406}) {
        enableButton(id, idle);
    }
    const int r = intSetting(RendererSetting::RENDER_SELECTED_MODE);
    for (int id : {13169, 13170, 3702}) {
        showControl(id, r == 2);
    }
    for (int id : {13189, 13190, 3701}) {
        showControl(id, r == 3);
    }
}

CameraRollout::CameraRollout(MaxSettings* settings) : TableRollout(settings, 1, cameraRows()) {}

void CameraRollout::onCommand(int controlId) {
    if (controlId != 3170) {
        return;
    }
    const String tip = shutterTooltip(GetFrameRate(), floatSetting(Setting::COLOR_MAP_SHUTTER_SPEED));
    setTooltip(tip, 3169);
    setTooltip(tip, 3170);
}

void CameraRollout::updateEnabled() {
    using namespace RendererSetting;
    const bool d = boolSetting(DOF_USE);
    const int s = intSetting(DOF_BOKEH_SHAPE);
    const bool geometry = boolSetting(MB_USE_GEOMETRY);
    const bool m = geometry || boolSetting(MB_USE_CAMERA);
    const bool ph = intSetting(COLORMAP_EXPOSURE_TYPE) == 1;
    enableParam(Setting::COLOR_MAP_ISO, ph);
    enableParam(Setting::COLOR_MAP_F_STOP, ph || d);
    enableParam(Setting::COLOR_MAP_SHUTTER_SPEED, ph || m);
    for (int id : {int(DOF_SENSOR_WIDTH), int(DOF_FOCAL_DISTANCE), int(DOF_BOKEH_SHAPE)}) {
        enableParam(id, d);
    }
    for (int id : {int(MB_SEGMENTS_TRANSFORM), int(MB_SEGMENTS_GEOMETRY), int(MB_FRAME_OFFSET)}) {
        enableParam(id, m);
    }
    enableParam(DOF_BOKEH_BLADES, d && s == 1);
    enableParam(DOF_BOKEH_ROTATION, d && s == 1);
    enableParam(DOF_BOKEH_TEXMAP, d && s == 2);
    enableParam(Setting::COLOR_MAP_SIMPLE_EXPOSURE, !ph);
    onPaint();
}

void CameraRollout::onPaint() {
    const int s = intSetting(RendererSetting::DOF_BOKEH_SHAPE);
    for (int id : {3430, 3429, 3024, 3025, 3026, 3027}) {
        showControl(id, s == 1);
    }
    showControl(3053, s == 2);
}

EnvironmentRollout::EnvironmentRollout(MaxSettings* settings) : TableRollout(settings, 2, environmentRows()) {}

void EnvironmentRollout::updateEnabled() {
    using namespace RendererSetting;
    const bool c = intSetting(BG_SOURCE) == 1;
    enableParam(BG_COLOR, c);
    enableParam(BG_TEXMAP_USE_MAIN, c);
    enableParam(BG_TEXMAP, c && boolSetting(BG_TEXMAP_USE_MAIN));
    const int overrides[3][4] = {{BG_OVERRIDE_DIRECT, BG_COLOR_DIRECT, BG_TEXMAP_USE_DIRECT, BG_TEXMAP_DIRECT},
                                 {BG_OVERRIDE_REFLECT, BG_COLOR_REFLECT, BG_TEXMAP_USE_REFLECT, BG_TEXMAP_REFLECT},
                                 {BG_OVERRIDE_REFRACT, BG_COLOR_REFRACT, BG_TEXMAP_USE_REFRACT, BG_TEXMAP_REFRACT}};
    for (const auto& o : overrides) {
        const bool on = boolSetting(o[0]);
        enableParam(o[1], on);
        enableParam(o[2], on);
        enableParam(o[3], on && boolSetting(o[2]));
    }
    enableParam(GLOBAL_VOLUME_MTL, boolSetting(GLOBAL_VOLUME_MTL_USE));
}

PerformanceRolloutSticky::PerformanceRolloutSticky(MaxSettings* settings) : TableRollout(settings, 3, stickyRows()) {}

void PerformanceRolloutSticky::updateEnabled() {
    const bool p = intSetting(Setting::SHADING_RENDER_ENGINE) == int(RenderEngineType::PROGRESSIVE);
    const int primary = intSetting(Setting::SHADING_PRIMARY_SOLVER);
    enableParam(Setting::SHADING_PRIMARY_SOLVER, p);
    enableParam(Setting::SHADING_SECONDARY_SOLVER, p && primary != 0 && primary != 2 && primary != 4);
}

PerformanceRollout::PerformanceRollout(MaxSettings* settings, TabManager* tabManager)
    : TableRollout(settings, 4, performanceRows()), m_tabManager(tabManager) {}

void PerformanceRollout::create() {
    TableRollout::create();
    MaxEnvironment* environment = MaxEnvironment::get();
    const bool on = environment && environment->getSystemSetting("EnableDevelDebugMode").toLower() == String("true");
    CheckDlgButton(window(), 3405, on ? BST_CHECKED : BST_UNCHECKED);
    setTooltip("Enabling this checkbox shows a new rollout with truly experimental, unfinished, and debug features. Use at your own risk!", 3405);
}

void PerformanceRollout::onCommand(int controlId) {
    if (controlId == 3405) {
        applyDevelMode();
    }
}

void PerformanceRollout::applyDevelMode() {
    const bool on = IsDlgButtonChecked(window(), 3405) == BST_CHECKED;
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->setSystemSetting("EnableDevelDebugMode", on ? "true" : "false");
        environment->saveSystemSettings();
    }
    if (m_tabManager) {
        m_tabManager->showRollout(5, on);
    }
}

void PerformanceRollout::updateEnabled() {
    const int t = intSetting(Setting::GEOMETRY_DISPLACE_SUBDIV_TYPE);
    enableParam(Setting::GEOMETRY_DISPLACE_MAX_SIZE_SCREEN, t == 0);
    enableParam(Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD, t != 0);
    const bool p = intSetting(Setting::SHADING_RENDER_ENGINE) == int(RenderEngineType::PROGRESSIVE);
    enableParam(Setting::SHADING_GI_TO_AA_RATIO, p);
    enableParam(Setting::SHADING_MAX_SAMPLE_INTENSITY, p);
    enableParam(Setting::LIGHTS_SAMPLES_MULT, p);
}

DevelRollout::DevelRollout(MaxSettings* settings, TabManager* tabManager)
    : TableRollout(settings, 5, develRows(tabManager)), m_tabManager(tabManager) {}

void DevelRollout::updateEnabled() {
    const bool p = intSetting(Setting::SHADING_RENDER_ENGINE) == int(RenderEngineType::PROGRESSIVE);
    const int m = intSetting(Setting::LIGHTS_SAMPLING_MODE);
    const int s = intSetting(Setting::GEOMETRY_ACCELERATION_STRUCTURE);
    enableParam(RendererSetting::ALPHA_ALWAYS_SOLID, p);
    enableParam(Setting::LIGHTS_SAMPLING_MODE, p);
    enableParam(Setting::ADAPTIVITY_ENABLE, p);
    enableParam(Setting::LIGHTS_SOLVER, p && m != 1);
    enableParam(Setting::LIGHTS_PORTAL_SAMPLE_FRACTION, p && m != 1);
    enableParam(Setting::GEOMETRY_EMBREE_HIGH_QUALITY, s == 2);
    enableParam(Setting::GEOMETRY_EMBREE_PRECISE, s == 2);
    if (Utils::isDevelopmentEnviro()) {
        enableParam(Setting::GEOMETRY_EMBREE_LOW_MEMORY, s == 2);
    }
    enableParam(Setting::ADAPTIVITY_INTERVAL, p && boolSetting(Setting::ADAPTIVITY_ENABLE));
    enableParam(Setting::DENOISE_TEXTURE_BLUR, p && intSetting(Setting::DENOISE_FILTER_TYPE) == 2);
}

SystemRollout::SystemRollout(MaxSettings* settings, VelmixRendParamDlg* dialog)
    : TableRollout(settings, 6, systemRows()), m_dialog(dialog) {}

void SystemRollout::create() {
    TableRollout::create();
    CheckDlgButton(window(), 3451, !m_dialog || m_dialog->tooltipsEnabled() ? BST_CHECKED : BST_UNCHECKED);
    setTooltip("Enables the render settings tooltips (such as this one).", 3451);
}

void SystemRollout::onCommand(int controlId) {
    if (controlId == 3451 && m_dialog) {
        m_dialog->setTooltipsEnabled(IsDlgButtonChecked(window(), 3451) == BST_CHECKED);
    }
}

FramebufferRollout::FramebufferRollout(MaxSettings* settings) : TableRollout(settings, 7, framebufferRows()) {}

void FramebufferRollout::updateEnabled() {
    using namespace RendererSetting;
    enableParam(Setting::IMAGE_PREFILTER_WIDTH, intSetting(Setting::IMAGE_PREFILTER_TYPE) != 0);
    const bool a = boolSetting(VFB_AUTOSAVE_ENABLE);
    for (int id : {int(VFB_AUTOSAVE_COUNT), int(VFB_AUTOSAVE_COUNT_END), int(VFB_AUTOSAVE_FILENAME), int(VFB_AUTOSAVE_INTERVAL)}) {
        enableParam(id, a);
    }
    enableButton(3286, a);
    enableParam(Setting::SYSTEM_VFB_HISTORY_AUTOSAVE, intSetting(VFB_TYPE) == 2);
}

DrRollout::DrRollout(MaxSettings* settings) : TableRollout(settings, 8, drRows()) {}

AboutRollout::AboutRollout(MaxSettings* settings) : TableRollout(settings, 9, aboutRows()) {}

void AboutRollout::create() {
    // The logo is loaded once per process, for every page after the first too.
    static HBITMAP logo = nullptr;
    if (!logo) {
        MaxEnvironment* environment = MaxEnvironment::get();
        logo = LoadBitmap(environment ? environment->moduleInstance() : nullptr, LOGO_BITMAP_ID);
    }
    HWND picture = CreateControlWindow(window(), WC_STATIC, u"", SS_BITMAP, 0, 0, LOGO_WIDTH, LOGO_HEIGHT, 10000);
    SendMessage(picture, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(logo));
    SetDlgItemText(window(), 3041, toHost(aboutVersionText()).c_str());
}

UhdCacheRollout::UhdCacheRollout(MaxSettings* settings) : TableRollout(settings, 10, uhdCacheRows()) {}

void UhdCacheRollout::updateEnabled() {
    const int m = intSetting(Setting::GI_HD_CACHE_PRECALC_MODE);
    const int s = intSetting(RendererSetting::HD_CACHE_SAVE_AS_INT);
    const bool file = m != 0 || s != 0;
    enableParam(Setting::GI_HD_CACHE_FILE, file);
    enableButton(3425, file);
    enableParam(RendererSetting::HD_CACHE_SAVE_AS_INT, m != 1);
}

VcmRollout::VcmRollout(MaxSettings* settings) : TableRollout(settings, 14, vcmRows()) {}

void VcmRollout::updateEnabled() {
    const int v = intSetting(Setting::GI_VCM_MODE);
    enableParam(Setting::GI_VCM_MIS, v == 3 || v == 4 || v == 5);
    const bool photons = v == 2 || v == 3 || v == 5;
    enableParam(Setting::GI_PPM_INITIAL_RADIUS, photons);
    enableParam(Setting::GI_PPM_ALPHA, photons);
    enableParam(Setting::GI_PHOTONS_EMITTED, photons);
}

Abstract::Rollout* createRollout(int index, MaxSettings* settings, TabManager* tabManager, VelmixRendParamDlg* dialog) {
    registerRolloutTemplates();
    switch (index) {
    case 0: return new MainRollout(settings);
    case 1: return new CameraRollout(settings);
    case 2: return new EnvironmentRollout(settings);
    case 3: return new PerformanceRolloutSticky(settings);
    case 4: return new PerformanceRollout(settings, tabManager);
    case 5: return new DevelRollout(settings, tabManager);
    case 6: return new SystemRollout(settings, dialog);
    case 7: return new FramebufferRollout(settings);
    case 8: return new DrRollout(settings);
    case 9: return new AboutRollout(settings);
    case 10: return new UhdCacheRollout(settings);
    case 11: return new TableRollout(settings, 11, icRows());
    case 12: return new TableRollout(settings, 12, photonMapRows());
    case 13: return new TableRollout(settings, 13, ppmRows());
    case 14: return new VcmRollout(settings);
    case 15: return new TableRollout(settings, 15, vplRows());
    case 16: return new TableRollout(settings, 16, progressiveVplRows());
    default: VELMIX_STOP();
    }
}

} // namespace Velmix
