// Include-rule fixture: the shading layer includes the layers below it
#include "core/directLighting/DirectLightingCore.h"
#include "core/scene/Scene.h"
