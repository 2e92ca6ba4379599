#include "core/scene/embree/EmbreeCommit.h"

#include "core/scene/embree/AsyncEvalMaxThreads.h"
#include "core/scene/embree/EmbreeBuildSync.h"
#include "core/scene/embree/EmbreeDevice.h"

namespace Velmix {

void commitEmbreeScene(RTCScene scene, Scheduler* scheduler) {
    EmbreeBuildSync::beforeCommit();
    if (scheduler == nullptr || !embreeJoinCommitSupported()) {
        rtcCommitScene(scene);
    } else {
        SharedPtr<Task> task =
            asyncEvalMaxThreads(TASK_PRIORITY_DEFAULT, *scheduler, [scene] { rtcJoinCommitScene(scene); });
        task->wait();
    }
    EmbreeBuildSync::afterCommit();
}

} // namespace Velmix
