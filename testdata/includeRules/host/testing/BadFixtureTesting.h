// Include-rule fixture: a test helper of the host layer using the renderer plug-in's
#include "hostplugin/testing/RendererTesting.h"
