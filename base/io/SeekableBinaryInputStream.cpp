#include "base/io/SeekableBinaryInputStream.h"

namespace Velmix::Io {

void SeekableBinaryInputStream::putBack(const void* data, std::int64_t n) {
    if (!data || n <= 0) {
        return;
    }
    seekg(-n, SeekOrigin::CURRENT);
}

} // namespace Velmix::Io
