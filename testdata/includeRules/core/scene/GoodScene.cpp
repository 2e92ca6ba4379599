// Include-rule fixture: render code through the frame context and the tracing interface
#include "core/structs/FrameContext.h"
#include "core/structs/Tracing.h"
#include "core/api/IScene.h"
