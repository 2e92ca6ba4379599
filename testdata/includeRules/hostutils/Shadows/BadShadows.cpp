// Include-rule fixture: the utilities plug-in reaching into the renderer plug-in
#include "hostplugin/maxApi/MaxShadeContext.h"
