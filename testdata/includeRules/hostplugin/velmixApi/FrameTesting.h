// Include-rule fixture: a test helper of a lower layer reading the render flow
#include "hostplugin/core/RenderFrame.h"
