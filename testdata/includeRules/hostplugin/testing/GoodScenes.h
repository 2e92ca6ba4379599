// Include-rule fixture: a test helper, which may include any layer
#include "hostplugin/core/RenderFrame.h"
#include "hostplugin/maxApi/VelmixMax.h"
