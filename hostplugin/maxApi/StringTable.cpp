#include "hostplugin/maxApi/StringTable.h"

#include <map>

namespace Velmix {

const char16_t* stringResource(int id) {
    static const std::map<int, const char16_t*> table = {
        {IDS_FP_KELVIN_TEMPERATURE, u"Kelvin temperature"},
        {IDS_FP_EXPORT_FILENAME, u"Filename where to export"},
        {IDS_FP_EXPORT_SCENE, u"Export scene to standalone format"},
        {IDS_FP_SHOW, u"show"},
        {IDS_FP_GET_BLACKBODY_COLOR,
         u"Returns temperature of black body emission for an object with given kelvin temperature. Returned values "
         u"are in sRGB linear space (without gamma correction)"},
        {IDS_FP_GET_STATISTIC, u"Returns one of the scene statistics"},
        {IDS_FP_RENDER_IMMEDIATELY, u"Render Immediately"},
        {IDS_FP_GET_VERSION, u"Returns a string with the Velmix version"},
        {IDS_FP_INTERFACE, u"VelmixFp"},
        {IDS_FP_DUMP_VFB, u"Dump VFB to disk (suspend render)"},
        {IDS_FP_EXR_FILENAME, u".EXR Filename to load/save"},
        {IDS_FP_VFB_CHANNEL, u"VFB channel to use"},
        {IDS_FP_USE_RENDER_STAMP, u"use renderstamp?"},
        {IDS_FP_STATISTIC_ID, u"ID of the statistic to return"},
        {IDS_FP_USE_TONE_MAPPING, u"use tonemapping?"},
        {IDS_FP_GET_VFB_CONTENT, u"Get contents of VFB"},
        {IDS_FP_CHANNEL_TO_DISPLAY, u"Channel to display"},
        {IDS_FP_LOAD_AND_RESUME, u"Load VFB from disk and resume rendering"},
        {IDS_FP_OUT_CAMERA, u"outCamera"},
        {IDS_FP_PARSE_VIEWEXP, u"parseViewexp_INTERNAL"},
        {IDS_FP_RENDER_ELEMENTS, u"Render elements only"},
        {IDS_FP_RESET_SETTINGS, u"Reset renderer settings"},
        {IDS_FP_RESUME_RENDER, u"Resume rendering from last VFB"},
        {IDS_FP_SET_DISPLAYED_CHANNEL, u"Set displayed render channel"},
        {IDS_FP_SHOW_VFB, u"Show Virtual Frame Buffer"},
        {IDS_FP_USE_ANTIALIASING, u"Use antialiasing"},
        {IDS_FP_VIEW_EXP, u"viewExp"},
        {IDS_FP_START_INTERACTIVE, u"Start interactive rendering"},
        {IDS_FP_TEST_INTERFACE, u"VelmixTest"},
        {IDS_FP_LOAD_DR_IP_FILE, u"Load IP addresses from a text file"},
        {IDS_FP_FILENAME_TO_READ, u"Filename to read"},
        {IDS_FP_STOP_RENDER, u"stopRender"},
    };
    auto found = table.find(id);
    return found == table.end() ? u"" : found->second;
}

} // namespace Velmix
