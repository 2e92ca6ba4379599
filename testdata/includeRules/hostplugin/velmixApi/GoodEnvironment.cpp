// Include-rule fixture: the environment over its own layer and the layers below it
#include "hostplugin/PluginUtils.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/ProductRenderer.h"
