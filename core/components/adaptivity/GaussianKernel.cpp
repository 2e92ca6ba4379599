#include "core/components/adaptivity/GaussianKernel.h"

#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"

#include <vector>

namespace Velmix {

namespace {

template <typename Body>
void forEachLine(int count, Scheduler* scheduler, const Body& body) {
    if (scheduler == nullptr) {
        for (int i = 0; i < count; ++i) {
            body(i);
        }
        return;
    }
    parallelFor(0, count, 1, TASK_PRIORITY_DEFAULT, *scheduler, Optional<int>(), body);
}

} // namespace

template <int N>
void gaussianBlur(const GaussianKernel<N>& kernel, Bitmap<float, 1>& image, Scheduler* scheduler) {
    const int width = image.getWidth();
    const int height = image.getHeight();
    if (image.isEmpty()) {
        return;
    }
    float* data = image.data();
    // Bitmaps are stored column after column: a row's values lie height apart.
    forEachLine(height, scheduler, [&](int y) {
        std::vector<float> scratch(static_cast<std::size_t>(width));
        Detail::blurLine(kernel, data + y, width, height, scratch.data());
    });
    forEachLine(width, scheduler, [&](int x) {
        std::vector<float> scratch(static_cast<std::size_t>(height));
        Detail::blurLine(kernel, data + std::int64_t(x) * height, height, 1, scratch.data());
    });
}

template void gaussianBlur<3>(const GaussianKernel<3>&, Bitmap<float, 1>&, Scheduler*);
template void gaussianBlur<5>(const GaussianKernel<5>&, Bitmap<float, 1>&, Scheduler*);
template void gaussianBlur<7>(const GaussianKernel<7>&, Bitmap<float, 1>&, Scheduler*);
template void gaussianBlur<9>(const GaussianKernel<9>&, Bitmap<float, 1>&, Scheduler*);
template void gaussianBlur<11>(const GaussianKernel<11>&, Bitmap<float, 1>&, Scheduler*);
template void gaussianBlur<13>(const GaussianKernel<13>&, Bitmap<float, 1>&, Scheduler*);
template void gaussianBlur<15>(const GaussianKernel<15>&, Bitmap<float, 1>&, Scheduler*);

float errorMapSigma(float spp) {
    // Written so that NaN falls to the widest kernel.
    if (spp >= 90.f) {
        return 1.25f;
    }
    if (spp >= 70.f) {
        return 1.75f;
    }
    if (spp >= 50.f) {
        return 2.25f;
    }
    if (spp >= 40.f) {
        return 2.75f;
    }
    if (spp >= 30.f) {
        return 3.25f;
    }
    return 3.75f;
}

void smoothErrorMap(Bitmap<float, 1>& map, float spp, Scheduler* scheduler) {
    const float sigma = errorMapSigma(spp);
    if (sigma == 1.25f) {
        gaussianBlur(GaussianKernel<5>(sigma), map, scheduler);
    } else if (sigma == 1.75f) {
        gaussianBlur(GaussianKernel<7>(sigma), map, scheduler);
    } else if (sigma == 2.25f) {
        gaussianBlur(GaussianKernel<9>(sigma), map, scheduler);
    } else if (sigma == 2.75f) {
        gaussianBlur(GaussianKernel<11>(sigma), map, scheduler);
    } else if (sigma == 3.25f) {
        gaussianBlur(GaussianKernel<13>(sigma), map, scheduler);
    } else {
        gaussianBlur(GaussianKernel<15>(sigma), map, scheduler);
    }
}

} // namespace Velmix
