// Include-rule fixture: the utilities plug-in reaching into the renderer plug-in
#include "hostplugin/velmixApi/MaxShadeContext.h"
