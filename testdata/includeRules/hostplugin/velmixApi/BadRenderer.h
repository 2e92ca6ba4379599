// Include-rule fixture: a window reaching the renderer class past its interface
#include "hostplugin/maxApi/VelmixMax.h"
