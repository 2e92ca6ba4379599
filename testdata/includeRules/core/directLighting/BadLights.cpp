// Include-rule fixture: a light solver including the scene tracer of the shading layer above it
#include "core/shading/SceneTracer.h"
