#pragma once
// The two programs over the headless host: fakehost (loads plug-ins, lists classes, opens and
// saves scenes, calls published functions, in the order the options are given) and fakehostcmd
// (the command-line renderer that renders frames of a scene file to image files).
//
// Both write results to out and problems to err and answer the process exit code: 0 when every
// step succeeded, 1 when one failed (fakehost stops at the first failure), 2 for a bad command
// line. fakehostcmd takes SIGINT and SIGTERM as the standalone renderer does (Interruption.h,
// installed by its main): the first during a render stops it, its outputs are written and the
// program ends with 130 or 143; at any other time, and at a second signal, it ends at once.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmix::Host {

int runFakeHost(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);
int runFakeHostCmd(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

/// Frames of a "-frames:" list ("3", "1-4", "1,3,5-7"); empty when the text is not one.
std::vector<int> parseFrameList(const std::string& text);
/// The output file of one frame: the name itself for a single frame, else the frame number in
/// four digits before the extension ("out.png", frame 7 of several: "out0007.png").
std::string frameOutputName(const std::string& output, int frame, bool severalFrames);

/// One step of fakehost's --interactive (see its usage text).
struct InteractiveStep {
    enum Kind { WAIT, MOVE, COLOR, VIEW, AREA, DELETE, IMAGE, COUNTS, STOP };
    Kind kind = WAIT;
    /// The step as written.
    std::string text;
    /// The node (move, color, delete), the camera node (view), the area (region, blowup, view)
    /// or the image file.
    std::string name;
    /// move: X Y Z; color: R G B; area region and blowup: top, left, bottom, right as fractions of
    /// the view. Finite.
    std::array<float, 4> values{};
};
/// The steps of an --interactive value: split at ';', blanks trimmed, empty ones left out. False,
/// with the reason in error ("STEP: why"), at the first text that is no step or holds a number
/// that is not finite.
bool parseInteractiveSteps(const std::string& value, std::vector<InteractiveStep>& steps, std::string& error);

} // namespace Velmix::Host
