/*
 * Implements the two headless host programs as functions over an argument list and two output
 * streams. fakehost checks its whole command line first, makes one host, then runs the options in
 * order, and the first failure ends the run. Its user-interface options go through a table of
 * handlers, one of which drives an interactive render from the host's idle hook. fakehostcmd reads
 * switches into one struct, prepares the host (plug-ins, scene, elements, size), then bakes one
 * node or renders a list of frames. Both rely on destruction order: dialog before host, host
 * before its temporary folder.
 */
#include "host/programs/FakeHostPrograms.h"

#include "base/common/Exception.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"
#include "base/io/FileSystem.h"
#include "base/io/TemporaryDirectory.h"
#include "base/system/Environment.h"
#include "base/system/Interruption.h"
#include "host/app/HostApplication.h"
#include "host/app/InteractiveRender.h"
#include "host/app/RenderDialog.h"
#include "host/app/RenderElements.h"
#include "host/app/RenderStop.h"
#include "host/app/RenderToTexture.h"
#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Object.h"
#include "host/programs/ExtendedViewSteps.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace Velmix::Host {

namespace {

// Printed to the output for --help and to the error stream behind an option error. Nothing ties
// this text to the code: an option added to UI_OPTIONS, takesValue or runHostOption needs its
// lines here as well.
const char* const FAKEHOST_USAGE =
    "Usage: fakehost [options]\n"
    "Runs the headless host; the options run in the order given and the first failure ends it.\n"
    "  --config-dir DIR   the host's plug-in configuration folder (default: the user's\n"
    "                     configuration folder + velmix-fakehost/plugcfg; without HOME a\n"
    "                     private temporary folder, removed at the end)\n"
    "  --net-render       run as a network render server\n"
    "  --load PLUGIN      load a plug-in library (.so)\n"
    "  --list             list every class: superclass, class id, name, module\n"
    "  --renderer NAME    make a renderer of that class the current one\n"
    "  --open SCENE       open a scene file\n"
    "  --call \"EXPR\"      call a published function, e.g. --call \"fakehost.nodeCount()\", or list an\n"
    "                     interface's functions: --call \"showInterface VelmixFp\"\n"
    "  --save SCENE       save the scene\n"
    "  --edit-material NODE   open the material of the node (or the material of that name)\n"
    "                     in the material editor\n"
    "  --edit-object NODE open the node's object (of a modifier stack: its top modifier) in the\n"
    "                     command panel\n"
    "  --browse CLASS     what the material/map browser gives (a new object of the class; none:\n"
    "                     the browser is cancelled)\n"
    "  --ui \"COMMANDS\"    act on the open panel as a user (\"page Maps; spinner 5186 0.5; click\n"
    "                     5424; drag 361 362 swap; ...\", see host/ui/UiScript.h)\n"
    "  --draw-panel PNG   draw the open panel (render settings, material editor, else command\n"
    "                     panel)\n"
    "  --render-settings TAB  open the current renderer's render settings on the tab of that\n"
    "                     name or index (e.g. Scene, Performance, System)\n"
    "  --close-render-settings ok|cancel  close the render settings with OK or Cancel\n"
    "  --file-choice PATH what file and folder dialogs answer from now on (\"\": cancelled)\n"
    "  --sample-size N    edge length of the material editor's sample images (default 88)\n"
    "  --sample-background on|off  whether the active sample slot shows its background\n"
    "  --mtl-preview IMAGE  render the sample slot of the material open in the material editor\n"
    "                     (--edit-material first) with the material-editor renderer, into IMAGE\n"
    "  --view-camera NODE look through the camera node in the active viewport\n"
    "  --view-size WxH    the active viewport's size (default 640x480)\n"
    "  --draw-viewport PNG  draw the scene as the active viewport shows it\n"
    "  --create \"CLASS: point X Y; move X Y; ...\"  create an object by mouse in the viewport\n"
    "  --pick \"X Y\"       click of the current pick mode at a viewport point\n"
    "  --select \"X Y\"     selects what a click at a viewport point hits\n"
    "  --interactive \"STEPS\"  runs an interactive session of the current renderer while the\n"
    "                     steps act on the scene: wait (until a run after the last edit has\n"
    "                     finished), move NODE X Y Z, color NODE R G B (the diffuse colour of\n"
    "                     its standard material), view CAMERA (the active viewport becomes a\n"
    "                     free view where the camera node stands), area region|blowup TOP LEFT\n"
    "                     BOTTOM RIGHT (fractions of the view), area view (the area to render),\n"
    "                     delete NODE, image FILE (the session's image), counts (what\n"
    "                     the last run's update translated), stop; the numbers are finite, and\n"
    "                     every step is checked before the session starts\n"
    "  --interactive-file FILE  the same with the steps read from the file (one or more a line;\n"
    "                     for long sessions, whose steps would not fit into one argument)\n"
    "  --extended-view NAME  show the extended view of that name (a plug-in's view window, such\n"
    "                     as \"Velmix Interactive\") in the active viewport at its size; off: the\n"
    "                     scene again\n"
    "  --view-ui \"STEPS\"  act on the extended view as a user: click X Y, rightclick X Y, key K,\n"
    "                     resize W H, wait (until a run of the session a click started has\n"
    "                     finished), texts, draw FILE.png, close; a session still running at\n"
    "                     the end is stopped\n"
    "  --help             this text\n";

// The counterpart for parseCmdSwitches, which prints it for help, for an unknown switch and for a
// missing scene. A bad frame list or a negative size gets its one-line reason without this text.
const char* const FAKEHOSTCMD_USAGE =
    "Usage: fakehostcmd SCENE [switches]\n"
    "Renders frames of a scene file through its renderer, as a network render server.\n"
    "  -o:FILE            output image (several frames: the frame number before the extension)\n"
    "  -frames:LIST       frames to render: 3, 1-4 or 1,3,5-7 (default: the scene's frame)\n"
    "  -camera:NAME       render through the camera node NAME (also -camera: NAME)\n"
    "  -w:WIDTH -h:HEIGHT output size (default: the scene's)\n"
    "  -continueOnError   render the remaining frames after a failed one\n"
    "  -gammaCorrection:0|1  the host's display gamma correction\n"
    "  -rfw:0|1           whether a rendered-frame window is wanted\n"
    "  -v:LEVEL           0 quiet, 1 one line per frame and the host's log (default)\n"
    "  -plugin:FILE       load a plug-in library (repeatable; default: the renderer plug-ins\n"
    "                     beside the program, or VELMIX_HOST_PLUGINS, a ':' list)\n"
    "  -config:DIR        the host's plug-in configuration folder (default: as fakehost's)\n"
    "  -element:CLASS[=NAME]  add a render element of that class to the scene's (repeatable)\n"
    "  -sf                accepted for the node server's command line; no effect\n"
    "  -bake:NODE         bake the node's textures (Render To Texture) instead of rendering frames:\n"
    "                     its bake elements at the -w: x -h: size (default 256 x 256)\n"
    "  -bakeElement:CLASS[=FILE]  add a bake element of the class writing FILE (repeatable;\n"
    "                     default NODE_CLASS.png; a bare name goes into the bake output folder)\n"
    "  -bakeOutput:DIR    the bake output folder (kept in the configuration folder's BakeTexture.ini)\n";

// Host text is UTF-16, while the streams and the std::string values here hold UTF-8; messages that
// quote host text convert it here first.
std::string utf8(const MSTR& text) { return fromHost(text).toUtf8(); }

/// "CLASS" or "CLASS=NAME": a new render element of the class in the render settings; false,
/// with the reason, for a class that is no render element's.
bool addRenderElement(HostApplication& host, const std::string& spec, std::FILE* err) {
    // Without '=' the position is npos and substr(0, npos) is the whole text, so "Alpha" and
    // "Alpha=Matte" both look up the class "Alpha". The name after '=' is set only in the second
    // case.
    const std::size_t equals = spec.find('=');
    const MSTR className = toHost(String::fromUtf8(spec.substr(0, equals)));
    ClassDirectory& directory = GetClassDirectory();
    // A linear search in directory order: the first render element class of that name is taken.
    // The superclass is compared as well, so a material or object class that shares the name is
    // passed over.
    for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* desc = directory.Get(i).desc;
        if (desc->SuperClassID() != RENDER_ELEMENT_CLASS_ID || className != desc->ClassName()) {
            continue;
        }
        // The new object is taken as an Animatable first and then narrowed to the element type,
        // the same route setBrowserChoice takes. The superclass test above is what justifies the
        // unchecked narrowing.
        auto* element = static_cast<IRenderElement*>(static_cast<Animatable*>(desc->Create(0)));
        if (equals != std::string::npos) {
            element->SetElementName(toHost(String::fromUtf8(spec.substr(equals + 1))).c_str());
        }
        // The element is handed to the host's manager and is not deleted here. It must already
        // have its name, since nothing after this line touches it.
        host.GetRenderElementMgr(0)->AddRenderElement(element);
        return true;
    }
    std::fprintf(err, "fakehostcmd: no render element class named %s\n", utf8(className).c_str());
    return false;
}

/// The user's configuration folder + velmix-fakehost/plugcfg; empty without XDG_CONFIG_HOME and
/// HOME.
Optional<FilePath> userConfigDirectory() {
    // XDG_CONFIG_HOME wins when both variables are set. With only HOME=/home/u the result is
    // /home/u/.config/velmix-fakehost/plugcfg. The folder is merely named here; makeHost creates
    // it.
    Optional<String> xdg = WinApi::getEnvironmentVariable("XDG_CONFIG_HOME");
    Optional<String> home = WinApi::getEnvironmentVariable("HOME");
    if (!xdg && !home) {
        return std::nullopt;
    }
    // When xdg is empty, home must hold a value, because the return above has taken the case where
    // neither does; that makes the dereference valid.
    return FilePath(xdg ? *xdg : *home + "/.config") / "velmix-fakehost" / "plugcfg";
}

/// The configuration folder of a run: the one given, else the user's, else a private temporary
/// folder that the run owns (temporary) and that goes with it. Throws Exception when that folder
/// cannot be made.
FilePath runConfigDirectory(const Optional<FilePath>& given, std::optional<TemporaryDirectory>& temporary) {
    // A given folder leaves temporary empty, so nothing is removed when the run ends.
    if (given) {
        return *given;
    }
    // The caller owns the optional and must keep it alive longer than the host, which uses the
    // folder inside it.
    temporary.emplace("velmix-fakehost-");
    return temporary->path() / "plugcfg";
}

// The host's log goes to output; fakehostcmd passes null here for -v:0 and its error stream
// otherwise. The folder is prepared before the host is constructed, because the host receives its
// path in the options.
std::unique_ptr<HostApplication> makeHost(const FilePath& configDirectory, bool netRender, std::FILE* output) {
    std::error_code ignored;
    // The error_code overload keeps a folder that cannot be made from throwing, and the code is
    // not looked at, so the host is constructed either way.
    std::filesystem::create_directories(configDirectory.nativeUtf8(), ignored);
    HostApplication::Options options;
    options.configDirectory = configDirectory;
    options.netRender = netRender;
    options.quiet = true;
    options.output = output;
    return std::make_unique<HostApplication>(options);
}

/// The renderer plug-ins beside the program (../lib), when they are there.
std::vector<FilePath> defaultPlugins() {
    std::vector<FilePath> plugins;
    // Once the variable is set its list replaces the search beside the program completely.
    // "a.so::b.so" gives two entries, the empty piece between the colons being dropped. The files
    // are not looked for here, so a wrong path is reported when prepareCmdHost loads it.
    if (Optional<String> list = WinApi::getEnvironmentVariable("VELMIX_HOST_PLUGINS")) {
        for (const String& item : list->split(":")) {
            if (!item.isEmpty()) {
                plugins.emplace_back(item);
            }
        }
        return plugins;
    }
    std::error_code error;
    // The link to the running executable gives its real place whatever the working directory is.
    // If it cannot be read the list stays empty and the run goes on without default plug-ins.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return plugins;
    }
    for (const char* name : {"libVelmixMax_Release.so", "libVelmixMaxUtils_Release.so"}) {
        // Two parent steps leave the program's own folder: /opt/v/bin/fakehostcmd looks in
        // /opt/v/lib. A library that does not exist there is skipped without a message.
        const std::filesystem::path candidate = exe.parent_path().parent_path() / "lib" / name;
        if (std::filesystem::exists(candidate)) {
            plugins.emplace_back(String::fromUtf8(candidate.string()));
        }
    }
    return plugins;
}

// rfind with start position 0 can match only at the beginning, so it tests the prefix without
// searching the rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

/// The errors of the host's log from its line of that number on, joined into one line: what the
/// line that ends a frame or a bake names at every verbosity, the log itself shown or not.
std::string errorsLoggedSince(const HostApplication& host, std::size_t line) {
    // Callers note logLineCount() before the work and pass it here, so older errors are not blamed
    // on this frame or bake. An empty result means that no error was logged since, and
    // bakeTextures relies on that.
    std::string joined;
    for (const MSTR& entry : host.logLinesSince(line)) {
        const std::string text = utf8(entry);
        const std::size_t at = text.find(" [error]: ");
        if (at == std::string::npos) {
            continue;
        }
        // The marker " [error]: " is 10 characters long, so the reason starts right behind it and
        // whatever stands before the marker is dropped. A change to the marker must change this
        // number too.
        std::string reason = text.substr(at + 10);
        // Line breaks inside an entry become blanks, so that the caller's message stays on one
        // line.
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        // Two entries "no disk" and "no file" become "no disk; no file"; the separator is left out
        // before the first.
        joined += (joined.empty() ? "" : "; ") + reason;
    }
    return joined;
}

/// fakehostcmd's -bake: the node's bake elements and those given, baked at the size given (or
/// 256 x 256) through the render-to-texture driver.
int bakeTextures(HostApplication& host, const std::string& nodeName, const std::vector<std::string>& elements,
                 const std::string& folder, int width, int height, int verbosity, std::FILE* out, std::FILE* err) {
    // The node is looked up before anything is added or baked. The result is an exit code: 0
    // baked, 1 for a failure in the scene or the bake, 2 for a malformed -bakeElement.
    INode* node = host.GetINodeByName(toHost(String::fromUtf8(nodeName)).c_str());
    if (!node) {
        std::fprintf(err, "fakehostcmd: the scene has no node named %s\n", nodeName.c_str());
        return 1;
    }
    // These sizes are for the elements added below, and each side falls back on its own: -w:512
    // alone gives 512 x 256.
    const int w = width > 0 ? width : 256;
    const int h = height > 0 ? height : 256;
    for (const std::string& element : elements) {
        // The minimum turns "not found" into the length of the text, so an element without '=' is
        // wholly a class name. An index of 0 then covers both "=out.png" and an empty text,
        // neither of which names a class.
        const std::size_t equals = std::min(element.find('='), element.size());
        if (equals == 0) {
            std::fprintf(err, "fakehostcmd: -bakeElement:%s is not CLASS[=FILE]\n", element.c_str());
            return 2;
        }
        // "CLASS" and "CLASS=" both give an empty file name, which AddBakeElement receives as no
        // file given.
        const std::string file = equals < element.size() ? element.substr(equals + 1) : std::string();
        MSTR error;
        if (!AddBakeElement(node, toHost(String::fromUtf8(element.substr(0, equals))), w, h,
                            toHost(String::fromUtf8(file)), error)) {
            std::fprintf(err, "fakehostcmd: -bakeElement:%s: %s\n", element.c_str(), utf8(error).c_str());
            return 1;
        }
    }
    // Here a side that was not given stays 0 instead of 256, so the driver can tell a requested
    // size from a missing one. With -w:512 alone the options say 512 x 0, although the added
    // elements were made at 512 x 256.
    BakeOptions options;
    options.width = width > 0 ? width : 0;
    options.height = height > 0 ? height : 0;
    options.outputFolder = toHost(String::fromUtf8(folder));
    MSTR error;
    // Taken after the elements were added and directly before the bake, so the errors collected
    // below are the bake's own.
    const std::size_t logged = host.logLineCount();
    const bool baked = BakeNode(node, options, error);
    // Queued host messages are worked off before the result is judged, on failure as well as on
    // success, so errors they log still count for the report below.
    host.ProcessEvents();
    if (!baked) {
        std::fprintf(err, "fakehostcmd: %s\n", utf8(error).c_str());
        return 1;
    }
    // Elements the renderer could not bake or save were left out: the last line says which.
    if (const std::string lost = errorsLoggedSince(host, logged); !lost.empty()) {
        // A partial bake is printed even at -v:0 and still ends with code 0; just the plain
        // success line depends on the verbosity.
        std::fprintf(out, "Baked %s without some of its elements: %s\n", nodeName.c_str(), lost.c_str());
    } else if (verbosity >= 1) {
        std::fprintf(out, "Baked %s\n", nodeName.c_str());
    }
    return 0;
}

} // namespace

// Turns "1,3,5-7" into 1, 3, 5, 6, 7, in the order written and with duplicates kept. An empty
// result means that the text is no frame list, whichever part of it was wrong; the caller reports
// it as a whole.
std::vector<int> parseFrameList(const std::string& text) {
    std::vector<int> frames;
    std::size_t at = 0;
    // The test is <= so that an empty piece at the end is still seen: "1," gives "1" and then an
    // empty item, which refuses the list. An empty text is refused the same way in the first
    // round.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        // The search starts at index 1 so that a leading minus is a sign and not a range: "-5" is
        // one frame, and "-5--2" splits at the second minus into -5 and -2.
        const std::size_t dash = item.find('-', 1);
        char* end = nullptr;
        const long first = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || end == item.c_str()) {
            return {};
        }
        long last = first;
        if (dash != std::string::npos) {
            const std::string tail = item.substr(dash + 1);
            last = std::strtol(tail.c_str(), &end, 10);
            if (tail.empty() || *end != 0 || end == tail.c_str()) {
                return {};
            }
        } else if (*end != 0) {
            return {};
        }
        // Checked before the loop below allocates anything. A descending range such as 7-5 is
        // refused, frame numbers stay within 100000 either side of zero, and the running total is
        // bounded too, so that many wide ranges cannot add up to an enormous list. The first two
        // tests also keep the subtraction from being negative.
        if (last < first || first < -100000 || last > 100000 || frames.size() + std::size_t(last - first) > 100000) {
            return {};
        }
        for (long f = first; f <= last; ++f) {
            frames.push_back(int(f));
        }
        at = comma + 1;
    }
    return frames;
}

// With several frames, "out/a.png" and frame 7 give "out/a0007.png". A single frame keeps the name
// as given, and an empty name stays empty, which means that no output is written under a number
// alone.
std::string frameOutputName(const std::string& output, int frame, bool severalFrames) {
    if (!severalFrames || output.empty()) {
        return output;
    }
    char digits[16];
    // Four digits are a minimum: frame 12345 keeps its five, and frame -5 becomes "-005", the sign
    // counting towards the width.
    std::snprintf(digits, sizeof(digits), "%04d", frame);
    const std::size_t slash = output.find_last_of('/');
    const std::size_t dot = output.find_last_of('.');
    // A dot before the last slash belongs to a folder: "v1.2/frame" has no extension, so the
    // number goes to the end, "v1.2/frame0007", and the folder name stays untouched.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return output + digits;
    }
    return output.substr(0, dot) + digits + output.substr(dot);
}

// Splits at ';', trims each piece, breaks it into words and checks it by its first word. It stops
// at the first bad step with false and the reason in error; steps then holds those before it, so a
// caller must not run the list after a false result.
bool parseInteractiveSteps(const std::string& value, std::vector<InteractiveStep>& steps, std::string& error) {
    steps.clear();
    const char* const blanks = " \t\r\n";
    std::size_t at = 0;
    // Blank pieces are skipped, so "wait; ;stop;" gives two steps. The end index is at most the
    // text's length and at moves one past it, which ends the loop after the last piece.
    while (at <= value.size()) {
        const std::size_t end = std::min(value.find(';', at), value.size());
        const std::string piece = value.substr(at, end - at);
        at = end + 1;
        const std::size_t first = piece.find_first_not_of(blanks);
        if (first == std::string::npos) {
            continue;
        }
        InteractiveStep step;
        // The trimmed text is kept with the step because the driver quotes it in its messages and
        // the image step cuts its file name from it.
        step.text = piece.substr(first, piece.find_last_not_of(blanks) - first + 1);
        std::vector<std::string> words;
        // Words are separated by any run of blanks, without quoting. A node name with a blank in
        // it therefore makes two words and fails the word counts below.
        for (std::size_t w = 0; w < step.text.size();) {
            const std::size_t wordEnd = std::min(step.text.find_first_of(blanks, w), step.text.size());
            words.push_back(step.text.substr(w, wordEnd - w));
            w = std::min(step.text.find_first_not_of(blanks, wordEnd), step.text.size());
        }
        // Returns false so that a caller can set the reason and leave in one statement.
        auto refuse = [&](const std::string& why) {
            error = step.text + ": " + why;
            return false;
        };
        // The words from index 2 on as the step's numbers.
        auto numbers = [&](std::size_t count) {
            // There is no bounds check on words: a caller must have compared the word count first,
            // as both callers below do. Index 0 is the step's kind and index 1 the name or area
            // kind.
            for (std::size_t i = 0; i < count; ++i) {
                const std::string& word = words[2 + i];
                char* last = nullptr;
                // The whole word must be consumed, so "1.5x" is refused, and strtof's "inf" and
                // "nan" are refused by the finite test, as is a number too large for a float.
                const float number = std::strtof(word.c_str(), &last);
                if (last == word.c_str() || *last != 0 || !std::isfinite(number)) {
                    return refuse(word + " is not a finite number");
                }
                step.values[i] = number;
            }
            return true;
        };
        const std::string& kind = words[0];
        if (kind == "move" || kind == "color") {
            step.kind = kind == "move" ? InteractiveStep::MOVE : InteractiveStep::COLOR;
            // Five words are the kind, the node and three numbers: "move Box01 10 0 5" stores the
            // name Box01 and the values 10, 0, 5.
            if (words.size() != 5) {
                return refuse(kind == "move" ? "the step is move NODE X Y Z" : "the step is color NODE R G B");
            }
            if (!numbers(3)) {
                return false;
            }
        } else if (kind == "view" || kind == "delete") {
            step.kind = kind == "view" ? InteractiveStep::VIEW : InteractiveStep::DELETE;
            if (words.size() != 2) {
                return refuse("the step is " + kind + (kind == "view" ? " CAMERA" : " NODE"));
            }
        } else if (kind == "area") {
            step.kind = InteractiveStep::AREA;
            // A rectangle has six words, as in "area region 0.25 0.25 0.75 0.75". The size is
            // compared before words[1] is read, which a bare "area" does not have.
            const bool rectangle = words.size() == 6 && (words[1] == "region" || words[1] == "blowup");
            if (!rectangle && !(words.size() == 2 && words[1] == "view")) {
                return refuse("the area is region or blowup with TOP LEFT BOTTOM RIGHT, or view");
            }
            if (rectangle && !numbers(4)) {
                return false;
            }
        } else if (kind == "image") {
            step.kind = InteractiveStep::IMAGE;
            // Two words are a minimum here and not an exact count, since a file name may contain
            // blanks: "image my view.png" names "my view.png".
            if (words.size() < 2) {
                return refuse("the step is image FILE");
            }
            // The file is the rest of the step, blanks inside it included.
            step.name = step.text.substr(step.text.find_first_not_of(blanks, kind.size()));
        } else if ((kind == "wait" || kind == "counts" || kind == "stop") && words.size() == 1) {
            // These kinds count as known only when they stand alone; "wait 5" falls to the branch
            // below and is refused.
            step.kind = kind == "wait" ? InteractiveStep::WAIT : kind == "counts" ? InteractiveStep::COUNTS
                                                                                  : InteractiveStep::STOP;
        } else {
            return refuse("unknown step (wait, move, color, view, area, delete, image, counts, stop)");
        }
        // The image step has set its full file name already, and words[1] would cut that at the
        // first blank. For an area step the name is region, blowup or view, which setArea reads.
        if (step.kind != InteractiveStep::IMAGE && words.size() > 1) {
            step.name = words[1];
        }
        steps.push_back(std::move(step));
    }
    error.clear();
    return true;
}

namespace {

bool isUiOption(const std::string& a);

/// The steps of --interactive, run from the host's event processing while the session renders.
class InteractiveDriver {
public:
    // Holds references to the host and the session status, so it must not outlive either.
    // runInteractive keeps it on its stack for the length of the session.
    InteractiveDriver(HostApplication& host, IInteractiveRenderStatus& status, std::vector<InteractiveStep> steps,
                      std::FILE* out, std::FILE* err)
        : m_host(host), m_status(status), m_steps(std::move(steps)), m_out(out), m_err(err) {}

    /// Runs the steps that are due; stops the session at the end or on a failure, and so a
    /// session that starts after the end (a restart requested before it).
    void poll() {
        // After the steps have ended, the hook may still be called. A session found active then is
        // a restarted one, and it is stopped again instead of running on without steps.
        if (m_done) {
            if (m_status.IsActive()) {
                finish();
            }
            return;
        }
        // Steps that need no waiting run one after the other within a single call. A wait that is
        // not over returns false and leaves m_next where it is, so the next call asks the same
        // step again.
        while (!m_done && m_next < m_steps.size()) {
            if (!runStep(m_steps[m_next])) {
                return;
            }
            ++m_next;
        }
        // An empty list gets here on the first call, so such a session is stopped as soon as it is
        // polled.
        if (!m_done && m_next >= m_steps.size()) {
            finish();
        }
    }
    bool failed() const { return m_failed; }
    // False as well when the session ended on its own before the last step had run, because m_next
    // then still points into the list.
    bool done() const { return m_next >= m_steps.size() && !m_failed; }

private:
    /// What a wait counts from: the sessions and runs before an edit.
    void markEdit() {
        // Must run before the edit itself. If the edit started a run at once and the counts were
        // taken afterwards, that run would count as old and the next wait would not accept it.
        m_sessionsAtEdit = m_status.SessionsStarted();
        m_runsAtEdit = m_status.RunsStarted();
    }
    // Can be called more than once, as poll does for a restarted session. The renderer is looked
    // up at this moment rather than remembered, and a null result is tolerated.
    void finish() {
        m_done = true;
        if (Renderer* renderer = m_host.GetCurrentRenderer(false)) {
            renderer->StopRendering();
        }
    }
    // Returns false so that runStep hands it straight to poll, which then leaves m_next on the
    // failed step. Since m_done is set too, later polls do not try that step again.
    bool fail(const InteractiveStep& step, const std::string& why) {
        std::fprintf(m_err, "fakehost: --interactive %s: %s\n", step.text.c_str(), why.c_str());
        m_failed = true;
        finish();
        return false;
    }
    // The lookup is repeated for each step because an earlier delete step may have removed the
    // node; a stored pointer would dangle.
    INode* node(const std::string& name) { return m_host.GetINodeByName(toHost(String::fromUtf8(name)).c_str()); }

    /// One step; false while it is not done yet (a wait) or when it failed.
    bool runStep(const InteractiveStep& step) {
        switch (step.kind) {
        case InteractiveStep::WAIT:
            return waitForRun(step);
        case InteractiveStep::MOVE:
            return moveNode(step);
        case InteractiveStep::COLOR:
            return colourNode(step);
        case InteractiveStep::VIEW:
            return viewFrom(step);
        case InteractiveStep::AREA:
            return setArea(step);
        case InteractiveStep::DELETE:
            return deleteNode(step);
        case InteractiveStep::IMAGE:
            return writeImage(step);
        case InteractiveStep::COUNTS:
            std::fprintf(m_out, "Run %d: translated %d, moved %d, materials swapped %d, removed %d\n",
                         m_status.RunsStarted(), m_status.TranslatedNodes(), m_status.MovedInstances(),
                         m_status.MaterialSwaps(), m_status.RemovedNodes());
            return true;
        case InteractiveStep::STOP:
            // Skips the remaining steps: poll still adds one after a true result, so with 5 steps
            // m_next goes to 4 and then to 5. That equals the number of steps, and done() reports
            // the list as completed.
            m_next = m_steps.size() - 1;
            finish();
            return true;
        }
        return fail(step, "unknown step");
    }

    /// A wait: done once a run started after the last edit has finished (the first run of a
    /// session that restarted since renders the edited scene too).
    bool waitForRun(const InteractiveStep& step) {
        // A zero start time stands for "not waiting yet". The first poll of a wait sets it and
        // later polls keep it, so the limit below counts from the beginning of the wait and not
        // from the latest poll.
        if (m_waitStart.time_since_epoch().count() == 0) {
            m_waitStart = std::chrono::steady_clock::now();
        }
        // With 1 session and 3 runs noted at the edit, the wait needs a 4th run or a 2nd session.
        // Before any edit both marks are 0, so the first run of the first session is enough.
        const bool newSession = m_status.SessionsStarted() > m_sessionsAtEdit;
        // A new run having started is not sufficient: the session must also be idle again,
        // otherwise an image step after the wait would find an unfinished picture. A second wait
        // without an edit in between passes as soon as the session is idle.
        if ((newSession || m_status.RunsStarted() > m_runsAtEdit) && m_status.IsWaiting()) {
            // Reset so that the next wait step gets its own full time limit.
            m_waitStart = {};
            return true;
        }
        // Keeps a session that does not become idle from holding the program forever; after five
        // minutes the wait fails and the session is stopped.
        if (std::chrono::steady_clock::now() - m_waitStart > std::chrono::minutes(5)) {
            return fail(step, "the session did not finish a run");
        }
        return false;
    }

    /// Moves the named node to the step's position.
    bool moveNode(const InteractiveStep& step) {
        const char* name = step.name.c_str();
        const std::array<float, 4>& v = step.values;
        INode* n = node(step.name);
        if (!n) {
            return fail(step, "no node of that name");
        }
        // Starts from the node's present matrix and replaces just the translation, so rotation and
        // scale survive the move.
        Matrix3 tm = n->GetNodeTM(m_host.GetTime());
        tm.SetTrans(Point3(v[0], v[1], v[2]));
        markEdit();
        n->SetNodeTM(m_host.GetTime(), tm);
        std::fprintf(m_out, "Moved %s\n", name);
        return true;
    }

    /// Sets the diffuse colour of the named node's standard material.
    bool colourNode(const InteractiveStep& step) {
        const char* name = step.name.c_str();
        const std::array<float, 4>& v = step.values;
        INode* n = node(step.name);
        // Covers three cases with one message: no such node, a node without a material, and a
        // material of another class, for which the dynamic_cast gives null.
        auto* material = n ? dynamic_cast<StdMat2*>(n->GetMtl()) : nullptr;
        if (!material) {
            return fail(step, "no node of that name with a standard material");
        }
        markEdit();
        material->SetDiffuseAt(Color(v[0], v[1], v[2]), m_host.GetTime());
        std::fprintf(m_out, "Coloured %s\n", name);
        return true;
    }

    /// The active viewport becomes a free view where the named camera stands.
    bool viewFrom(const InteractiveStep& step) {
        const char* name = step.name.c_str();
        INode* n = node(step.name);
        const TimeValue t = m_host.GetTime();
        // The object is evaluated at the current time, and its superclass decides whether the cast
        // to a camera is valid. A node that exists but holds something else is refused like a
        // missing one.
        Object* object = n ? n->EvalWorldState(t).obj : nullptr;
        auto* camera = object && object->SuperClassID() == CAMERA_CLASS_ID ? static_cast<CameraObject*>(object)
                                                                           : nullptr;
        if (!camera) {
            return fail(step, "no camera node of that name");
        }
        HostViewport& viewport = m_host.viewport();
        markEdit();
        // The camera link is cleared so that the viewport uses the values copied below. Moving the
        // camera node afterwards does not change this free view by itself.
        viewport.camera = nullptr;
        // A node's matrix leads from its own space to the world, while the viewport needs the way
        // from the world to the view, hence the inverse.
        viewport.affineTM = Inverse(n->GetNodeTM(t));
        viewport.perspective = !camera->IsOrtho();
        viewport.fov = camera->GetFOV(t);
        viewport.focalDist = camera->GetTDist(t);
        // The fields were written directly into the viewport, so the redraw is what announces the
        // change.
        m_host.RedrawViews(t);
        std::fprintf(m_out, "Viewing from %s\n", name);
        return true;
    }

    /// The area to render: region, blowup or the whole view.
    bool setArea(const InteractiveStep& step) {
        const char* name = step.name.c_str();
        const std::array<float, 4>& v = step.values;
        // The host's area-to-render modes: 2 region, 4 blow-up, 0 the whole view.
        HostViewport& viewport = m_host.viewport();
        // Noted before the rectangle, the mode and the redraw, any of which belongs to this edit.
        markEdit();
        if (step.name == "region") {
            // The four values go over in the order typed: top, left, bottom, right. The area
            // "view" leaves both stored rectangles alone and changes the mode below to 0.
            std::copy(v.begin(), v.end(), viewport.regionRect);
        } else if (step.name == "blowup") {
            std::copy(v.begin(), v.end(), viewport.blowupRect);
        }
        m_host.SetRenderType(step.name == "region" ? 2 : step.name == "blowup" ? 4 : 0);
        m_host.RedrawViews(m_host.GetTime());
        std::fprintf(m_out, "Area %s\n", name);
        return true;
    }

    /// Deletes the named node.
    bool deleteNode(const InteractiveStep& step) {
        const char* name = step.name.c_str();
        INode* n = node(step.name);
        if (!n) {
            return fail(step, "no node of that name");
        }
        // Reached only for a node that exists, so a failed delete leaves the marks of the previous
        // edit in place.
        markEdit();
        m_host.DeleteNode(n);
        std::fprintf(m_out, "Deleted %s\n", name);
        return true;
    }

    /// Writes the session's image.
    bool writeImage(const InteractiveStep& step) {
        const char* name = step.name.c_str();
        Bitmap* bitmap = m_status.SessionBitmap();
        if (!bitmap) {
            return fail(step, "the session has no image");
        }
        BitmapInfo info;
        // The name carries the whole destination, as the path was typed, and must be set before
        // Write is given the info.
        info.SetName(toHost(String::fromUtf8(step.name)));
        if (!bitmap->Write(&info)) {
            return fail(step, "cannot write the image: " + utf8(bitmap->LastError()));
        }
        std::fprintf(m_out, "Image %s\n", name);
        return true;
    }

    HostApplication& m_host;
    IInteractiveRenderStatus& m_status;
    std::vector<InteractiveStep> m_steps;
    std::FILE* m_out;
    std::FILE* m_err;
    // Index of the step to run next. It is advanced by poll alone, except that a stop step moves
    // it to the last entry.
    std::size_t m_next = 0;
    // The two marks a wait compares with, written together by markEdit.
    int m_sessionsAtEdit = 0;
    int m_runsAtEdit = 0;
    // Set by finish for success and failure alike; m_failed tells the two apart.
    bool m_done = false;
    bool m_failed = false;
    // Start of the wait in progress; the zero value means that none is.
    std::chrono::steady_clock::time_point m_waitStart{};
};

// Checks the steps and the renderer, installs the driver as the host's idle hook and starts the
// session. True requires a clean start, no failed step and the whole list done.
bool runInteractive(HostApplication& host, const std::string& value, std::FILE* out, std::FILE* err) {
    // Every step is checked before the session starts: a bad one renders nothing.
    std::vector<InteractiveStep> steps;
    std::string error;
    if (!parseInteractiveSteps(value, steps, error)) {
        std::fprintf(err, "fakehost: --interactive %s\n", error.c_str());
        return false;
    }
    Renderer* renderer = host.GetCurrentRenderer(true);
    // The renderer offers interactive rendering through an interface looked up by its id; a null
    // answer is the ordinary case of a renderer without it and is reported as such.
    auto* status = renderer ? static_cast<IInteractiveRenderStatus*>(renderer->GetInterface(IInteractiveRenderStatus::ID))
                            : nullptr;
    if (!status) {
        std::fprintf(err, "fakehost: --interactive: the current renderer has no interactive rendering\n");
        return false;
    }
    // A run without a pass limit never finishes: a wait for one would never end.
    if (status->RunPassLimit() <= 0) {
        // Only a wait step makes this an error. A list like "move Box01 0 0 5; stop" can run
        // without a pass limit, since nothing in it depends on a finished run.
        for (const InteractiveStep& step : steps) {
            if (step.kind == InteractiveStep::WAIT) {
                std::fprintf(err,
                             "fakehost: --interactive %s: the runs have no pass limit (interactive.passLimit is 0), "
                             "so no run finishes: set interactive.passLimit before waiting\n",
                             step.text.c_str());
                return false;
            }
        }
    }
    InteractiveDriver driver(host, *status, std::move(steps), out, err);
    // Installed before Start, because the driver does its work and ends the session from this
    // hook. Without it no step would run and nothing here would stop the session.
    host.setIdleHook([&driver] { driver.poll(); });
    const int result = status->Start(false);
    // A session can end to start again (the user resized its window): the restart is queued to
    // the host and runs from its messages, and the steps go on in it (one queued as the steps
    // ended starts a session that the driver stops at once).
    while (result == 0 && QueuedHostMessages() > 0) {
        // The hook is still installed here, so a restarted session is polled by the same driver
        // and continues at the step it had reached. A session that failed skips this loop.
        host.ProcessEvents();
    }
    // The hook holds a reference to the local driver, so it must be removed before this function
    // returns by any of the paths below.
    host.setIdleHook(nullptr);
    if (result != 0) {
        std::fprintf(err, "fakehost: --interactive: the session failed (code %d)\n", result);
        return false;
    }
    if (driver.failed()) {
        return false;
    }
    std::fprintf(out, "Interactive session ended after %d runs\n", status->RunsStarted());
    // False without a further message when the session ended before the steps did; the line above
    // has then still been printed.
    return driver.done();
}

// Accepts the displayed class name or the internal one, which a class may lack. The first match in
// directory order wins, so two classes that share a name are not told apart.
ClassDesc* classByName(const MSTR& name) {
    ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* desc = directory.Get(i).desc;
        const MCHAR* internal = desc->InternalName();
        if (name == desc->ClassName() || (internal && name == internal)) {
            return desc;
        }
    }
    return nullptr;
}

/// "X Y" as a screen point.
bool parsePoint(const std::string& text, IPoint2& p) {
    int x = 0, y = 0;
    char extra = 0;
    // Exactly two conversions must succeed. The trailing %c catches leftovers: "10 20 x" and "10
    // 20.5" convert three and are refused, while blanks at the end are fine. On failure p is left
    // unchanged.
    if (std::sscanf(text.c_str(), " %d %d %c", &x, &y, &extra) != 2) {
        return false;
    }
    p = IPoint2(x, y);
    return true;
}

/// The render setup window of the run (open while --render-settings shows it).
std::unique_ptr<HostRenderSetup>& renderSetup() {
    // A function-local static lives until the process ends, longer than the host the window works
    // on. That is why runFakeHost closes and resets it explicitly.
    static std::unique_ptr<HostRenderSetup> setup;
    return setup;
}

/// The rollup window the UI commands act on: the render settings' page while they are open, else
/// the material editor's when it edits something.
IRollupWindow& openPanel(HostApplication& host) {
    // The three conditions are tested in this order because each one makes the next call valid.
    // Open render settings hide a material being edited as well; if no page is shown, the material
    // editor or the command panel answers.
    if (renderSetup() && renderSetup()->isOpen() && renderSetup()->currentRollup()) {
        return *renderSetup()->currentRollup();
    }
    HostMtlEditor& editor = host.materialEditor();
    if (editor.Edited()) {
        return editor.Rollup();
    }
    return host.commandPanel();
}

// Declared ahead because the handlers it dispatches to, and their table, stand further down.
bool runUiStep(HostApplication& host, const std::string& option, const std::string& value, std::FILE* out,
               std::FILE* err);

/// One user-interface option; a failure inside (a font that cannot be loaded) is reported, not thrown.
bool runUiOption(HostApplication& host, const std::string& option, const std::string& value, std::FILE* out,
                 std::FILE* err) {
    // The steps reach into plug-in and drawing code that may throw. Turning the exception into
    // false ends the run like any other failed option, with the option and its value named in the
    // message.
    try {
        return runUiStep(host, option, value, out, err);
    } catch (const std::exception& e) {
        std::fprintf(err, "fakehost: %s %s: %s\n", option.c_str(), value.c_str(), e.what());
        return false;
    }
}

/// A user-interface option as its handler sees it.
struct UiStep {
    // References to the caller's option and value, valid for one handler call. A handler that
    // stores something for later, like setFileChoice, has to copy it.
    HostApplication& host;
    const std::string& option;
    const std::string& value;
    /// The value as host text.
    MSTR text;
    std::FILE* out;
    std::FILE* err;

    /// Reports why the option failed; false.
    bool fail(const std::string& why) const {
        // Names the option and the value as typed, so handlers pass just the reason.
        std::fprintf(err, "fakehost: %s %s: %s\n", option.c_str(), value.c_str(), why.c_str());
        return false;
    }
};

/// Opens the material of the named node in the material editor.
bool editMaterial(const UiStep& s) {
    // Stays null both for an unknown node and for a node without a material, and one message
    // serves the two.
    MtlBase* material = nullptr;
    if (INode* node = s.host.GetINodeByName(s.text.c_str())) {
        material = node->GetMtl();
    }
    if (!material) {
        return s.fail("no node with a material of that name");
    }
    if (!s.host.materialEditor().Open(material)) {
        return s.fail("the material has no editor panel");
    }
    std::fprintf(s.out, "Editing %s: %d rollouts\n", utf8(material->GetName()).c_str(),
                 s.host.materialEditor().Rollup().GetNumPanels());
    return true;
}

/// Shows the named node's object (a modifier stack: its top modifier) in the command panel.
bool editObject(const UiStep& s) {
    INode* node = s.host.GetINodeByName(s.text.c_str());
    if (!node || !node->GetObjectRef()) {
        return s.fail("no node with an object of that name");
    }
    // Closed so that openPanel reaches the command panel; while the editor holds a material, later
    // --ui and --draw-panel options would act on that instead. It happens after the lookup, so a
    // wrong name leaves the editor as it was.
    s.host.materialEditor().Close();
    // A modifier stack shows its top modifier, as the host's modify panel does.
    Object* object = node->GetObjectRef();
    if (object->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
        auto* derived = static_cast<IDerivedObject*>(object);
        // Index 0 is the top of the stack. A stack with no modifier falls through and is shown as
        // an object itself.
        if (derived->NumModifiers() > 0 && derived->GetModifier(0)) {
            s.host.editInCommandPanel(derived->GetModifier(0));
            std::fprintf(s.out, "Command panel: %d rollouts\n", s.host.commandPanel().GetNumPanels());
            return true;
        }
    }
    s.host.editInCommandPanel(object);
    std::fprintf(s.out, "Command panel: %d rollouts\n", s.host.commandPanel().GetNumPanels());
    return true;
}

/// What the class browser answers from now on: a new object of the named class, or nothing.
bool setBrowserChoice(const UiStep& s) {
    // An empty value is legal and means cancel, so it is kept apart from a name that matches no
    // class.
    ClassDesc* desc = s.value.empty() ? nullptr : classByName(s.text);
    if (!s.value.empty() && !desc) {
        return s.fail("no class of that name");
    }
    // The class is remembered, not an object: each time the browser is asked, a new object is
    // created. An object that is no reference target answers as null. For the empty value an empty
    // function is stored.
    SetBrowserChoice(desc ? std::function<ReferenceTarget*(DWORD)>([desc](DWORD) {
        auto* made = static_cast<Animatable*>(desc->Create(0));
        return made && made->IsRefTarget() ? static_cast<ReferenceTarget*>(made) : nullptr;
    })
                          : std::function<ReferenceTarget*(DWORD)>());
    return true;
}

/// Runs the user's steps on the open panel.
bool runUiScript(const UiStep& s) {
    // The material editor is handed over whenever it edits something, even while the render
    // settings are the panel acted on. The panel is chosen once, before the first command of the
    // script runs.
    UiScript script(openPanel(s.host), s.host.materialEditor().Edited() ? &s.host.materialEditor() : nullptr);
    MSTR error;
    if (!script.runAll(s.text, error)) {
        return s.fail(utf8(error));
    }
    std::fprintf(s.out, "UI: %s\n", s.value.c_str());
    return true;
}

/// Draws the open panel into a picture file.
bool drawPanel(const UiStep& s) {
    IRollupWindow& panel = openPanel(s.host);
    // An empty panel is refused instead of producing a blank picture, since it means that no
    // earlier option opened anything.
    if (panel.GetNumPanels() == 0) {
        return s.fail("no panel is open (--edit-material or --edit-object first)");
    }
    const UiPicture picture = DrawRollupWindow(panel);
    MSTR error;
    if (!SavePicture(picture, FilePath(String::fromUtf8(s.value)), error)) {
        return s.fail(utf8(error));
    }
    std::fprintf(s.out, "Drew the panel into %s (%d x %d)\n", s.value.c_str(), picture.width, picture.height);
    return true;
}

/// Opens the render settings (once) and shows the named tab.
bool openRenderSettings(const UiStep& s) {
    // A window that is already open is reused, so a second --render-settings switches the tab and
    // keeps what was changed. If opening fails, the object stays behind unopened and the next
    // attempt replaces it.
    if (!renderSetup() || !renderSetup()->isOpen()) {
        renderSetup() = std::make_unique<HostRenderSetup>(s.host);
        MSTR error;
        if (!renderSetup()->open(error)) {
            return s.fail(utf8(error));
        }
    }
    // With an empty value the current tab stays, which makes the option usable for merely opening
    // the settings.
    if (!s.value.empty() && !renderSetup()->selectPage(s.text)) {
        return s.fail("the render settings have no such tab");
    }
    IRollupWindow* rollup = renderSetup()->currentRollup();
    std::fprintf(s.out, "Render settings: %d rollouts\n", rollup ? rollup->GetNumPanels() : 0);
    return true;
}

/// Closes the render settings with ok or cancel.
bool closeRenderSettings(const UiStep& s) {
    if (s.value != "ok" && s.value != "cancel") {
        return s.fail("the choice is ok or cancel");
    }
    if (!renderSetup() || !renderSetup()->isOpen()) {
        return s.fail("the render settings are not open");
    }
    // Closed with the user's choice first and released afterwards; once it is reset, openPanel
    // falls back to the editor or the command panel.
    renderSetup()->close(s.value == "ok");
    renderSetup().reset();
    std::fprintf(s.out, "Closed the render settings (%s)\n", s.value.c_str());
    return true;
}

/// What the file dialogs answer from now on.
bool setFileChoice(const UiStep& s) {
    // Copied because the lambda outlives this step: it is kept as the answer for later dialogs,
    // while s.text goes when the handler returns. An empty text answers as a cancelled dialog.
    const MSTR chosen = s.text;
    SetFileDialogChoice([chosen](const MSTR&, const MSTR&, bool) { return chosen; });
    return true;
}

/// The material editor's sample size in pixels.
bool setSampleSize(const UiStep& s) {
    char* end = nullptr;
    const long size = std::strtol(s.value.c_str(), &end, 10);
    // The clamp is there for the cast: 5000000000 becomes 100000 before it is narrowed to int,
    // instead of wrapping to some plausible size. Whether the size is acceptable is left to
    // SetSampleSize.
    if (s.value.empty() || *end != 0 || !s.host.materialEditor().SetSampleSize(int(std::clamp(size, 0L, 100000L)))) {
        return s.fail("the sample size is 1 to 1024 pixels");
    }
    return true;
}

/// The active sample slot's background.
bool setSampleBackground(const UiStep& s) {
    if (s.value != "on" && s.value != "off") {
        return s.fail("the choice is on or off");
    }
    HostMtlEditor& editor = s.host.materialEditor();
    // Applies to the slot that is active now; activating another slot later does not carry the
    // setting over by this call.
    editor.SetSampleBackground(editor.ActiveSlot(), s.value == "on");
    return true;
}

/// Renders the active sample slot into a picture file.
bool renderMaterialSample(const UiStep& s) {
    HostMtlEditor& editor = s.host.materialEditor();
    MSTR error;
    // A null image is the failure signal, with the reason in error. The bitmap is used here
    // without being deleted.
    Bitmap* image = editor.RenderSample(editor.ActiveSlot(), error);
    if (!image) {
        return s.fail(utf8(error));
    }
    BitmapInfo info;
    info.SetName(s.text);
    if (!image->Write(&info)) {
        return s.fail(utf8(image->LastError()));
    }
    std::fprintf(s.out, "Rendered the sample of %s into %s (%d x %d)\n",
                 utf8(editor.GetSlotMaterial(editor.ActiveSlot())->GetName()).c_str(), s.value.c_str(),
                 image->Width(), image->Height());
    return true;
}

/// The viewport looks through the named node.
bool setViewCamera(const UiStep& s) {
    INode* node = s.host.GetINodeByName(s.text.c_str());
    if (!node) {
        return s.fail("no node of that name");
    }
    // Stores the node itself in the viewport, in contrast to the interactive view step, which
    // clears this field and copies the camera's placement.
    s.host.viewport().camera = node;
    return true;
}

/// The viewport's size, WIDTHxHEIGHT.
bool setViewSize(const UiStep& s) {
    int w = 0, h = 0;
    // Both sides are checked before either is stored, so "640x0" leaves the earlier size in place.
    if (std::sscanf(s.value.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        return s.fail("the size is WIDTHxHEIGHT (1 to 8192 each)");
    }
    s.host.viewport().width = w;
    s.host.viewport().height = h;
    return true;
}

/// Redraws the viewport into a picture file.
bool drawViewport(const UiStep& s) {
    // The picture is made from what the graphics window recorded, so a redraw has to come first or
    // the drawing would show the scene as it was before the latest options.
    s.host.RedrawViews(s.host.GetTime());
    GraphicsWindow& gw = *s.host.viewport().getGW();
    const UiPicture picture = DrawViewport(gw, gw.recording());
    MSTR error;
    if (!SavePicture(picture, FilePath(String::fromUtf8(s.value)), error)) {
        return s.fail(utf8(error));
    }
    std::fprintf(s.out, "Drew the viewport into %s (%d primitives)\n", s.value.c_str(),
                 int(gw.recording().primitives.size()));
    return true;
}

/// Creates an object of the named class by mouse events, as the user's clicks would.
bool createByMouse(const UiStep& s) {
    // The class name is everything before the first colon, blanks included, so the colon must
    // follow the name directly. "Box: point 100 100; move 200 180" creates a Box from two events.
    const std::size_t colon = s.value.find(':');
    if (colon == std::string::npos) {
        return s.fail("the form is \"CLASS: point X Y; move X Y; ...\"");
    }
    ClassDesc* desc = classByName(toHost(String::fromUtf8(s.value.substr(0, colon))));
    if (!desc) {
        return s.fail("no class of that name");
    }
    // The whole list is parsed before the host sees the first event, so a misspelt event creates
    // nothing.
    std::vector<MouseEvent> events;
    std::string rest = s.value.substr(colon + 1);
    std::size_t at = 0;
    // Empty pieces between semicolons are skipped, which allows one at the end.
    while (at <= rest.size()) {
        const std::size_t end = std::min(rest.find(';', at), rest.size());
        std::string event = rest.substr(at, end - at);
        at = end + 1;
        const std::size_t first = event.find_first_not_of(' ');
        if (first == std::string::npos) {
            continue;
        }
        event = event.substr(first);
        MouseEvent e;
        // The numbers 5 and 4 below are the lengths of "point" and "move"; what follows them goes
        // to parsePoint. A known word with bad coordinates ends in the last branch like an unknown
        // word.
        if (event.rfind("abort", 0) == 0) {
            e.kind = MouseEvent::ABORT;
        } else if (event.rfind("point", 0) == 0 && parsePoint(event.substr(5), e.at)) {
            e.kind = MouseEvent::POINT;
        } else if (event.rfind("move", 0) == 0 && parsePoint(event.substr(4), e.at)) {
            e.kind = MouseEvent::MOVE;
        } else {
            return s.fail("unknown mouse event \"" + event + "\" (point X Y, move X Y, abort)");
        }
        events.push_back(e);
    }
    MSTR error;
    // Null stands for any failure to create, with the reason in error.
    INode* node = s.host.createByMouse(desc, events, error);
    if (!node) {
        return s.fail(utf8(error));
    }
    std::fprintf(s.out, "Created %s\n", utf8(MSTR(node->GetName())).c_str());
    return true;
}

/// A click of the pick mode that is on.
bool pickAt(const UiStep& s) {
    IPoint2 p;
    if (!parsePoint(s.value, p)) {
        return s.fail("the point is \"X Y\"");
    }
    // Checked apart from the pick itself so that a missing pick mode and a click that hits nothing
    // give different messages.
    if (!s.host.GetCurPickMode()) {
        return s.fail("no pick mode is on");
    }
    if (!s.host.pickAt(p)) {
        return s.fail("nothing to pick there");
    }
    std::fprintf(s.out, "Picked at %d %d\n", p.x, p.y);
    return true;
}

/// A click that selects the nodes under a point.
bool selectAt(const UiStep& s) {
    IPoint2 p;
    if (!parsePoint(s.value, p)) {
        return s.fail("the point is \"X Y\"");
    }
    // Hitting nothing is a valid result and prints "Selected nothing"; just a malformed point
    // makes this option fail.
    const INodeTab nodes = s.host.selectAt(p);
    std::string names;
    for (int i = 0; i < nodes.Count(); ++i) {
        names += (i ? ", " : "") + utf8(MSTR(nodes[i]->GetName()));
    }
    std::fprintf(s.out, "Selected %s\n", nodes.Count() ? names.c_str() : "nothing");
    return true;
}

/// The largest steps file: what one argument of a command line can hold.
constexpr std::size_t MAX_STEPS_FILE_BYTES = std::size_t(128) << 10;

/// Runs an interactive session whose steps a file holds; a line end separates steps as ';' does.
/// Only a regular file is read (a link is followed), so that a device or a FIFO is refused at once.
bool runInteractiveFile(const UiStep& s) {
    // The limit is 128 x 1024 = 131072 bytes. Reading ends in a status and not an exception; a
    // missing file gets a fixed message, other refusals carry their own reason.
    Io::RegularFileContent content =
        Io::readRegularFile(FilePath(String::fromUtf8(s.value)), MAX_STEPS_FILE_BYTES, Io::LinkRule::FOLLOW);
    if (content.status != Io::RegularFileStatus::READ) {
        return s.fail(content.status == Io::RegularFileStatus::MISSING ? "cannot read the file" : content.reason);
    }
    std::string steps = std::move(content.bytes);
    // After this the text has the form of an --interactive value. Carriage returns need no
    // handling, as the step parser counts them among its blanks, and empty lines become empty
    // pieces that it skips.
    std::replace(steps.begin(), steps.end(), '\n', ';');
    return runInteractive(s.host, steps, s.out, s.err);
}

// A name and a plain function pointer; the lambdas in the table convert to it because they capture
// nothing. The shared signature is what lets runUiStep call any entry the same way.
struct UiOption {
    const char* name;
    bool (*run)(const UiStep& step);
};

/// The user-interface options, each with its handler.
constexpr UiOption UI_OPTIONS[] = {
    {"--interactive", [](const UiStep& s) { return runInteractive(s.host, s.value, s.out, s.err); }},
    {"--interactive-file", runInteractiveFile},
    {"--extended-view", [](const UiStep& s) { return runExtendedViewOption(s.host, s.value, s.out, s.err); }},
    {"--view-ui", [](const UiStep& s) { return runExtendedViewSteps(s.host, s.value, s.out, s.err); }},
    {"--edit-material", editMaterial},
    {"--edit-object", editObject},
    {"--browse", setBrowserChoice},
    {"--ui", runUiScript},
    {"--draw-panel", drawPanel},
    {"--render-settings", openRenderSettings},
    {"--close-render-settings", closeRenderSettings},
    {"--file-choice", setFileChoice},
    {"--sample-size", setSampleSize},
    {"--sample-background", setSampleBackground},
    {"--mtl-preview", renderMaterialSample},
    {"--view-camera", setViewCamera},
    {"--view-size", setViewSize},
    {"--draw-viewport", drawViewport},
    {"--create", createByMouse},
    {"--pick", pickAt},
    {"--select", selectAt},
};

// Returns a pointer into the static table, valid for the whole run, or null. An exact comparison,
// so abbreviations are not accepted.
const UiOption* findUiOption(const std::string& option) {
    for (const UiOption& entry : UI_OPTIONS) {
        if (option == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

// Also decides, through takesValue, that an option consumes the next argument: an entry in the
// table makes the option known, dispatched and given a value at once.
bool isUiOption(const std::string& a) {
    return findUiOption(a) != nullptr;
}

bool runUiStep(HostApplication& host, const std::string& option, const std::string& value, std::FILE* out,
               std::FILE* err) {
    // The value is converted to host text once for the handlers that need it; the others read the
    // UTF-8 original. The step lives until the handler returns.
    const UiStep step{host, option, value, toHost(String::fromUtf8(value)), out, err};
    const UiOption* found = findUiOption(option);
    return found ? found->run(step) : step.fail("unknown option");
}

} // namespace

namespace {

/// The options that take the next argument as their value.
bool takesValue(const std::string& a) {
    // Used by the check and by the run to step over values. Both must agree, or a value would be
    // taken for an option in one of them.
    return a == "--config-dir" || a == "--load" || a == "--open" || a == "--save" || a == "--call" ||
           a == "--renderer" || isUiOption(a);
}

/// Reads the options that shape the host (wherever they stand) and checks the others; -1 when the
/// run goes on, else its exit code (0 after --help, 2 for an unknown option or a missing value).
int checkFakeHostOptions(const std::vector<std::string>& arguments, Optional<FilePath>& configDirectory,
                         bool& netRender, std::FILE* out, std::FILE* err) {
    // A first pass of its own, so that --help prints the usage even next to a wrong option, and
    // the folder and the render-server mode are known before the host is made, wherever they
    // stand.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            std::fputs(FAKEHOST_USAGE, out);
            return 0;
        }
        if (arguments[i] == "--config-dir" && i + 1 < arguments.size()) {
            configDirectory = FilePath(String::fromUtf8(arguments[++i]));
        } else if (arguments[i] == "--net-render") {
            netRender = true;
        }
    }
    // The second pass checks the sequence before anything runs: an unknown option at the end stops
    // the run before the first option has had an effect. The values themselves are judged later by
    // the options.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool withValue = takesValue(a);
        if (withValue && i + 1 >= arguments.size()) {
            std::fprintf(err, "fakehost: %s needs a value\n%s", a.c_str(), FAKEHOST_USAGE);
            return 2;
        }
        if (!withValue && a != "--list" && a != "--net-render") {
            std::fprintf(err, "fakehost: unknown option %s\n%s", a.c_str(), FAKEHOST_USAGE);
            return 2;
        }
        i += withValue ? 1 : 0;
    }
    return -1;
}

/// One option of the run, in its order; false (reported) when it failed. The options that shape
/// the host were taken before it was made.
bool runHostOption(HostApplication& host, const std::string& a, const std::string& value, std::FILE* out,
                   std::FILE* err) {
    if (a == "--load") {
        MSTR error;
        if (!host.plugins().Load(FilePath(String::fromUtf8(value)), error)) {
            std::fprintf(err, "fakehost: %s\n", utf8(error).c_str());
            return false;
        }
        // Load has succeeded, so the list is not empty; its last entry is taken as the library
        // just loaded.
        const PluginLibrary& library = host.plugins().Get(host.plugins().Count() - 1);
        std::fprintf(out, "Loaded %s: %s, %d classes\n", utf8(library.module).c_str(),
                     utf8(library.description).c_str(), int(library.classes.size()));
    } else if (a == "--list") {
        for (const MSTR& line : host.classLines()) {
            std::fprintf(out, "%s\n", utf8(line).c_str());
        }
    } else if (a == "--renderer") {
        if (!host.assignRendererByName(toHost(String::fromUtf8(value)))) {
            std::fprintf(err, "fakehost: no renderer class named %s\n", value.c_str());
            return false;
        }
    } else if (a == "--open") {
        if (!host.LoadFromFile(toHost(String::fromUtf8(value)).c_str())) {
            std::fprintf(err, "fakehost: %s\n", utf8(host.GetLastFileError()).c_str());
            return false;
        }
        std::fprintf(out, "Opened %s\n", value.c_str());
    } else if (a == "--save") {
        if (!host.SaveToFile(toHost(String::fromUtf8(value)).c_str())) {
            std::fprintf(err, "fakehost: %s\n", utf8(host.GetLastFileError()).c_str());
            return false;
        }
        std::fprintf(out, "Saved %s\n", value.c_str());
    } else if (a == "--call") {
        const CallOutcome outcome = CallPublishedFunction(toHost(String::fromUtf8(value)));
        // Messages the function queued are handled before its result is printed, also when the
        // call failed.
        host.ProcessEvents();
        if (!outcome.ok) {
            std::fprintf(err, "fakehost: %s\n", utf8(outcome.text).c_str());
            return false;
        }
        std::fprintf(out, "%s\n", utf8(outcome.text).c_str());
    } else if (isUiOption(a)) {
        return runUiOption(host, a, value, out, err);
    }
    // --config-dir and --net-render match no branch above and end here as successes, since they
    // did their work in checkFakeHostOptions.
    return true;
}

} // namespace

// Exit codes: 0 when all options succeeded or help was printed, 1 when the host or an option
// failed, 2 for a wrong command line.
int runFakeHost(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    // The default is set first and --config-dir overwrites it. If it is still empty afterwards,
    // runConfigDirectory makes the temporary folder.
    Optional<FilePath> configDirectory = userConfigDirectory();
    bool netRender = false;
    if (const int exitCode = checkFakeHostOptions(arguments, configDirectory, netRender, out, err); exitCode >= 0) {
        return exitCode;
    }

    // Declared before the host and therefore destroyed after it, so the folder exists as long as
    // the host may use it.
    std::optional<TemporaryDirectory> temporary;
    std::unique_ptr<HostApplication> host;
    // The renderer's dialog goes before the host that holds the renderer, however the run ends.
    struct RenderSetupCloser {
        // Runs on each return below, before the host goes, because locals are destroyed in reverse
        // order. It closes as Cancel, so settings left open at the end are not accepted silently.
        ~RenderSetupCloser() {
            if (renderSetup()) {
                renderSetup()->close(false);
                renderSetup().reset();
            }
        }
    } renderSetupCloser;
    try {
        host = makeHost(runConfigDirectory(configDirectory, temporary), netRender, err);
    } catch (const Exception& e) {
        std::fprintf(err, "fakehost: %s\n", e.what());
        return 1;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Filled for options without a value too, which ignore it; the bounds check gives the last
        // argument an empty text.
        const std::string value = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        if (!runHostOption(*host, a, value, out, err)) {
            return 1;
        }
        i += takesValue(a) ? 1 : 0;
        // Consequences of one option, such as queued messages, are worked off before the next
        // option acts on the host.
        host->ProcessEvents();
    }
    return 0;
}

namespace {

/// The switches of one fakehostcmd run.
struct CmdOptions {
    std::string scene, output, camera;
    // The text of -frames: is kept for the error message; frameList is what it parses to, and
    // empty means the scene's current frame.
    std::string frames;
    std::vector<int> frameList;
    std::vector<FilePath> plugins;
    std::vector<std::string> elements;
    // Initialised from the environment when the struct is made, so -config: merely overwrites it.
    Optional<FilePath> configDirectory = userConfigDirectory();
    bool continueOnError = false;
    // A size of 0 means not given: rendering then keeps the scene's size and baking uses its own
    // defaults.
    int verbosity = 1, width = 0, height = 0;
    // Three states: -1 leaves the host's setting alone, 0 and 1 come from the switch.
    int gamma = -1, frameWindow = -1;
    std::string bakeNode, bakeOutput;
    std::vector<std::string> bakeElements;
};

/// Reads the switches; -1 when the run goes on, else the run's exit code (0 after --help, 2 for
/// a switch or value the run cannot take).
int parseCmdSwitches(const std::vector<std::string>& arguments, CmdOptions& o, std::FILE* out, std::FILE* err) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The rest of the current argument behind the prefix; valid because startsWith has matched
        // that same prefix in the branch that calls it.
        auto value = [&](const char* prefix) { return a.substr(std::string(prefix).size()); };
        if (a == "-?" || a == "--help" || a == "/?") {
            std::fputs(FAKEHOSTCMD_USAGE, out);
            return 0;
        } else if (startsWith(a, "-o:")) {
            o.output = value("-o:");
        } else if (startsWith(a, "-frames:")) {
            o.frames = value("-frames:");
        } else if (startsWith(a, "-camera:")) {
            o.camera = value("-camera:");
            // The node server passes the name as the next argument: "-camera: " "NAME".
            if (o.camera.empty() && i + 1 < arguments.size()) {
                // Moving i on here keeps the name from being read as the scene file in the next
                // round. A "-camera:" at the very end leaves the name empty, which counts as no
                // camera.
                o.camera = arguments[++i];
            }
        } else if (a == "-continueOnError") {
            o.continueOnError = true;
        } else if (startsWith(a, "-gammaCorrection:")) {
            // Any nonzero number becomes 1, so the field holds 0 or 1 from here on and no longer
            // the -1 of a missing switch.
            o.gamma = std::atoi(value("-gammaCorrection:").c_str()) != 0;
        } else if (startsWith(a, "-rfw:")) {
            o.frameWindow = std::atoi(value("-rfw:").c_str()) != 0;
        } else if (startsWith(a, "-v:")) {
            o.verbosity = std::atoi(value("-v:").c_str());
        } else if (startsWith(a, "-w:")) {
            o.width = std::atoi(value("-w:").c_str());
        } else if (startsWith(a, "-h:")) {
            o.height = std::atoi(value("-h:").c_str());
        } else if (startsWith(a, "-plugin:")) {
            o.plugins.emplace_back(String::fromUtf8(value("-plugin:")));
        } else if (startsWith(a, "-config:")) {
            o.configDirectory = FilePath(String::fromUtf8(value("-config:")));
        } else if (startsWith(a, "-element:")) {
            o.elements.push_back(value("-element:"));
        } else if (startsWith(a, "-bake:")) {
            o.bakeNode = value("-bake:");
        } else if (startsWith(a, "-bakeElement:")) {
            o.bakeElements.push_back(value("-bakeElement:"));
        } else if (startsWith(a, "-bakeOutput:")) {
            o.bakeOutput = value("-bakeOutput:");
        } else if (a == "-sf") {
        } else if (!a.empty() && a[0] != '-' && o.scene.empty()) {
            // Taken once: a second argument without a dash falls to the branch below and is
            // refused as unknown. The scene may stand anywhere among the switches.
            o.scene = a;
        } else {
            std::fprintf(err, "fakehostcmd: unknown switch %s\n%s", a.c_str(), FAKEHOSTCMD_USAGE);
            return 2;
        }
    }
    if (o.scene.empty()) {
        std::fprintf(err, "fakehostcmd: no scene file given\n%s", FAKEHOSTCMD_USAGE);
        return 2;
    }
    if (!o.frames.empty()) {
        // Parsed here, before a host exists, so that a bad list ends the run without loading
        // plug-ins or the scene.
        o.frameList = parseFrameList(o.frames);
        if (o.frameList.empty()) {
            std::fprintf(err, "fakehostcmd: -frames:%s is not a frame list\n", o.frames.c_str());
            return 2;
        }
    }
    // 0 passes as "not given"; a negative width or height is refused.
    if ((o.width != 0 && o.width <= 0) || (o.height != 0 && o.height <= 0) || o.width < 0 || o.height < 0) {
        std::fprintf(err, "fakehostcmd: the output size must be positive\n");
        return 2;
    }
    return -1;
}

/// The host's switches, the plug-ins, the scene with the added elements and the output size;
/// false (reported) when a plug-in, the scene or an element cannot be loaded.
bool prepareCmdHost(HostApplication& host, const CmdOptions& o, std::FILE* err) {
    // These two are applied before the plug-ins and the scene load, and only when the switch was
    // given.
    if (o.gamma >= 0) {
        gammaMgr.Enable(o.gamma);
    }
    if (o.frameWindow >= 0) {
        host.setShowVfb(o.frameWindow != 0);
    }
    // Plug-ins come before the scene, whose classes they supply, and before addRenderElement,
    // which searches the class directory. Any -plugin: replaces the default list instead of adding
    // to it. The first that fails to load ends the run.
    for (const FilePath& plugin : o.plugins.empty() ? defaultPlugins() : o.plugins) {
        MSTR error;
        if (!host.plugins().Load(plugin, error)) {
            std::fprintf(err, "fakehostcmd: %s\n", utf8(error).c_str());
            return false;
        }
    }
    if (!host.LoadFromFile(toHost(String::fromUtf8(o.scene)).c_str())) {
        std::fprintf(err, "fakehostcmd: %s\n", utf8(host.GetLastFileError()).c_str());
        return false;
    }
    // After the scene, because these elements are added to those it brought along.
    for (const std::string& element : o.elements) {
        if (!addRenderElement(host, element, err)) {
            return false;
        }
    }
    // Also after the scene, so that the switch has the last word over the size stored in it; a 0
    // keeps the scene's value.
    if (o.width > 0) {
        host.SetRendWidth(o.width);
    }
    if (o.height > 0) {
        host.SetRendHeight(o.height);
    }
    return true;
}

/// The node of -camera:, which one node alone must be named; null (reported) otherwise.
INode* findViewNode(HostApplication& host, const std::string& camera, std::FILE* err) {
    INode* viewNode = host.GetINodeByName(toHost(String::fromUtf8(camera)).c_str());
    if (!viewNode) {
        std::fprintf(err, "fakehostcmd: the scene has no node named %s\n", camera.c_str());
        return nullptr;
    }
    // A name that several nodes share does not say which view to render.
    int named = 0;
    // Walks the whole tree with an explicit stack instead of recursion, so a deep hierarchy cannot
    // exhaust the call stack. The order of the visits does not matter, as matches are merely
    // counted; the root itself is not compared.
    for (std::vector<INode*> pending{host.GetRootNode()}; !pending.empty();) {
        INode* node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->NumberOfChildren(); ++i) {
            pending.push_back(node->GetChildNode(i));
            named += MSTR(pending.back()->GetName()) == toHost(String::fromUtf8(camera)) ? 1 : 0;
        }
    }
    // Two cameras named Cam01 make the run fail here rather than render whichever the lookup
    // happened to return.
    if (named > 1) {
        std::fprintf(err, "fakehostcmd: %d nodes are named %s: -camera: needs a name of one node\n", named,
                     camera.c_str());
        return nullptr;
    }
    return viewNode;
}

/// Renders the frames of the list (the scene's frame without one) to their outputs, until a signal
/// stops the run; the run's exit code.
int renderCmdFrames(HostApplication& host, const CmdOptions& o, INode* viewNode, const std::atomic<bool>& interrupted,
                    std::FILE* out, std::FILE* err) {
    std::vector<int> frameList = o.frameList;
    if (frameList.empty()) {
        // Host time counts in ticks: at 160 ticks per frame, a scene at time 800 renders frame 5.
        frameList.push_back(host.GetTime() / GetTicksPerFrame());
    }
    // Read once before the loop, because the loop overwrites this name with the numbered one.
    // Reading it inside would number an already numbered name: a0001.png would become
    // a00010002.png.
    const std::string sceneOutput = utf8(host.GetRendFileBI().Filename());
    const std::string target = o.output.empty() ? sceneOutput : o.output;
    int failures = 0;
    for (int frame : frameList) {
        // Tested between frames. Leaving the loop this way is no failure by itself; the program's
        // main function replaces the code with the signal's.
        if (interrupted) {
            break;
        }
        // The number is added only when the list has more than one entry, so "-frames:3" writes to
        // the name as given.
        const std::string name = frameOutputName(target, frame, frameList.size() > 1);
        host.GetRendFileBI().SetName(toHost(String::fromUtf8(name)));
        host.SetTime(frame * GetTicksPerFrame());
        // An output that cannot be written fails the frame now, not after it has rendered.
        const std::size_t logged = host.logLineCount();
        // Asked after the name and the time are set, since the outputs checked are those of this
        // frame.
        const std::vector<MSTR> unwritable = host.UnwritableRenderOutputs();
        for (const MSTR& failure : unwritable) {
            // Logged after the count above was taken, so errorsLoggedSince finds these entries and
            // the failure line below names the files.
            host.Log()->LogEntry(SYSLOG_ERROR, 0, u"Render output", u"Cannot write %s", failure.c_str());
        }
        // The && leaves the render out altogether when an output is unwritable, and the frame
        // counts as failed.
        const bool rendered = unwritable.empty() && host.RenderOneFrame(frame * GetTicksPerFrame(), viewNode) != 0;
        // Runs before the reasons are collected, so that errors logged by queued messages are
        // among them.
        host.ProcessEvents();
        if (!rendered) {
            ++failures;
            // The line names what failed, also when the host's log is not shown (-v:0).
            const std::string reasons = errorsLoggedSince(host, logged);
            std::fprintf(err, "fakehostcmd: frame %d failed%s%s%s\n", frame,
                         unwritable.empty() ? "" : ": it was not rendered, an output cannot be written",
                         reasons.empty() ? "" : ": ", reasons.c_str());
            // Without -continueOnError the first failure ends the run. With it the remaining
            // frames are tried, but the exit code is still 1 at the end.
            if (!o.continueOnError) {
                return 1;
            }
            continue;
        }
        if (o.verbosity >= 1) {
            // A renderer may export the frame instead of making an image; the line then names that
            // file and not the image name.
            if (!host.LastFrameExport().empty()) {
                std::fprintf(out, "Frame %d exported to %s (no image)\n", frame, utf8(host.LastFrameExport()).c_str());
            } else {
                std::fprintf(out, "Frame %d rendered%s%s\n", frame, name.empty() ? "" : " to ", name.c_str());
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// Exit codes: 0 for success or help, 1 when something failed to load, render or bake, 2 for wrong
// switches or a malformed -bakeElement.
int runFakeHostCmd(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    CmdOptions options;
    if (const int exitCode = parseCmdSwitches(arguments, options, out, err); exitCode >= 0) {
        return exitCode;
    }
    // The host's log (the plug-ins' reasons among it) goes to the error output.
    std::optional<TemporaryDirectory> temporary;
    // Stands after the temporary folder, so the host is destroyed first and the folder it uses
    // afterwards.
    std::unique_ptr<HostApplication> host;
    try {
        // The host runs as a network render server here in all cases. At -v:0 it gets no log
        // stream, yet its lines can still be read back through errorsLoggedSince.
        host = makeHost(runConfigDirectory(options.configDirectory, temporary), true,
                        options.verbosity >= 1 ? err : nullptr);
    } catch (const Exception& e) {
        std::fprintf(err, "fakehostcmd: %s\n", e.what());
        return 1;
    }
    if (!prepareCmdHost(*host, options, err)) {
        return 1;
    }
    INode* viewNode = nullptr;
    // The name is resolved once, before the first frame, and a missing or ambiguous one fails the
    // run early. Without -camera: the node stays null and is passed on as such.
    if (!options.camera.empty() && !(viewNode = findViewNode(*host, options.camera, err))) {
        return 1;
    }
    // A first signal from here on stops the render the way the renderer's stop does: what was
    // rendered is written, no later frame starts, and the run ends with the signal's code.
    std::atomic<bool> interrupted{false};
    // The callback refers to the flag by reference; being declared after it, this scope ends
    // before the flag does. The flag stops further frames, the stop request ends the one in
    // progress.
    const Interruption::StopScope stopOnSignal([&interrupted] {
        interrupted = true;
        RequestRenderStop();
    });
    // Baking takes the place of rendering: the frame list and the camera node play no part in it,
    // although both have been checked by now.
    if (!options.bakeNode.empty()) {
        return bakeTextures(*host, options.bakeNode, options.bakeElements, options.bakeOutput, options.width,
                            options.height, options.verbosity, out, err);
    }
    return renderCmdFrames(*host, options, viewNode, interrupted, out, err);
}

} // namespace Velmix::Host
