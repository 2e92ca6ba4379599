#pragma once
// The plug-in's string table: the texts that the host shows for the plug-in by resource number,
// here the descriptions of the scripting interfaces and of their functions and parameters.

namespace Velmix {

enum StringResource : int {
    IDS_FP_KELVIN_TEMPERATURE = 3001,
    IDS_FP_EXPORT_FILENAME = 3003,
    IDS_FP_EXPORT_SCENE = 3004,
    IDS_FP_SHOW = 3005,
    IDS_FP_GET_BLACKBODY_COLOR = 3007,
    IDS_FP_GET_STATISTIC = 3008,
    IDS_FP_RENDER_IMMEDIATELY = 3011,
    IDS_FP_GET_VERSION = 3140,
    IDS_FP_INTERFACE = 3343,
    IDS_FP_DUMP_VFB = 3347,
    IDS_FP_EXR_FILENAME = 3348,
    IDS_FP_VFB_CHANNEL = 3349,
    IDS_FP_USE_RENDER_STAMP = 3350,
    IDS_FP_STATISTIC_ID = 3351,
    IDS_FP_USE_TONE_MAPPING = 3352,
    IDS_FP_GET_VFB_CONTENT = 3353,
    IDS_FP_CHANNEL_TO_DISPLAY = 3354,
    IDS_FP_LOAD_AND_RESUME = 3355,
    IDS_FP_OUT_CAMERA = 3356,
    IDS_FP_PARSE_VIEWEXP = 3357,
    IDS_FP_RENDER_ELEMENTS = 3358,
    IDS_FP_RESET_SETTINGS = 3359,
    IDS_FP_RESUME_RENDER = 3360,
    IDS_FP_SET_DISPLAYED_CHANNEL = 3361,
    IDS_FP_SHOW_VFB = 3362,
    IDS_FP_USE_ANTIALIASING = 3363,
    IDS_FP_VIEW_EXP = 3364,
    IDS_FP_START_INTERACTIVE = 3408,
    IDS_FP_TEST_INTERFACE = 3412,
    IDS_FP_LOAD_DR_IP_FILE = 3413,
    IDS_FP_FILENAME_TO_READ = 3414,
    IDS_FP_STOP_RENDER = 13009,
};

/// The text of a string resource; empty for a number the table does not hold.
const char16_t* stringResource(int id);

} // namespace Velmix
