// Include-rule fixture: a plug-in folder that is given no layer
#include "hostplugin/PluginUtils.h"
