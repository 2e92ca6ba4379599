// Include-rule fixture: a GI solver over the layers below it
#include "core/cameras/Camera.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/scene/ShadeContext.h"
