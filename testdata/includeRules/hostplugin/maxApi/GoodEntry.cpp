// Include-rule fixture: the host's objects of the plug-in over every layer below them
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/RenderFrame.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/ui/RenderSettingsDialog.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
